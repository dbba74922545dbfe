/*
 * Runs the life of view controllers: loading a view on first use, appearance calls, parent and
 * child links, presentation and dismissal, navigation and tab containers, and rotation.
 * Overridable steps go through dispatch, and the methods registered at the end call the matching
 * builtIn ones. An appearance change is a begin followed by an end. Presentations begin it before
 * anything moves and end it in a finish function, which for container transitions is held by the
 * TransitionContext and runs once. m_presented, m_presenting and the being-presented and
 * being-dismissed flags carry the state between those two points.
 */
#include "platform/ui/ViewController.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassDispatch.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>

namespace pf {

namespace {

    // The map is created on first use, so a nib can be registered from another file's static
    // initialiser whatever the order.
    std::map<String, NibBuilder>& nibs()
    {
        static std::map<String, NibBuilder> registry;
        return registry;
    }

    size_t& attemptRotations()
    {
        static size_t count = 0;
        return count;
    }

    // The platform's own slide for presentations without an animator.
    constexpr double defaultPresentationDuration = 0.3;
    // A popover fades in and out.
    constexpr double popoverFadeDuration = 0.2;

    // Whether the presented controller's view takes the presenter's place, so that the presenter disappears.
    bool coversPresenter(ModalPresentationStyle style)
    {
        // A style that is not listed counts as covering, so the presenter then receives
        // disappearance calls. A new style that leaves the presenter visible has to be added to
        // the list.
        switch (style) {
        case ModalPresentationStyle::Custom:
        case ModalPresentationStyle::OverFullScreen:
        case ModalPresentationStyle::Popover:
        case ModalPresentationStyle::BlurOverFullScreen:
            return false;
        default:
            return true;
        }
    }

} // namespace

void NibRegistry::registerNib(const String& name, NibBuilder builder)
{
    // Registering a name again replaces its earlier builder.
    nibs()[name] = std::move(builder);
}

bool NibRegistry::hasNib(const String& name)
{
    return nibs().count(name) != 0;
}

// Null stands for an unknown name, an empty builder or a builder that returned nothing. The owner
// is passed so that the builder can connect views to it.
std::shared_ptr<View> NibRegistry::instantiate(const String& name, ViewController& owner)
{
    auto found = nibs().find(name);
    if (found == nibs().end() || !found->second)
        return nullptr;
    return found->second(owner);
}

void NibRegistry::reset()
{
    nibs().clear();
}

bool platformForwardsToChildViewControllers()
{
    String version = Device::current().systemVersion();
    // strtol stops at the first dot, so "4.3" gives 4 and "10.1" gives 10. Comparing numbers
    // matters: as text, "10" would sort before "5". Text without a leading number gives 0, which
    // means no forwarding.
    long major = std::strtol(version.utf8().c_str(), nullptr, 10);
    return major >= 5;
}

// Just stores the functions; the code that made the coordinator runs them. Empty ones are dropped
// here, so those loops can call each entry without a check.
void TransitionCoordinator::animateAlongsideTransition(
    std::function<void()> animation, std::function<void()> completion)
{
    if (animation)
        m_animations.push_back(std::move(animation));
    if (completion)
        m_completions.push_back(std::move(completion));
}

Rect TransitionContext::finalFrameForViewController(const ViewController& controller) const
{
    // Just the arriving controller has a final frame, the container's bounds; any other gets an
    // empty Rect.
    if (&controller == m_to.get() && m_container)
        return m_container->bounds();
    return Rect();
}

Rect TransitionContext::initialFrameForViewController(const ViewController& controller) const
{
    // The check for a loaded view keeps a mere question about the frame from loading one.
    if (&controller == m_from.get() && m_from->isViewLoaded())
        return m_from->view()->frame();
    return Rect();
}

// An animator has to call this when it is done, because the finish function is what ends the
// appearance calls and clears the flags. Further calls are ignored.
void TransitionContext::completeTransition(bool didComplete)
{
    if (m_completed)
        return;
    m_completed = true;
    // The finish function captures this context, so the two keep each other alive. Moving it into
    // a local and clearing the member breaks that cycle, while the local keeps the function valid
    // as it runs.
    auto finish = std::move(m_finish);
    m_finish = nullptr;
    if (finish)
        finish(didComplete);
}

std::shared_ptr<ViewController> ViewController::create(const String& nibName)
{
    return std::make_shared<ViewController>(nibName);
}

ViewController::ViewController(const String& nibName)
    : m_nibName(nibName)
{
}

ViewController::~ViewController()
{
    // Dispatched while the members still exist. The object has no shared owner any more at this
    // point, so self() cannot be used from here.
    dealloc();
    if (m_observesMemoryWarnings)
        NotificationCenter::defaultCenter()->removeObserver(this);
}

// Loads the view on first use. m_view is still empty while loadView runs, so loadView must assign
// the view and not ask for it through this method, which would start loading again.
std::shared_ptr<View> ViewController::view()
{
    if (!m_view) {
        // The flag outlives an unloaded view, so a reload does not add a second observer. The
        // destructor uses it to decide whether there is one to remove.
        if (!m_observesMemoryWarnings) {
            m_observesMemoryWarnings = true;
            // The handler holds a weak pointer, so the observer does not keep the controller
            // alive.
            std::weak_ptr<ViewController> weakSelf = self();
            NotificationCenter::defaultCenter()->addObserver(
                this,
                [weakSelf](const Notification&) {
                    if (auto controller = weakSelf.lock())
                        controller->didReceiveMemoryWarning();
                },
                ApplicationDidReceiveMemoryWarningNotification, nullptr);
        }
        loadView();
        // Covers a loadView that left nothing behind, such as a nib whose builder returned null.
        if (!m_view)
            m_view = View::create(Screen::mainScreen()->bounds());
        // The responder link and the traits are set before viewDidLoad, so that call sees a
        // connected view. A call to view() from inside it returns at once.
        m_view->setViewController(self());
        if (m_traitCollection)
            m_view->setTraitCollection(m_traitCollection);
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setTraitCollection(std::optional<TraitCollection> traits)
{
    // Kept even without a view, because view() applies it when one is loaded later.
    m_traitCollection = traits;
    if (m_view) {
        m_view->setTraitCollection(traits);
    }
}

void ViewController::setView(std::shared_ptr<View> view)
{
    m_view = std::move(view);
    // Uses the weak pointer because shared_from_this would throw when no shared owner exists, as
    // during construction. The link is then skipped.
    auto me = weak_from_this().lock();
    if (m_view && me)
        m_view->setViewController(std::static_pointer_cast<Responder>(me));
}

// Goes from the controller to whatever contains its view: the superview if there is one, otherwise
// the window. It reads m_view directly, so walking the chain does not load a view.
std::shared_ptr<Responder> ViewController::nextResponder() const
{
    if (!m_view)
        return nullptr;
    if (auto superview = m_view->superview())
        return superview;
    return m_view->window();
}

void ViewController::loadView()
{
    if (!m_nibName.isEmpty() && NibRegistry::hasNib(m_nibName)) {
        auto root = NibRegistry::instantiate(m_nibName, *this);
        // A builder that gives nothing leaves m_view as it was, and view() then supplies an empty
        // view of screen size.
        if (root)
            m_view = root;
        return;
    }
    m_view = View::create(Screen::mainScreen()->bounds());
}

Value ViewController::dispatch(
    const String& selector, const std::vector<Value>& arguments, const std::function<Value()>& builtIn) const
{
    return dispatchThroughClass("ViewController", *this, selector, arguments, builtIn);
}

void ViewController::dealloc()
{
    dispatch("dealloc", {}, [] { return Value(); });
}

void ViewController::didReceiveMemoryWarning()
{
    dispatch("didReceiveMemoryWarning", {}, [this] {
        builtInDidReceiveMemoryWarning();
        return Value();
    });
}

// The builtIn behaviour of this and the next three calls is empty; they exist to be answered by a
// class that has its own method.
void ViewController::viewWillAppear(bool animated)
{
    dispatch("viewWillAppear:", { animated }, [] { return Value(); });
}

void ViewController::viewDidAppear(bool animated)
{
    dispatch("viewDidAppear:", { animated }, [] { return Value(); });
}

void ViewController::viewWillDisappear(bool animated)
{
    dispatch("viewWillDisappear:", { animated }, [] { return Value(); });
}

void ViewController::viewDidDisappear(bool animated)
{
    dispatch("viewDidDisappear:", { animated }, [] { return Value(); });
}

// True unless the class answers otherwise, which matches the method registered below.
bool ViewController::automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const
{
    return dispatch("automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers", {}, [] {
        return Value(true);
    }).boolValue();
}

bool ViewController::isBeingPresented() const
{
    return dispatch("isBeingPresented", {}, [this] { return Value(m_beingPresented); }).boolValue();
}

bool ViewController::isBeingDismissed() const
{
    return dispatch("isBeingDismissed", {}, [this] { return Value(m_beingDismissed); }).boolValue();
}

bool ViewController::isMovingToParentViewController() const
{
    return dispatch("isMovingToParentViewController", {}, [this] { return Value(m_movingToParent); }).boolValue();
}

bool ViewController::isMovingFromParentViewController() const
{
    return dispatch("isMovingFromParentViewController", {}, [this] { return Value(m_movingFromParent); }).boolValue();
}

void ViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    dispatch("willRotateToInterfaceOrientation:duration:", { int64_t(orientation), duration }, [] { return Value(); });
}

void ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    dispatch("willAnimateRotationToInterfaceOrientation:duration:", { int64_t(orientation), duration },
        [] { return Value(); });
}

void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation orientation)
{
    dispatch("didRotateFromInterfaceOrientation:", { int64_t(orientation) }, [] { return Value(); });
}

