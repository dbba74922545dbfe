#pragma once

#include "platform/device/Device.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

class ClassRegistry;
class NavigationBar;
class NavigationController;
class PopoverPresentationController;
class TransitionContext;
class ViewController;
class Window;

// Modal presentation styles. Custom (4) leaves the presenting view in place and lets the animator place the
// presented one. The over-full-screen styles (5, and 17 with a blurred backdrop of the presented controller's own)
// cover the window while the presenter stays on screen, so it gets no appearance calls; so does a popover (7).
// None (-1) is only an answer of an adaptive-style delegate: keep the style asked for.
enum class ModalPresentationStyle : int64_t {
    None = -1,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    Popover = 7,
    BlurOverFullScreen = 17
};

// The animator of one presentation or dismissal.
class AnimatedTransitioning {
public:
    virtual ~AnimatedTransitioning() = default;
    virtual double transitionDuration(TransitionContext&) = 0;
    // Must end with the context's completeTransition().
    virtual void animateTransition(TransitionContext&) = 0;
    // Called after the context completed.
    virtual void animationEnded(bool completed) { }
};

// What a presented controller asks for its animators. Null answers run the platform's own slide.
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForPresentedController(
        ViewController& presented, ViewController& presenting, ViewController& source)
    {
        return nullptr;
    }
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForDismissedController(ViewController& dismissed)
    {
        return nullptr;
    }
};

// One running presentation or dismissal, as its animator sees it.
class TransitionContext : public Object {
public:
    std::shared_ptr<ViewController> fromViewController() const { return m_from; }
    std::shared_ptr<ViewController> toViewController() const { return m_to; }
    // The view the transition happens in: it covers the window.
    std::shared_ptr<View> containerView() const { return m_container; }
    bool isAnimated() const { return m_animated; }
    ModalPresentationStyle presentationStyle() const { return m_style; }
    // The to-controller's frame at the end: the container's bounds; the zero rectangle for the from-controller of
    // a dismissal, whose view leaves.
    Rect finalFrameForViewController(const ViewController&) const;
    Rect initialFrameForViewController(const ViewController&) const;
    // Ends the transition: appearance calls end, views are put where they belong, completions run. Later calls
    // are ignored.
    void completeTransition(bool didComplete);
    bool isCompleted() const { return m_completed; }

    String className() const override { return "TransitionContext"; }

private:
    friend class ViewController;
    std::shared_ptr<ViewController> m_from;
    std::shared_ptr<ViewController> m_to;
    std::shared_ptr<View> m_container;
    bool m_animated { false };
    bool m_presenting { true };
    ModalPresentationStyle m_style { ModalPresentationStyle::FullScreen };
    bool m_completed { false };
    std::function<void(bool)> m_finish;
};

// Runs beside a size change (rotation): what the caller animates along, and what runs after.
class TransitionCoordinator {
public:
    double transitionDuration() const { return m_duration; }
    void animateAlongsideTransition(std::function<void()> animation, std::function<void()> completion = {});

private:
    friend class RotationDriver;
    friend class ViewController;
    double m_duration { 0 };
    std::vector<std::function<void()>> m_animations;
    std::vector<std::function<void()>> m_completions;
};

// Builds the views of a nib for its owner: makes them, sets the owner's outlets (through key-value coding or
// directly) and answers the root view.
using NibBuilder = std::function<std::shared_ptr<View>(ViewController& owner)>;

// Nib names to their builders, process-wide. Main thread only.
class NibRegistry {
public:
    static void registerNib(const String& name, NibBuilder);
    static bool hasNib(const String& name);
    // Null when no nib of that name is registered.
    static std::shared_ptr<View> instantiate(const String& name, ViewController& owner);
    static void reset();
};

// A controller of one view tree. The view loads on first access (loadView, then viewDidLoad) and unloads on a
// memory warning while it is off screen. Appearance calls come in begin/end pairs and go on to child controllers
// whose views lie inside this one's (automatic forwarding, on platform releases that have containment: 5.0 on).
// Children are added and removed through containment; a controller presents another modally, through its
// transitioning delegate's animator or the platform's slide. Main thread only.
class ViewController : public Responder {
public:
    static std::shared_ptr<ViewController> create(const String& nibName = String());
    explicit ViewController(const String& nibName = String());
    ~ViewController() override;

    // Loading.
    std::shared_ptr<View> view();
    void setView(std::shared_ptr<View>);
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    const String& nibName() const { return m_nibName; }
    // Builds the view: from the nib when one is named and registered, else a plain view of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillUnload() { }
    virtual void viewDidUnload() { }
    // Drops the view when it is loaded and in no window.
    virtual void didReceiveMemoryWarning();
    // What runs when the controller goes; nothing of its own (fallbacks may decorate it).
    virtual void dealloc();

    const String& title() const { return m_title; }
    void setTitle(const String& title) { m_title = title; }

