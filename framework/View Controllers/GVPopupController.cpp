/*
 * Presents and dismisses one popup at a time, tracking it with its parent, dimmed view and mask.
 * The public calls go through the runtime by selector and end in builtInPresent or builtInDismiss,
 * so decorations installed on the class can wrap them. Animated work outlives the call that
 * started it: the blocks hold the views they need and reach the controller weakly. Dismissal
 * empties the controller before a fade ends, and finishDismissal uses the presentation count to
 * tell whether the same popup has returned meanwhile.
 */
#include "framework/View Controllers/GVPopupController.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/MethodDispatch.h"

#include <mutex>

namespace {

// These strings are the keys for both registration and dispatch, and decorations must spell them
// identically to wrap the same methods.
const char* const presentSelector = "presentPopupViewController:parent:dimmedView:animated:";
const char* const dismissSelector = "dismissPopupViewControllerAnimated:";

} // namespace

void registerPopupControllerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVPopupController>(
            "GVPopupController", "", [](pf::ClassBuilder<GVPopupController>& builder) {
                // Makes the mask readable by key, which the accessibility decoration relies on
                // after a presentation.
                builder.ivar("_mask", "@", &GVPopupController::m_mask);
                builder.method("onMaskTap:", "v@:@", [](GVPopupController& controller, const pf::Arguments& arguments) {
                    controller.onMaskTap(arguments.empty() ? nullptr : arguments[0].objectValue());
                    return pf::Value();
                });
                builder.method(presentSelector, "v@:@@@c", [](GVPopupController& controller, const pf::Arguments& a) {
                    // Callers by selector may pass too few arguments; a missing one becomes an
                    // empty value instead of a read past the end.
                    auto at = [&](size_t i) { return a.size() > i ? a[i] : pf::Value(); };
                    controller.builtInPresent(at(0).objectAs<pf::ViewController>(),
                        at(1).objectAs<pf::ViewController>(), at(2).objectAs<pf::View>(),
                        a.size() > 3 && a[3].boolValue());
                    return pf::Value();
                });
                // The selector carries just the animated flag; builtInDismiss picks up a
                // completion from m_dismissalCompletion.
                builder.method(dismissSelector, "v@:c", [](GVPopupController& controller, const pf::Arguments& a) {
                    controller.builtInDismiss(!a.empty() && a[0].boolValue());
                    return pf::Value();
                });
                builder.method("init", "@@:", [](GVPopupController& controller, const pf::Arguments&) {
                    return pf::Value(controller.shared_from_this());
                });
                builder.method("dealloc", "v@:", [](GVPopupController&, const pf::Arguments&) { return pf::Value(); });
            });
    });
}

std::shared_ptr<GVPopupController> GVPopupController::create()
{
    // The class must be known to the runtime before init is dispatched below.
    registerPopupControllerClass();
    // The shared owner must exist before init runs, because init calls shared_from_this and the
    // decoration takes a weak reference to the result.
    auto controller = std::make_shared<GVPopupController>();
    // Through the runtime, so that what is installed on the class sees each controller begin and end.
    pf::dispatchMethod(*controller, "init", {}, [&] { return pf::Value(controller); });
    return controller;
}

GVPopupController::~GVPopupController()
{
    // In the destructor shared_from_this throws and weak references have expired, so a dealloc
    // handler has the raw receiver alone to work with. It runs first, while the members are still
    // intact.
    pf::dispatchMethod(*this, "dealloc", {}, [] { return pf::Value(); });
    m_delegate.reset();
    if (m_mask)
        m_mask->removeFromSuperview();
    // The check keeps teardown from asking for a view that was never loaded.
    if (m_popup && m_popup->isViewLoaded())
        m_popup->view()->removeFromSuperview();
}