// Drops a loaded view that is in no window, and keeps one that is on show. The next call to view()
// loads it again and repeats viewDidLoad.
void ViewController::builtInDidReceiveMemoryWarning()
{
    if (!m_view || m_view->window())
        return;
    // Called while the view can still be reached; viewDidUnload follows once it is gone.
    viewWillUnload();
    m_view.reset();
    viewDidUnload();
}

// Picks the children whose loaded view is inside this one. A controller further down a navigation
// stack is left out, because pushing removed its view. The result is a separate list, so handlers
// may add or remove children while it is walked.
std::vector<std::shared_ptr<ViewController>> ViewController::childrenShowingInView() const
{
    std::vector<std::shared_ptr<ViewController>> showing;
    if (!m_view)
        return showing;
    for (const auto& child : m_children) {
        if (child->isViewLoaded() && child->m_view->isDescendantOfView(m_view.get()))
            showing.push_back(child);
    }
    return showing;
}

// Passes a begin or an end on to the visible children. The end needs neither appearing nor
// animated, because each child remembers both from its begin.
void ViewController::forwardAppearance(bool begin, bool appearing, bool animated)
{
    if (!platformForwardsToChildViewControllers() || !shouldAutomaticallyForwardAppearanceMethods())
        return;
    for (const auto& child : childrenShowingInView()) {
        if (begin)
            child->beginAppearanceTransition(appearing, animated);
        else
            child->endAppearanceTransition();
    }
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    dispatch("beginAppearanceTransition:animated:", { isAppearing, animated }, [&] {
        builtInBeginAppearanceTransition(isAppearing, animated);
        return Value();
    });
}