    // Appearance. These and the other operations that the containment fallback replaces dispatch through the
    // "ViewController" class's method table (see registerViewControllerClasses): an override that calls the base
    // runs whatever that table holds.
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }
    // A second begin before the end is ignored; an end without a begin too.
    virtual void beginAppearanceTransition(bool isAppearing, bool animated);
    virtual void endAppearanceTransition();
    virtual void cancelBeginAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    virtual bool shouldAutomaticallyForwardRotationMethods() const { return true; }
    virtual bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const;
    virtual bool isBeingPresented() const;
    virtual bool isBeingDismissed() const;
    virtual bool isMovingToParentViewController() const;
    virtual bool isMovingFromParentViewController() const;

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    // The nearest navigation controller among the parents (the receiver excluded), or null.
    std::shared_ptr<NavigationController> navigationController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    // Sends the child willMoveToParentViewController(this) first; a child with another parent leaves it.
    virtual void addChildViewController(const std::shared_ptr<ViewController>&);
    // Sends didMoveToParentViewController(null) last.
    virtual void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);

    // Presentation.
    std::shared_ptr<ViewController> presentedViewController() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    // Made on first use under the Popover style and kept; null under any other style. It says where the popover
    // points and may adapt the presentation to another style.
    std::shared_ptr<PopoverPresentationController> popoverPresentationController() const;
    // The size the controller's content would like in a popover or sheet; zero leaves it to the container.
    virtual Size preferredContentSize() const { return m_preferredContentSize; }
    virtual void setPreferredContentSize(Size size) { m_preferredContentSize = size; }
    std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const
    {
        return m_transitioningDelegate.lock();
    }
    void setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate> delegate)
    {
        m_transitioningDelegate = std::move(delegate);
    }
    // Presents from the controller that is not itself presenting something further up: the receiver.
    // Ignored while the receiver already presents a controller. A popover raises when its source view has no
    // window (see PopoverPresentationController).
    void presentViewController(
        const std::shared_ptr<ViewController>&, bool animated, std::function<void()> completion = {});
    // Dismisses what the receiver presents, or, when it presents nothing, the receiver from its presenter.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});

    // Rotation.
    InterfaceOrientation interfaceOrientation() const { return m_interfaceOrientation; }
    // The private setter of the interface orientation.
    void setInterfaceOrientation(InterfaceOrientation orientation) { m_interfaceOrientation = orientation; }
    // Portrait only unless a subclass says otherwise.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
    {
        return orientation == InterfaceOrientation::Portrait;
    }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double duration);
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation);
    virtual void viewWillTransitionToSize(Size, TransitionCoordinator&) { }
    // Recorded only (pf::testing::attemptRotationCount).
    static void attemptRotationToDeviceOrientation();

    // The view's traits once it is loaded; before, those set on the controller, else unspecified.
    TraitCollection traitCollection() const
    {
        return m_view ? m_view->traitCollection() : m_traitCollection.value_or(TraitCollection());
    }
    // Traits for the controller's view and what lies inside it, held for a view that is not loaded yet.
    void setTraitCollection(std::optional<TraitCollection>);
    // Told after its view (and before the views inside it) whenever the traits its view sees change.
    virtual void traitCollectionDidChange(const std::optional<TraitCollection>& previous) { }

    // Whether a container should move the insets of this controller's scroll view clear of its bars; yes unless
    // told otherwise. Only read by containers.
    bool automaticallyAdjustsScrollViewInsets() const { return m_automaticallyAdjustsScrollViewInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { m_automaticallyAdjustsScrollViewInsets = adjusts; }
    // What a tab bar shows for this controller: empty, with the tag 0, until set.
    const TabBarItem& tabBarItem() const { return m_tabBarItem; }
    void setTabBarItem(const TabBarItem& item) { m_tabBarItem = item; }

    // Editing.
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated) { m_editing = editing; }

    // Layout guides, as lengths from the top and bottom of the view (settable: no bars place them here).
    double topLayoutGuideLength() const { return m_topLayoutGuide; }
    void setTopLayoutGuideLength(double length) { m_topLayoutGuide = length; }
    double bottomLayoutGuideLength() const { return m_bottomLayoutGuide; }
    void setBottomLayoutGuideLength(double length) { m_bottomLayoutGuide = length; }

    // The controllers that get forwarded appearance and rotation calls: children whose view is loaded and inside
    // this controller's view.
    std::vector<std::shared_ptr<ViewController>> childrenShowingInView() const;

    // The view's superview, else its window; null while the view is not in a tree.
    std::shared_ptr<Responder> nextResponder() const override;

    String className() const override { return "ViewController"; }

protected:
    void setBeingPresented(bool presented) { m_beingPresented = presented; }
    void setBeingDismissed(bool dismissed) { m_beingDismissed = dismissed; }

public:
    // Runs the entry of the "ViewController" table for the selector, or the built-in body while no table changed
    // or the table has no such entry.
    Value dispatch(
        const String& selector, const std::vector<Value>& arguments, const std::function<Value()>& builtIn) const;