void GVPopupController::presentPopupViewController(const std::shared_ptr<pf::ViewController>& popup,
    const std::shared_ptr<pf::ViewController>& parent, const std::shared_ptr<pf::View>& dimmedView, bool animated)
{
    // The arguments travel twice: boxed for the runtime's method, and captured for the built-in
    // body in the lambda.
    pf::dispatchMethod(*this, presentSelector,
        { pf::Value(std::static_pointer_cast<pf::Object>(popup)),
            pf::Value(std::static_pointer_cast<pf::Object>(parent)),
            pf::Value(std::static_pointer_cast<pf::Object>(dimmedView)), pf::Value(animated) },
        [&] {
            builtInPresent(popup, parent, dimmedView, animated);
            return pf::Value();
        });
}

void GVPopupController::builtInPresent(const std::shared_ptr<pf::ViewController>& popup,
    const std::shared_ptr<pf::ViewController>& parent, const std::shared_ptr<pf::View>& dimmedView, bool animated)
{
    if (!popup)
        pf::Exception::raise(pf::InvalidArgumentException, "popup must not be nil");
    if (!parent)
        pf::Exception::raise(pf::InvalidArgumentException, "parent must not be nil");
    auto old = m_popup;
    // The mask belongs to one dimmed view. Presenting over the same view keeps the mask, with no
    // second fade; a different view, or null, removes it.
    if (dimmedView != m_dimmedView) {
        if (m_mask)
            m_mask->removeFromSuperview();
        m_mask = nullptr;
        m_dimmedView = dimmedView;
    }
    // A mask is created just for a first popup. A replacement must therefore name the dimmed view
    // already in use, whose mask is kept, or pass null to go without; otherwise this raises.
    if (!m_mask && dimmedView) {
        if (old)
            pf::Exception::raise(
                pf::InternalInconsistencyException, "Should only not have a mask if already have popup.");
        m_mask = pf::Button::buttonWithType(pf::ButtonType::Custom);
        m_mask->setFrame(dimmedView->bounds());
        m_mask->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
        m_mask->setBackgroundColor(pf::Color::black().withAlpha(0.6));
        m_mask->addTarget(shared_from_this(), "onMaskTap:", pf::ControlEventTouchUpInside);
        dimmedView->addSubview(m_mask);
        if (animated) {
            m_mask->setAlpha(0);
            // The block holds the mask itself, since m_mask may be cleared by a dismissal before
            // the animation ends.
            auto mask = m_mask;
            pf::View::animate(m_animationDuration, [mask] { mask->setAlpha(1); });
        } else {
            m_mask->setAlpha(1);
        }
    }

    auto popupView = popup->view();
    auto parentView = parent->view();
    // The new popup is put in place before the old one is taken away. When the same popup is
    // presented again, the removal is skipped, or it would take out the view just added.
    if (!animated) {
        popup->viewWillAppear(false);
        parentView->addSubview(popupView);
        popup->viewDidAppear(false);
        if (old && old != popup) {
            old->viewWillDisappear(false);
            old->view()->removeFromSuperview();
            old->viewDidDisappear(false);
        }
    } else {
        popup->viewWillAppear(true);
        parentView->addSubview(popupView);
        bool replacing = old && old != popup;
        if (replacing)
            old->viewWillDisappear(true);
        // The replaced popup stays alive until its completion has run.
        auto finish = [popup, old, replacing](bool) {
            popup->viewDidAppear(true);
            if (replacing) {
                old->view()->removeFromSuperview();
                old->viewDidDisappear(true);
            }
        };
        // A running animation must not keep the controller alive. If the controller or its
        // delegate has gone, the style 3 block does nothing, while finish still completes the
        // appearance calls.
        auto weak = std::weak_ptr<GVPopupController>(self());
        if (m_transitionStyle == 1) {
            popupView->setCenter(parentView->center());
            popupView->setAlpha(0);
            pf::View::animate(
                m_animationDuration, 0, 0, [popupView] { popupView->setAlpha(1); }, finish);
        } else if (m_transitionStyle == 3) {
            // Null when nothing is being replaced, which selects the delegate's plain present
            // animation over the one that handles two views.
            auto oldView = replacing ? old->view() : nullptr;
            pf::View::animate(
                m_animationDuration, 0, 0,
                [weak, popupView, oldView] {
                    auto controller = weak.lock();
                    auto delegate = controller ? controller->delegate() : nullptr;
                    if (!delegate)
                        return;
                    if (oldView)
                        delegate->popupControllerAnimatePresentDismiss(*controller, *popupView, *oldView);
                    else
                        delegate->popupControllerAnimatePresent(*controller, *popupView);
                },
                finish);
        } else {
            // Styles without an animation of their own complete at once.
            finish(true);
        }
    }
    // Assigned last, so appearance calls sent synchronously above still find the previous popup
    // and parent in the controller. The count rises even when the same popup is presented again.
    m_popup = popup;
    m_parent = parent;
    ++m_presentations;
}