void ViewController::endAppearanceTransition()
{
    dispatch("endAppearanceTransition", {}, [this] {
        builtInEndAppearanceTransition();
        return Value();
    });
}

void ViewController::cancelBeginAppearanceTransition()
{
    dispatch("cancelBeginAppearanceTransition", {}, [this] {
        builtInCancelBeginAppearanceTransition();
        return Value();
    });
}

void ViewController::builtInBeginAppearanceTransition(bool isAppearing, bool animated)
{
    // 0 means no transition, 1 appearing and 2 disappearing. A begin while another is open is
    // ignored, so the will call is not sent twice.
    if (m_appearanceTransition != 0)
        return;
    m_appearanceTransition = isAppearing ? 1 : 2;
    m_appearanceAnimated = animated;
    if (isAppearing) {
        // Loads the view first, so viewWillAppear finds it in place and viewDidLoad has already
        // run.
        view();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    // Children follow their parent, both here and at the end.
    forwardAppearance(true, isAppearing, animated);
}

// Completes what begin started, with the did call that matches the stored direction. Without an
// open transition it does nothing, so a stray end is harmless.
void ViewController::builtInEndAppearanceTransition()
{
    int transition = m_appearanceTransition;
    if (transition == 0)
        return;
    // Cleared before the did call, so a handler may begin a new transition from inside it.
    m_appearanceTransition = 0;
    if (transition == 1)
        viewDidAppear(m_appearanceAnimated);
    else
        viewDidDisappear(m_appearanceAnimated);
    forwardAppearance(false, transition == 1, m_appearanceAnimated);
}

void ViewController::builtInCancelBeginAppearanceTransition()
{
    // No did call is sent, and a later end finds 0 and does nothing.
    m_appearanceTransition = 0;
    // Repeats the test of forwardAppearance, which can pass on a begin or an end but not a cancel.
    if (!platformForwardsToChildViewControllers() || !shouldAutomaticallyForwardAppearanceMethods())
        return;
    for (const auto& child : childrenShowingInView())
        child->cancelBeginAppearanceTransition();
}

// Sends the will call but leaves didMoveToParentViewController to the caller, as
// pushViewController does once the view is in place. Null, the controller itself and an existing
// child are ignored.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this)
        return;
    if (child->parentViewController().get() == this)
        return;
    // A controller has one parent, so it leaves the old one first.
    if (child->parentViewController())
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = self();
}

// The mirror of adding: it sends the did call, and the caller sends
// willMoveToParentViewController(nullptr) beforehand, as popping does.
void ViewController::removeFromParentViewController()
{
    auto parent = m_parent.lock();
    if (!parent)
        return;
    // The parent's list may hold the last reference, so this one keeps the object alive until the
    // method ends.
    auto keep = self();
    std::erase_if(parent->m_children, [&](const auto& child) { return child.get() == this; });
    // The link is cleared before the did call, so its handler already sees no parent.
    m_parent.reset();
    didMoveToParentViewController(nullptr);
}

namespace {

    Value controllerValue(ViewController* controller)
    {
        if (!controller)
            return Value();
        return Value(controller->shared_from_this());
    }

    // Gives null for a missing argument or an object that is not a controller. The raw pointer is
    // not owned here and is good only while something else holds the controller.
    ViewController* controllerArgument(const Arguments& arguments, size_t index)
    {
        if (arguments.size() <= index)
            return nullptr;
        return dynamic_cast<ViewController*>(arguments[index].objectValue().get());
    }

} // namespace

