/*
 * Shows a popover above or below a rectangle in another view, fades it in and out, and hides it on
 * a touch outside or on a notification. Most steps come in pairs: the public method sends the
 * selector through the method table, and its builtIn counterpart does the work when nothing
 * replaces it. Presenting runs willShow, the fade and then didShow; hiding runs willHide, starts
 * the fade and runs didHide at once. The popover holds itself from presentation until its fade-out
 * ends, and a presentation counter tells a late fade-out that the popover has been shown again.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationPopoverViewController.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/MethodDispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassDispatch.h"

#include <algorithm>
#include <mutex>

const double kKRAnnotationPopoverFadeAnimationDuration = 0.15;
const double kKRAnnotationPopoverShadowRadius = 2.0;
// Observed only from didShow to willHide.
const char* const KRAnnotationPopoverShouldHideNotification = "KRAnnotationPopoverShouldHideNotification";

namespace {

using Popover = KRAnnotationPopoverViewController;

// Each call is paired with one resumeTouches in the stop handler of the animation that follows. A
// path that skips the handler would leave the whole application deaf to touches.
void suspendTouches()
{
    pf::Application::sharedApplication()->beginIgnoringInteractionEvents();
}

void resumeTouches()
{
    pf::Application::sharedApplication()->endIgnoringInteractionEvents();
}

} // namespace

void KRAnnotationPopoverViewController::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        // The base class has to be in the registry before a class that names it as its parent.
        if (!registry.classNamed("ViewController"))
            pf::registerViewControllerClasses(registry);
        registry.registerClass<Popover>(className_, "ViewController", [](pf::ClassBuilder<Popover>& builder) {
        // Each entry runs this class's own body (a qualified call), never a subclass override, so that a
        // subclass reaching its base through the table does not come back to itself.
#define KR_POPOVER_STEP(selector, body)                                                                                \
    method(selector, "v@:", [](Popover& popover, const pf::Arguments&) {                                               \
        popover.Popover::body();                                                                                       \
        return pf::Value();                                                                                            \
    })
            // The type strings follow the Objective-C encoding: "v@:" returns nothing and takes
            // only the receiver and the selector, while the last entry adds a rectangle and an
            // object.
            builder
                .method("view", "@@:", [](Popover& popover, const pf::Arguments&) { return pf::Value(popover.view()); })
                .KR_POPOVER_STEP("viewDidLoad", builtInViewDidLoad)
                .KR_POPOVER_STEP("releaseOutlets", builtInReleaseOutlets)
                .KR_POPOVER_STEP("willShow", builtInWillShow)
                .KR_POPOVER_STEP("didShow", builtInDidShow)
                .KR_POPOVER_STEP("willHide", builtInWillHide)
                .KR_POPOVER_STEP("didHide", builtInDidHide)
                .KR_POPOVER_STEP("hide", hide)
                .method("presentFromRect:view:", "v@:{CGRect}@", [](Popover& popover, const pf::Arguments& arguments) {
                    popover.Popover::builtInPresentFromRect(presentedRect(arguments), presentedView(arguments));
                    return pf::Value();
                });
#undef KR_POPOVER_STEP
        });
    });
}

KRAnnotationPopoverViewController::KRAnnotationPopoverViewController(const pf::String& nibName)
    : pf::ViewController(nibName)
{
    registerClass();
}

std::shared_ptr<KRAnnotationPopoverViewController> KRAnnotationPopoverViewController::create()
{
    return std::make_shared<KRAnnotationPopoverViewController>();
}

pf::Arguments KRAnnotationPopoverViewController::presentArguments(
    const pf::Rect& rect, const std::shared_ptr<pf::View>& presentation)
{
    // The order x, y, width, height is the one presentedRect reads back, so the two must change
    // together.
    pf::Array frame { pf::Value(rect.origin.x), pf::Value(rect.origin.y), pf::Value(rect.size.width),
        pf::Value(rect.size.height) };
    return { pf::Value(std::move(frame)), pf::Value(presentation) };
}

pf::Rect KRAnnotationPopoverViewController::presentedRect(const pf::Arguments& arguments)
{
    // A missing rectangle or one without exactly four numbers gives the null rectangle instead of
    // reading past the end.
    if (arguments.empty() || arguments[0].arrayValue().size() != 4)
        return pf::Rect::null();
    const auto& v = arguments[0].arrayValue();
    return { v[0].doubleValue(), v[1].doubleValue(), v[2].doubleValue(), v[3].doubleValue() };
}

std::shared_ptr<pf::View> KRAnnotationPopoverViewController::presentedView(const pf::Arguments& arguments)
{
    return arguments.size() > 1 ? arguments[1].objectAs<pf::View>() : nullptr;
}

pf::Value KRAnnotationPopoverViewController::callBase(
    const char* selector, const pf::Arguments& arguments, const std::function<void()>& body)
{
    // Names this class to the dispatcher, where dispatchStep passes only the object itself. Both
    // wrap the body so that it answers an empty value.
    return pf::dispatchThroughClass(className_, *this, selector, arguments, [&] {
        body();
        return pf::Value();
    });
}

pf::Value KRAnnotationPopoverViewController::dispatchStep(
    const char* selector, const pf::Arguments& arguments, const std::function<void()>& body)
{
    return pf::dispatchMethod(*this, selector, arguments, [&] {
        body();
        return pf::Value();
    });
}

void KRAnnotationPopoverViewController::viewDidLoad()
{
    dispatchStep("viewDidLoad", {}, [this] { builtInViewDidLoad(); });
}

void KRAnnotationPopoverViewController::builtInViewDidLoad()
{
    pf::ViewController::viewDidLoad();
    view()->setUserInteractionEnabled(true);
}

void KRAnnotationPopoverViewController::viewDidUnload()
{
    pf::ViewController::viewDidUnload();
    releaseOutlets();
}

void KRAnnotationPopoverViewController::releaseOutlets()
{
    dispatchStep("releaseOutlets", {}, [this] { builtInReleaseOutlets(); });
}

pf::Rect KRAnnotationPopoverViewController::p_containerFrameForView(pf::View& view)
{
    // The popover becomes a subview, so its limits live in the view's own (bounds) space; its frame would put
    // them off by the view's origin.
    pf::Rect inset = view.bounds().insetBy(20, 20);
    // Bounds of 320 by 480 at the origin give an inset of 20, 20, 280, 440 and then 20, 50, 280,
    // 410: a margin of 50 at the top and 20 on the other sides.
    return { inset.origin.x, inset.origin.y + 30, inset.size.width, inset.size.height - 30 };
}

KRAnnotationPopoverViewController::Placement KRAnnotationPopoverViewController::placementFor(
    const pf::Rect& rect, pf::View& presentation)
{
    // The point answered is where the popover touches the rectangle: its bottom centre in position
    // 0 (above), its top centre in position 1 (below). The horizontal limits keep half its width
    // plus 2 inside the container. With the container 20, 50, 280, 410 and a popover of 200 by 60,
    // x stays within 122 and 198, so a rectangle centred on 270 gives 198.
    pf::Size size = view()->bounds().size;
    double w = size.width;
    double h = size.height;
    pf::Rect container = p_containerFrameForView(presentation);
    double xMin = container.minX() + w / 2 + 2;
    double xMax = container.maxX() - (w / 2 + 2);
    int32_t position = 0;
    double anchorY = rect.minY();
    double yMin = container.minY() + h + 2;
    double yMax = container.maxY();
    // In the same example the popover needs the rectangle to start at 112 or lower to fit above
    // it. One from 80 to 100 sends it below, with its top at 100. If position 1 is not allowed, it
    // stays in position 0 and its bottom edge is pushed down to 112.
    if (rect.minY() < container.minY() + h + 2 && canPresentInPosition(1)) {
        position = 1;
        anchorY = rect.maxY();
        yMin = container.minY() + 2;
        yMax = container.maxY() - h;
    }
    // The lower limit wins where the limits cross.
    double x = std::max(std::min(rect.midX(), xMax), xMin);
    double y = std::max(std::min(anchorY, yMax - 2), yMin);
    return { position, { x, y } };
}

int32_t KRAnnotationPopoverViewController::willPresentInPosition(const pf::Rect& rect, pf::View& presentation)
{
    // Uses the same calculation as the presentation itself, so the answer holds as long as the
    // popover's size and the view's bounds do not change in between.
    return placementFor(rect, presentation).position;
}

void KRAnnotationPopoverViewController::presentFromRect(
    const pf::Rect& rect, const std::shared_ptr<pf::View>& presentation)
{
    dispatchStep("presentFromRect:view:", presentArguments(rect, presentation),
        [&] { builtInPresentFromRect(rect, presentation); });
}

void KRAnnotationPopoverViewController::builtInPresentFromRect(
    const pf::Rect& rect, const std::shared_ptr<pf::View>& presentation)
{
    PF_ASSERT_PARAM(presentation);
    auto popoverView = view();
    m_presentationView = presentation;
    // Invisible before it joins the view, so it does not flash up ahead of the fade.
    popoverView->setAlpha(0);
    Placement placement = placementFor(rect, *presentation);
    m_position = placement.position;
    pf::Point point = placement.point;
    // A square of 2 by 2 around the touching point: 198, 300 gives 197, 299, 2, 2.
    m_presentationRect = pf::Rect(point.x - 1, point.y - 1, 2, 2);
    // The anchor must be set before the centre, because the centre places the anchor point: the
    // bottom edge for position 0, the top edge for position 1.
    popoverView->layer().setAnchorPoint({ 0.5, m_position == 0 ? 1.0 : 0.0 });
    popoverView->setCenter(point);
    // Halved widths can give fractions, which would blur the drawing.
    popoverView->setFrame(popoverView->frame().integral());
    presentation->addSubview(popoverView);
    ++m_presentations;
    // Taken before touches are suspended, so the popover outlives the animation and the weak
    // pointer in the stop handler can still be locked to restore them.
    m_selfHold = self();
    suspendTouches();
    willShow();

    std::weak_ptr<Popover> weak = self();
    pf::View::beginAnimations("KRAnnotationPopoverPopIn");
    pf::View::setAnimationDuration(kKRAnnotationPopoverFadeAnimationDuration);
    pf::View::setAnimationDidStopHandler([weak](const pf::String& animationID, bool finished, void* context) {
        if (auto popover = weak.lock())
            popover->popInAnimation(animationID, finished, context);
    });
    popoverView->setAlpha(1);
    pf::View::commitAnimations();
}

void KRAnnotationPopoverViewController::popInAnimation(const pf::String&, bool, void*)
{
    // The finished flag is ignored, so touches return even when the fade was cut short.
    resumeTouches();
    didShow();
}

void KRAnnotationPopoverViewController::hide()
{
    if (!isShown())
        return;
    willHide();
    suspendTouches();
    std::weak_ptr<Popover> weak = self();
    // The counter travels as a pointer value and is never dereferenced; hideAnimation turns it
    // back into a number.
    auto* presentation = reinterpret_cast<void*>(static_cast<uintptr_t>(m_presentations));
    pf::View::beginAnimations("KRAnnotationPopoverHide", presentation);
    pf::View::setAnimationDidStopHandler([weak](const pf::String& animationID, bool finished, void* context) {
        if (auto popover = weak.lock())
            popover->hideAnimation(animationID, finished, context);
    });
    view()->setAlpha(0);
    pf::View::commitAnimations();
    // Runs once the fade has been started, not when it is over; the view leaves its parent only in
    // hideAnimation.
    didHide();
}

void KRAnnotationPopoverViewController::hideAnimation(const pf::String&, bool, void* context)
{
    // Comes before the test below, since this hide suspended touches once whether or not the
    // popover has been shown again. A hide of presentation 1 that ends after presentation 2 has
    // begun carries 1 against a counter of 2 and stops there.
    resumeTouches();
    // Shown again while it faded: the new presentation keeps the view and the hold.
    if (reinterpret_cast<uintptr_t>(context) != m_presentations)
        return;
    if (isViewLoaded())
        view()->removeFromSuperview();
    // Last, as this may drop the final lasting reference; the stop handler's locked pointer keeps
    // the object alive until the call returns.
    m_selfHold.reset();
}

void KRAnnotationPopoverViewController::willShow()
{
    dispatchStep("willShow", {}, [this] { builtInWillShow(); });
}

void KRAnnotationPopoverViewController::builtInWillShow()
{
    if (auto listener = delegate())
        listener->willShowAnnotationEditor(*this);
}

void KRAnnotationPopoverViewController::didShow()
{
    dispatchStep("didShow", {}, [this] { builtInDidShow(); });
}

void KRAnnotationPopoverViewController::builtInDidShow()
{
    // A second didShow without a willHide in between would leave the first recognizer attached
    // with nothing to remove it.
    if (m_hideRecognizer)
        pf::Exception::raise(
            pf::InternalInconsistencyException, "Adding gesture to popover that already has a hide gesture");
    auto popoverView = view();
    m_hideRecognizer = KRTouchOutsideViewGestureRecognizer::create(self(), "hide", popoverView);
    // Attached to the parent view, because the popover's own view would not receive the touches
    // that fall outside it.
    if (auto superview = popoverView->superview())
        superview->addGestureRecognizer(m_hideRecognizer);
    std::weak_ptr<Popover> weak = self();
    m_hideObserver = pf::NotificationCenter::defaultCenter()->addObserver(KRAnnotationPopoverShouldHideNotification,
        nullptr, pf::dispatch::Queue::main(), [weak](const pf::Notification&) {
            if (auto popover = weak.lock())
                popover->hide();
        });
    if (auto listener = delegate())
        listener->didShowAnnotationEditor(*this);
}

void KRAnnotationPopoverViewController::willHide()
{
    dispatchStep("willHide", {}, [this] { builtInWillHide(); });
}

void KRAnnotationPopoverViewController::builtInWillHide()
{
    if (m_hideRecognizer) {
        // Removed from the view it is attached to, which need not be looked up through the
        // popover's current parent. Both blocks test for null, so hiding before didShow has run
        // does no harm here.
        if (auto attached = m_hideRecognizer->view())
            attached->removeGestureRecognizer(m_hideRecognizer.get());
        m_hideRecognizer.reset();
    }
    if (m_hideObserver) {
        pf::NotificationCenter::defaultCenter()->removeObserver(m_hideObserver);
        m_hideObserver.reset();
    }
    if (auto listener = delegate())
        listener->willHideAnnotationEditor(*this);
}

void KRAnnotationPopoverViewController::didHide()
{
    dispatchStep("didHide", {}, [this] { builtInDidHide(); });
}

void KRAnnotationPopoverViewController::builtInDidHide()
{
    // To the end of this turn of the main queue, whatever the delegate drops.
    pf::dispatch::Queue::main()->async([keep = self()] {});
    if (auto listener = delegate())
        listener->didHideAnnotationEditor(*this);
    // Cleared after the delegate's call, so both values are still set while it runs.
    m_presentationRect = pf::Rect::null();
    m_presentationView.reset();
}

bool KRAnnotationPopoverViewController::gestureRecognizerShouldBegin(pf::GestureRecognizer& recognizer)
{
    auto popoverView = view();
    // The location is taken in the popover view's own space to match its bounds, so a touch inside
    // the popover does not start the hide gesture.
    return !popoverView->bounds().contains(recognizer.locationInView(popoverView.get()));
}