void GVPopupController::dismissPopupViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // The selector has no room for a completion, so it is parked here for builtInDismiss to
    // collect. Clearing it after the dispatch keeps a decoration that never reaches the built-in
    // body from leaving it to a later dismissal.
    m_dismissalCompletion = std::move(completion);
    pf::dispatchMethod(*this, dismissSelector, { pf::Value(animated) }, [&] {
        builtInDismiss(animated);
        return pf::Value();
    });
    m_dismissalCompletion = nullptr;
}

void GVPopupController::builtInDismiss(bool animated)
{
    // Taken out before any delegate call, so a nested dismissal cannot pick it up. The explicit
    // null is needed because a moved-from std::function has an unspecified value.
    auto completion = std::move(m_dismissalCompletion);
    m_dismissalCompletion = nullptr;
    if (!m_popup || !m_parent)
        return;
    auto dismissed = m_popup;
    // Remembered for finishDismissal, which compares it with the count at that time.
    uint64_t presentation = m_presentations;
    auto delegate = this->delegate();
    if (delegate)
        delegate->popupControllerWillDismissPopup(*this);
    dismissed->viewWillDisappear(animated);
    if (animated && (m_transitionStyle == 1 || m_transitionStyle == 3)) {
        auto popupView = dismissed->view();
        auto weak = std::weak_ptr<GVPopupController>(self());
        // Copied so that changing the style later does not affect a dismissal already under way.
        int32_t style = m_transitionStyle;
        pf::View::animate(
            m_animationDuration, 0, 0,
            [weak, popupView, style] {
                if (style == 1) {
                    popupView->setAlpha(0);
                    return;
                }
                auto controller = weak.lock();
                if (auto delegate = controller ? controller->delegate() : nullptr)
                    delegate->popupControllerAnimateDismiss(*controller, *popupView);
            },
            [weak, dismissed, presentation, completion](bool) {
                if (auto controller = weak.lock())
                    controller->finishDismissal(dismissed, presentation, true, completion);
            });
    } else {
        // Here m_popup is still the dismissed popup, but the count has not moved, so
        // finishDismissal does not mistake it for one shown again.
        finishDismissal(dismissed, presentation, animated, completion);
    }
    // Empty at once, so another popup can be presented while the fade runs.
    if (m_mask)
        m_mask->removeFromSuperview();
    m_mask = nullptr;
    m_popup = nullptr;
    m_parent = nullptr;
    m_dimmedView = nullptr;
}

void GVPopupController::finishDismissal(const std::shared_ptr<pf::ViewController>& dismissed, uint64_t presentation,
    bool animated, const std::function<void()>& completion)
{
    // Shown again before the fade ended: the view stays where the new presentation put it.
    bool shownAgain = dismissed == m_popup && presentation != m_presentations;
    // If a dismissal began at count 4 and the same popup is back at count 5, its view is left
    // alone and viewDidDisappear is not sent. If a different popup is showing, the old view is
    // removed as usual. The delegate and the completion are called in both cases.
    if (!shownAgain) {
        dismissed->view()->removeFromSuperview();
        dismissed->viewDidDisappear(animated);
    }
    if (auto delegate = this->delegate())
        delegate->popupControllerDidDismissPopup(*this);
    if (completion)
        completion();
}

void GVPopupController::onMaskTap(const pf::ObjectRef&)
{
    // Goes through the public call, so decorations see a tap like any other dismissal.
    dismissPopupViewControllerAnimated(true);
}