void ViewController::willMoveToParentViewController(ViewController* parent)
{
    dispatch("willMoveToParentViewController:", { controllerValue(parent) }, [&] {
        builtInWillMoveToParentViewController(parent);
        return Value();
    });
}

void ViewController::didMoveToParentViewController(ViewController* parent)
{
    dispatch("didMoveToParentViewController:", { controllerValue(parent) }, [this] {
        builtInDidMoveToParentViewController();
        return Value();
    });
}

// A null parent means the controller is leaving. One of the two flags is then true until the did
// call clears both.
void ViewController::builtInWillMoveToParentViewController(ViewController* parent)
{
    m_movingToParent = parent != nullptr;
    m_movingFromParent = parent == nullptr;
}

void ViewController::builtInDidMoveToParentViewController()
{
    m_movingToParent = false;
    m_movingFromParent = false;
}

// Exists only for the Popover style and is created on the first request, so a delegate set on it
// before presenting is still there when presentViewController asks again.
std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() const
{
    if (m_modalPresentationStyle != ModalPresentationStyle::Popover)
        return nullptr;
    if (!m_popoverPresentation) {
        auto weakSelf = std::const_pointer_cast<ViewController>(
            std::static_pointer_cast<const ViewController>(shared_from_this()));
        m_popoverPresentation = std::make_shared<PopoverPresentationController>(weakSelf);
    }
    return m_popoverPresentation;
}

void ViewController::presentViewController(
    const std::shared_ptr<ViewController>& presented, bool animated, std::function<void()> completion)
{
    // A controller presents one other at a time. When this returns early, the completion is not
    // called.
    if (!presented || m_presented || presented.get() == this)
        return;
    // The style actually used is recorded now, and dismissal reads this copy. Changing
    // modalPresentationStyle while the controller is shown thus does not upset the way it is
    // removed.
    presented->m_shownStyle = presented->modalPresentationStyle();
    if (auto popover = presented->popoverPresentationController()) {
        // A popover may be adapted to another style, and the recorded style then decides below
        // which of the two presentations runs.
        presented->m_shownStyle = popover->adaptedStyle(*this);
        TransitionCoordinator coordinator;
        coordinator.m_duration = animated ? defaultPresentationDuration : 0;
        if (auto delegate = popover->delegate())
            delegate->willPresentWithAdaptiveStyle(*popover, presented->m_shownStyle, coordinator);
        // The coordinator is a local while finish may run much later, so the functions are moved
        // out and copied into finish.
        auto alongside = std::move(coordinator.m_animations);
        auto completions = std::move(coordinator.m_completions);
        auto finish = [alongside, completions, completion = std::move(completion)] {
            // Functions the delegate added run before the caller's completion.
            for (const auto& after : completions)
                after();
            if (completion)
                completion();
        };
        if (!alongside.empty()) {
            // Without animation the duration is 0, so the delegate's changes still take effect.
            View::animate(coordinator.m_duration, [&] {
                for (const auto& animation : alongside)
                    animation();
            });
        }
        if (presented->m_shownStyle == ModalPresentationStyle::Popover)
            runPopoverPresentation(presented, animated, finish);
        else
            runPresentation(presented, animated, finish);
        return;
    }
    runPresentation(presented, animated, std::move(completion));
}

void ViewController::runPopoverPresentation(
    const std::shared_ptr<ViewController>& presented, bool animated, std::function<void()> completion)
{
    auto popover = presented->popoverPresentationController();
    popover->show(); // raises before anything changed when there is no source
    auto presenting = self();
    // The presenter holds the presented controller strongly and is held weakly in return, so the
    // pair forms no ownership cycle.
    m_presented = presented;
    presented->m_presenting = presenting;
    presented->m_beingPresented = true;
    // The presenter stays visible behind a popover, so it gets no disappearance calls.
    presented->beginAppearanceTransition(true, animated);
    auto finish = [presented, completion](bool) {
        presented->m_beingPresented = false;
        presented->endAppearanceTransition();
        if (completion)
            completion();
    };
    auto shown = popover->popoverView();
    // With nothing to fade, the appearance ends at once.
    if (!animated || !shown) {
        finish(true);
        return;
    }
    // Set outside the animation, so that the fade starts from clear.
    shown->setAlpha(0);
    View::animate(
        popoverFadeDuration, [&] { shown->setAlpha(1); }, finish);
}