private:
    friend void registerViewControllerClasses(class ClassRegistry&);
    void builtInBeginAppearanceTransition(bool isAppearing, bool animated);
    void builtInEndAppearanceTransition();
    void builtInCancelBeginAppearanceTransition();
    void builtInDidReceiveMemoryWarning();
    void builtInWillMoveToParentViewController(ViewController* parent);
    void builtInDidMoveToParentViewController();
    friend class TransitionContext;
    friend class RotationDriver;
    friend class Window;
    void forwardAppearance(bool begin, bool appearing, bool animated);
    void runPresentation(
        const std::shared_ptr<ViewController>& presented, bool animated, std::function<void()> completion);
    void runDismissal(bool animated, std::function<void()> completion);
    void runPopoverPresentation(
        const std::shared_ptr<ViewController>& presented, bool animated, std::function<void()> completion);
    friend class PopoverPresentationController;
    std::shared_ptr<ViewController> self() { return std::static_pointer_cast<ViewController>(shared_from_this()); }

    String m_nibName;
    String m_title;
    std::shared_ptr<View> m_view;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    std::weak_ptr<ViewControllerTransitioningDelegate> m_transitioningDelegate;
    std::shared_ptr<AnimatedTransitioning> m_dismissalAnimator;
    std::shared_ptr<View> m_presentationContainer;
    std::weak_ptr<View> m_presentingViewHome;
    ModalPresentationStyle m_modalPresentationStyle { ModalPresentationStyle::FullScreen };
    // The style this controller is shown in while presented, after a popover's adaptation.
    ModalPresentationStyle m_shownStyle { ModalPresentationStyle::FullScreen };
    mutable std::shared_ptr<PopoverPresentationController> m_popoverPresentation;
    Size m_preferredContentSize;
    InterfaceOrientation m_interfaceOrientation { InterfaceOrientation::Portrait };
    std::optional<TraitCollection> m_traitCollection;
    // 0 none, 1 appearing, 2 disappearing: the begin that waits for its end.
    int m_appearanceTransition { 0 };
    bool m_appearanceAnimated { false };
    bool m_beingPresented { false };
    bool m_beingDismissed { false };
    bool m_movingToParent { false };
    bool m_movingFromParent { false };
    bool m_editing { false };
    bool m_automaticallyAdjustsScrollViewInsets { true };
    TabBarItem m_tabBarItem;
    bool m_observesMemoryWarnings { false };
    double m_topLayoutGuide { 0 };
    double m_bottomLayoutGuide { 0 };
};

// A navigation stack under a navigation bar: the top controller's view fills the navigation controller's below
// the bar, or all of it while the bar is hidden. As far as containment and the bar need it.
class NavigationController : public ViewController {
public:
    // How long hiding or showing the bar takes when animated.
    static constexpr double hideShowBarDuration = 0.2;

    static std::shared_ptr<NavigationController> create(const std::shared_ptr<ViewController>& root);
    NavigationController() = default;

    // Made on first use, at the top of the view, as wide as it.
    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    // A hidden bar slides up out of the view and is then hidden; a shown one slides back in. The top controller's
    // view follows. The same value changes nothing.
    void setNavigationBarHidden(bool hidden, bool animated);

    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return childViewControllers(); }
    std::shared_ptr<ViewController> topViewController() const;
    void pushViewController(const std::shared_ptr<ViewController>&, bool animated);
    // Null when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);

    String className() const override { return "NavigationController"; }

private:
    // Where the top controller's view goes.
    Rect contentFrame();
    Rect navigationBarFrame(bool hidden);
    void installNavigationBar();

    std::shared_ptr<NavigationBar> m_navigationBar;
    bool m_navigationBarHidden { false };
};

// Tabs of controllers, one shown at a time. As far as containment needs it.
class TabBarController : public ViewController {
public:
    static std::shared_ptr<TabBarController> create() { return std::make_shared<TabBarController>(); }

    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return childViewControllers(); }
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>&);
    size_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(size_t);
    std::shared_ptr<ViewController> selectedViewController() const;

    String className() const override { return "TabBarController"; }

private:
    size_t m_selectedIndex { 0 };
};

// Registers "ViewController" (with the built-in entries of its dynamic operations), "NavigationController" and
// "TabBarController". The module's load hook calls it, before anything installs into the table.
void registerViewControllerClasses(ClassRegistry&);

// Whether the platform release forwards appearance and rotation calls to child controllers itself (5.0 on).
bool platformForwardsToChildViewControllers();

namespace testing {

    // Rotates the interface: sets the status-bar orientation and swaps the screen bounds between portrait and
    // landscape, then sends the window's root controller (and the controllers it forwards to) should-rotate,
    // will-rotate, the will-animate call inside an animation context of `duration` around the layout pass, the
    // size transition, and did-rotate. Nothing happens when the root controller refuses the orientation.
    bool rotate(Window&, InterfaceOrientation, double duration = 0.4);
    size_t attemptRotationCount();

} // namespace testing

} // namespace pf