// Puts a container over the window, begins the appearance calls, and then lets an animator or the
// default slide bring the view in. On each route the context's finish function ends what was
// begun.
void ViewController::runPresentation(
    const std::shared_ptr<ViewController>& presented, bool animated, std::function<void()> completion)
{
    auto presenting = self();
    m_presented = presented;
    presented->m_presenting = presenting;
    // view() loads the presenter's view if needed, which makes the direct use of m_view below
    // valid. Without a window the container has the size of the screen and stays unattached.
    auto window = view()->window();
    Rect area = window ? window->bounds() : Screen::mainScreen()->bounds();
    auto container = View::create(area);
    if (window)
        window->addSubview(container);
    presented->m_presentationContainer = container;
    // Remembered before an animator can move the presenter's view into the container; dismissal
    // puts it back there.
    m_presentingViewHome = m_view->superview();

    ModalPresentationStyle style = presented->m_shownStyle;
    // The local has the same name as the function and hides it, so the pf:: prefix is needed.
    bool coversPresenter = pf::coversPresenter(style);
    presented->m_beingPresented = true;
    // This begin also loads the presented view, before any animator asks for it.
    presented->beginAppearanceTransition(true, animated);
    if (coversPresenter)
        beginAppearanceTransition(false, animated);

    std::shared_ptr<AnimatedTransitioning> animator;
    if (auto delegate = presented->transitioningDelegate())
        animator = delegate->animationControllerForPresentedController(*presented, *presenting, *presenting);

    auto context = std::make_shared<TransitionContext>();
    context->m_from = presenting;
    context->m_to = presented;
    context->m_container = container;
    context->m_animated = animated;
    context->m_presenting = true;
    context->m_style = style;
    // The captures keep both controllers, the animator and the context alive until the transition
    // ends. The completed flag goes to the animator alone: the appearance calls end the same way
    // for true and false.
    context->m_finish = [presenting, presented, animator, coversPresenter, completion, context](bool completed) {
        presented->m_beingPresented = false;
        presented->endAppearanceTransition();
        if (coversPresenter)
            presenting->endAppearanceTransition();
        if (animator)
            animator->animationEnded(completed);
        if (completion)
            completion();
        // An animator may go on holding the context, so its references to the controllers are
        // dropped.
        context->m_from.reset();
        context->m_to.reset();
    };

    // The animator takes over from here. It has to place the presented view in the container
    // itself, since the code that does so is below.
    if (animator) {
        animator->animateTransition(*context);
        return;
    }
    auto shown = presented->view();
    shown->setFrame(container->bounds());
    container->addSubview(shown);
    if (!animated) {
        context->completeTransition(true);
        return;
    }
    // The slide starts one container height further down and ends at the view's own transform.
    // With an identity transform and a container 480 high, the offset goes from 480 to 0.
    AffineTransform resting = shown->transform();
    shown->setTransform(resting.translated(0, container->bounds().size.height));
    View::animate(
        defaultPresentationDuration, [&] { shown->setTransform(resting); },
        [context](bool) { context->completeTransition(true); });
}

// Works on either end of a presentation. A controller that presents another dismisses that one;
// otherwise it asks its presenter to dismiss it. In a chain of three, calling this on the middle
// one removes the last, not the middle. With no presentation at all nothing happens, and the
// completion is not called.
void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    if (m_presented) {
        runDismissal(animated, std::move(completion));
        return;
    }
    if (auto presenting = m_presenting.lock())
        presenting->runDismissal(animated, std::move(completion));
}

// Runs on the presenter and undoes either kind of presentation.
void ViewController::runDismissal(bool animated, std::function<void()> completion)
{
    auto presenting = self();
    auto dismissed = m_presented;
    // A second request while the first is still animating is dropped together with its completion.
    if (!dismissed || dismissed->m_beingDismissed)
        return;
    ModalPresentationStyle style = dismissed->m_shownStyle;
    bool asPopover = style == ModalPresentationStyle::Popover;
    auto container = dismissed->m_presentationContainer;
    // A popover presentation records no container, so an unattached one is made to give the
    // context a usable one.
    if (!container)
        container = View::create(Screen::mainScreen()->bounds());
    bool coversPresenter = pf::coversPresenter(style);
    dismissed->m_beingDismissed = true;
    dismissed->beginAppearanceTransition(false, animated);
    if (coversPresenter)
        beginAppearanceTransition(true, animated);

    std::shared_ptr<AnimatedTransitioning> animator;
    // A popover fades out and does not consult the transitioning delegate.
    if (auto delegate = dismissed->transitioningDelegate(); delegate && !asPopover)
        animator = delegate->animationControllerForDismissedController(*dismissed);

    // A strong reference from here on, so the former superview is still there when the finish
    // function needs it.
    auto home = m_presentingViewHome.lock();
    auto context = std::make_shared<TransitionContext>();
    context->m_from = dismissed;
    context->m_to = presenting;
    context->m_container = container;
    context->m_animated = animated;
    context->m_presenting = false;
    context->m_style = style;
    // The order matters: views leave first, then the links and flags are cleared, then the did
    // calls, the animator and the completion run. By then m_presented is empty, so a completion
    // may present something else straight away.
    context->m_finish
        = [presenting, dismissed, animator, coversPresenter, completion, container, home, context](bool completed) {
              if (dismissed->m_shownStyle == ModalPresentationStyle::Popover && dismissed->m_popoverPresentation)
                  dismissed->m_popoverPresentation->hide();
              if (dismissed->isViewLoaded())
                  dismissed->view()->removeFromSuperview();
              // An animator may have moved the presenting view into the container; it goes back where it was.
              auto presentingView = presenting->m_view;
              // Moves the view only if it is still in the container. Index 0 puts it behind the
              // other subviews of its former superview.
              if (presentingView && home && presentingView->superview() == container)
                  home->insertSubviewAt(presentingView, 0);
              container->removeFromSuperview();
              presenting->m_presented.reset();
              dismissed->m_presenting.reset();
              dismissed->m_presentationContainer.reset();
              dismissed->m_beingDismissed = false;
              dismissed->endAppearanceTransition();
              if (coversPresenter)
                  presenting->endAppearanceTransition();
              if (animator)
                  animator->animationEnded(completed);
              if (completion)
                  completion();
              context->m_from.reset();
              context->m_to.reset();
          };

    if (animator) {
        animator->animateTransition(*context);
        return;
    }
    if (asPopover) {
        auto shown = dismissed->m_popoverPresentation ? dismissed->m_popoverPresentation->popoverView() : nullptr;
        if (!animated || !shown) {
            context->completeTransition(true);
            return;
        }
        View::animate(
            popoverFadeDuration, [&] { shown->setAlpha(0); }, [context](bool) { context->completeTransition(true); });
        return;
    }
    // A view that is not loaded is not created just to be slid away.
    if (!animated || !dismissed->isViewLoaded()) {
        context->completeTransition(true);
        return;
    }
    auto shown = dismissed->view();
    AffineTransform resting = shown->transform();
    View::animate(
        defaultPresentationDuration,
        [&] { shown->setTransform(resting.translated(0, container->bounds().size.height)); },
        [context, shown, resting](bool) {
            // The transform is restored once the view is gone from sight. The next presentation
            // takes the current transform as its resting place, and a leftover offset would keep
            // the view off screen.
            shown->setTransform(resting);
            context->completeTransition(true);
        });
}

std::shared_ptr<NavigationController> NavigationController::create(const std::shared_ptr<ViewController>& root)
{
    auto navigation = std::make_shared<NavigationController>();
    // The root is pushed after construction because pushing needs a shared owner to exist.
    if (root)
        navigation->pushViewController(root, false);
    return navigation;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    // The search starts at the parent and goes up, so it finds the nearest enclosing navigation
    // controller and does not return the controller itself.
    for (auto parent = parentViewController(); parent; parent = parent->parentViewController()) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(parent))
            return navigation;
    }
    return nullptr;
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar()
{
    if (!m_navigationBar) {
        m_navigationBar = NavigationBar::create();
        m_navigationBar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    }
    return m_navigationBar;
}

Rect NavigationController::navigationBarFrame(bool hidden)
{
    Rect area = view()->bounds();
    double height = NavigationBar::defaultHeight;
    // A hidden bar sits directly above the area: with a height of 44 and an origin of 0, its y is
    // -44, and showing it slides it down to 0.
    return Rect(area.origin.x, hidden ? area.origin.y - height : area.origin.y, area.size.width, height);
}

Rect NavigationController::contentFrame()
{
    Rect area = view()->bounds();
    if (m_navigationBarHidden)
        return area;
    double height = NavigationBar::defaultHeight;
    // The height stops at 0 when the area is lower than the bar; 30 minus 44 would otherwise give
    // -14.
    return Rect(area.origin.x, area.origin.y + height, area.size.width, std::fmax(area.size.height - height, 0));
}

void NavigationController::installNavigationBar()
{
    auto& bar = navigationBar();
    // Comparing with the current view also covers a reloaded one: the bar then still belongs to
    // the old view and is added to the new.
    if (bar->superview() == view())
        return;
    bar->setFrame(navigationBarFrame(m_navigationBarHidden));
    bar->setHidden(m_navigationBarHidden);
    view()->addSubview(bar);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == m_navigationBarHidden)
        return;
    // Stored before the changes run, because contentFrame reads this flag and not the parameter.
    m_navigationBarHidden = hidden;
    installNavigationBar();
    auto bar = m_navigationBar;
    auto top = topViewController();
    // Runs before this method returns, so a plain this is enough. The finish function below may
    // run later and therefore holds a weak pointer.
    auto changes = [this, bar, top, hidden] {
        bar->setFrame(navigationBarFrame(hidden));
        if (top && top->isViewLoaded())
            top->view()->setFrame(contentFrame());
    };
    // A bar coming in must be visible before it slides; one going out is hidden after the slide,
    // in finish.
    if (!hidden)
        bar->setHidden(false);
    std::weak_ptr<NavigationController> weakSelf = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto finish = [weakSelf, bar](bool) {
        // A show that came in while the hide ran keeps the bar.
        if (auto self = weakSelf.lock(); self && self->m_navigationBarHidden)
            bar->setHidden(true);
    };
    if (animated)
        View::animate(hideShowBarDuration, changes, finish);
    else {
        changes();
        finish(true);
    }
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return childViewControllers().empty() ? nullptr : childViewControllers().back();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!controller)
        return;
    // Read before the new child is added, since the top is simply the last child.
    auto previous = topViewController();
    addChildViewController(controller);
    installNavigationBar();
    auto shown = controller->view();
    shown->setFrame(contentFrame());
    shown->setAutoresizingMask(
        shown->autoresizingMask() | ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    // The covered controller stays a child and keeps its loaded view; the view just leaves the
    // tree.
    if (previous && previous->isViewLoaded())
        previous->view()->removeFromSuperview();
    // Inserted below the bar, which therefore stays on top of the content. The did call follows
    // once the view is in place.
    view()->insertSubviewBelow(shown, m_navigationBar.get());
    controller->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    // The root cannot be popped, so with fewer than two controllers this returns null.
    if (childViewControllers().size() < 2)
        return nullptr;
    auto top = topViewController();
    // The will call is sent here, and removeFromParentViewController below sends the did call.
    top->willMoveToParentViewController(nullptr);
    if (top->isViewLoaded())
        top->view()->removeFromSuperview();
    top->removeFromParentViewController();
    // After the removal this is the controller that was underneath. Its frame is set anew, because
    // the bar may have been shown or hidden while it was covered.
    auto next = topViewController();
    next->view()->setFrame(contentFrame());
    view()->insertSubviewBelow(next->view(), m_navigationBar.get());
    return top;
}

void TabBarController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers)
{
    for (auto child : childViewControllers()) {
        child->willMoveToParentViewController(nullptr);
        if (child->isViewLoaded())
            child->view()->removeFromSuperview();
        child->removeFromParentViewController();
    }
    for (const auto& controller : controllers) {
        addChildViewController(controller);
        controller->didMoveToParentViewController(this);
    }
    // Marks that nothing is selected. With an old index of 0, selecting 0 would otherwise count as
    // no change and show nothing. An empty list leaves the mark in place.
    m_selectedIndex = SIZE_MAX;
    setSelectedIndex(0);
}

void TabBarController::setSelectedIndex(size_t index)
{
    const auto& children = childViewControllers();
    // An index out of range is ignored, as is the one already selected.
    if (index >= children.size() || index == m_selectedIndex)
        return;
    // Done before the index changes, because selectedViewController reads it to find the view on
    // show.
    if (auto shown = selectedViewController(); shown && shown->isViewLoaded())
        shown->view()->removeFromSuperview();
    m_selectedIndex = index;
    auto selected = children[index];
    selected->view()->setFrame(view()->bounds());
    view()->addSubview(selected->view());
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    const auto& children = childViewControllers();
    // The bounds check also turns SIZE_MAX, the mark for no selection, into null.
    return m_selectedIndex < children.size() ? children[m_selectedIndex] : nullptr;
}

// The registered methods repeat the builtIn behaviour of the dispatching methods above. They call
// builtIn methods or read members directly, because calling a public method from here would
// dispatch back to itself.
void registerViewControllerClasses(ClassRegistry& registry)
{
    registry.registerClass<ViewController>("ViewController", "", [](ClassBuilder<ViewController>& builder) {
        // A missing argument reads as false.
        auto flag = [](const Arguments& arguments, size_t index) {
            return arguments.size() > index && arguments[index].boolValue();
        };
        // For calls with no behaviour of their own; registering them still lets the selectors be
        // found in the class.
        auto nothing = [](ViewController&, const Arguments&) { return Value(); };
        builder
            .method("automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers",
                "B@:", [](ViewController&, const Arguments&) { return Value(true); })
            .method("viewWillAppear:", "v@:B", nothing)
            .method("viewDidAppear:", "v@:B", nothing)
            .method("viewWillDisappear:", "v@:B", nothing)
            .method("viewDidDisappear:", "v@:B", nothing)
            .method("didReceiveMemoryWarning", "v@:",
                [](ViewController& controller, const Arguments&) {
                    controller.builtInDidReceiveMemoryWarning();
                    return Value();
                })
            .method("willRotateToInterfaceOrientation:duration:", "v@:qd", nothing)
            .method("didRotateFromInterfaceOrientation:", "v@:q", nothing)
            .method("willAnimateRotationToInterfaceOrientation:duration:", "v@:qd", nothing)
            .method("isBeingDismissed",
                "B@:", [](ViewController& controller, const Arguments&) { return Value(controller.m_beingDismissed); })
            .method("isBeingPresented",
                "B@:", [](ViewController& controller, const Arguments&) { return Value(controller.m_beingPresented); })
            .method("isMovingToParentViewController",
                "B@:", [](ViewController& controller, const Arguments&) { return Value(controller.m_movingToParent); })
            .method("isMovingFromParentViewController", "B@:",
                [](ViewController& controller, const Arguments&) { return Value(controller.m_movingFromParent); })
            .method("willMoveToParentViewController:", "v@:@",
                [](ViewController& controller, const Arguments& arguments) {
                    controller.builtInWillMoveToParentViewController(controllerArgument(arguments, 0));
                    return Value();
                })
            .method("didMoveToParentViewController:", "v@:@",
                [](ViewController& controller, const Arguments&) {
                    controller.builtInDidMoveToParentViewController();
                    return Value();
                })
            .method("beginAppearanceTransition:animated:", "v@:BB",
                [flag](ViewController& controller, const Arguments& arguments) {
                    controller.builtInBeginAppearanceTransition(flag(arguments, 0), flag(arguments, 1));
                    return Value();
                })
            .method("endAppearanceTransition", "v@:",
                [](ViewController& controller, const Arguments&) {
                    controller.builtInEndAppearanceTransition();
                    return Value();
                })
            .method("cancelBeginAppearanceTransition", "v@:",
                [](ViewController& controller, const Arguments&) {
                    controller.builtInCancelBeginAppearanceTransition();
                    return Value();
                })
            .method("dealloc", "v@:", nothing)
            .method("setInterfaceOrientation:", "v@:q", [](ViewController& controller, const Arguments& arguments) {
                controller.setInterfaceOrientation(
                    static_cast<InterfaceOrientation>(arguments.empty() ? 0 : arguments[0].int64Value()));
                return Value();
            });
    });
    // Registered after ViewController, which both name as their parent.
    registry.registerClass<NavigationController>("NavigationController", "ViewController");
    registry.registerClass<TabBarController>("TabBarController", "ViewController");
}

void ViewController::attemptRotationToDeviceOrientation()
{
    // Just counts the request and turns nothing; the count is read through testing.
    attemptRotations() += 1;
}

// Sends the rotation calls through the tree of controllers the platform forwards them to.
class RotationDriver {
public:
    static std::vector<std::shared_ptr<ViewController>> controllers(const std::shared_ptr<ViewController>& root)
    {
        std::vector<std::shared_ptr<ViewController>> list;
        collect(root, list);
        return list;
    }

    // Asks the root controller alone whether it accepts the orientation. On a refusal, or without
    // a root, it returns false before anything has changed.
    static bool rotate(Window& window, InterfaceOrientation orientation, double duration)
    {
        auto root = window.rootViewController();
        if (!root || !root->shouldAutorotateToInterfaceOrientation(orientation))
            return false;
        auto& device = Device::current();
        InterfaceOrientation old = device.statusBarOrientation();
        auto isPortrait = [](InterfaceOrientation o) {
            return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
        };
        // The device, the application and the screen size are updated before any controller is
        // told, so the will calls already read the new values.
        device.setStatusBarOrientation(orientation);
        Application::sharedApplication()->setStatusBarOrientation(orientation);
        ScreenFacts facts = device.mainScreen();
        // Width and height are swapped only between portrait and landscape: 320 by 480 becomes 480
        // by 320. Turning from portrait to upside down keeps them.
        if (isPortrait(old) != isPortrait(orientation))
            std::swap(facts.boundsWidth, facts.boundsHeight);
        device.setMainScreen(facts);
        Size size { facts.boundsWidth, facts.boundsHeight };

        // Collected once, so the same controllers get the will, animate and did calls even if a
        // handler changes the tree. The list also keeps them alive until the end.
        auto visited = controllers(root);
        for (const auto& controller : visited)
            controller->willRotateToInterfaceOrientation(orientation, duration);
        // Shared because the completion below uses it after this method has returned.
        auto coordinator = std::make_shared<TransitionCoordinator>();
        coordinator->m_duration = duration;
        for (const auto& controller : visited)
            controller->viewWillTransitionToSize(size, *coordinator);
        auto windowPointer = std::static_pointer_cast<Window>(window.shared_from_this());
        View::animate(
            duration,
            [&] {
                // The window is resized first, then the root view that fills it, then layout runs,
                // so the controllers' own changes start from the new geometry.
                window.setFrame(Rect(0, 0, size.width, size.height));
                root->view()->setFrame(window.bounds());
                window.layoutIfNeeded();
                for (const auto& controller : visited) {
                    controller->setInterfaceOrientation(orientation);
                    controller->willAnimateRotationToInterfaceOrientation(orientation, duration);
                }
                for (const auto& animation : coordinator->m_animations)
                    animation();
            },
            [visited, old, coordinator](bool) {
                // This call receives the orientation that was left, while the two earlier ones
                // receive the new one.
                for (const auto& controller : visited)
                    controller->didRotateFromInterfaceOrientation(old);
                for (const auto& completion : coordinator->m_completions)
                    completion();
            });
        return true;
    }

private:
    // Lists a controller before its children, and those before whatever it presents. Where
    // forwarding is off the children are left out, but a presented controller is still followed.
    static void collect(
        const std::shared_ptr<ViewController>& controller, std::vector<std::shared_ptr<ViewController>>& list)
    {
        list.push_back(controller);
        if (platformForwardsToChildViewControllers() && controller->shouldAutomaticallyForwardRotationMethods()) {
            for (const auto& child : controller->childViewControllers())
                collect(child, list);
        }
        if (controller->presentedViewController())
            collect(controller->presentedViewController(), list);
    }
};

namespace testing {

    bool rotate(Window& window, InterfaceOrientation orientation, double duration)
    {
        return RotationDriver::rotate(window, orientation, duration);
    }

    size_t attemptRotationCount()
    {
        return attemptRotations();
    }

} // namespace testing

} // namespace pf
