#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

class GVStopWatch;
class GVTransition;

// What a running transition asks and tells the controller it runs in. Every operation is optional.
class GVTransitionParent {
public:
    virtual ~GVTransitionParent() = default;
    // NO leaves the transition begun and never run; missing means YES.
    virtual std::optional<bool> shouldPerformChildTransition(GVTransition&) { return std::nullopt; }
    virtual void childTransitionWillStart(GVTransition&) { }
    virtual void childTransitionDidStart(GVTransition&) { }
    virtual void childTransitionDidComplete(GVTransition&, bool finished) { }
};

class GVTransitionDelegate {
public:
    virtual ~GVTransitionDelegate() = default;
    virtual void transitionWillStart(GVTransition&) { }
    virtual void transitionDidStart(GVTransition&) { }
    virtual void transitionDidComplete(GVTransition&, bool finished) { }
    // Missing: the zero rectangle.
    virtual std::optional<pf::Rect> transitionRectInView(pf::View&, GVTransition&) { return std::nullopt; }
};

// An animated change of views inside a parent view controller. It starts after an optional delay, runs animated or
// not, wraps the subclass's changes in one view animation, counts the animations that run (view and layer animations
// alike) and ends exactly once when the last of them stops, telling the parent and then the delegate at will-start,
// did-start and did-complete. Subclasses supply prepareTransition, performTransition and cleanupTransition; blocks
// can drive a plain transition. Main thread only.
class GVTransition : public pf::Object, public pf::AnimationDelegate {
public:
    using SetupBlock = std::function<void(GVTransition&)>;
    using CompletionBlock = std::function<void(bool finished)>;
    using AnimationsBlock = std::function<void()>;

    GVTransition();
    ~GVTransition() override;

    static std::shared_ptr<GVTransition> transition();
    static std::shared_ptr<GVTransition> transitionWithAnimations(AnimationsBlock, CompletionBlock);
    // Below release 4.0 block-driven transitions are refused (InternalInconsistencyException).
    void initWithAnimations(AnimationsBlock, CompletionBlock);

    // A fresh transition of the same class with the configuration of this one; the user info is shared.
    std::shared_ptr<GVTransition> copy() const;

    // The class's name until set.
    pf::String identifier() const { return m_identifier.isNull() ? className() : m_identifier; }
    void setIdentifier(const pf::String& identifier) { m_identifier = identifier; }
    const std::shared_ptr<pf::ViewController>& parentViewController() const { return m_parentViewController; }
    void setParentViewController(std::shared_ptr<pf::ViewController> parent)
    {
        m_parentViewController = std::move(parent);
    }
    std::shared_ptr<GVTransitionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVTransitionDelegate>& delegate) { m_delegate = delegate; }
    // The stored duration times TRANSITION_DURATION_MULTIPLIER from the environment, when that reads as a finite
    // number other than 0.
    double duration() const;
    void setDuration(double duration) { m_duration = duration; }
    double delay() const { return m_delay; }
    void setDelay(double delay) { m_delay = delay; }
    // YES only when asked for, the duration is above 0 and the parent's view is loaded and in a window.
    bool isAnimated() const;
    void setAnimated(bool animated) { m_animated = animated; }
    bool useSnapshots() const { return m_useSnapshots; }
    void setUseSnapshots(bool use) { m_useSnapshots = use; }
    bool shouldAllowInterfaceRotation() const { return m_shouldAllowInterfaceRotation; }
    void setShouldAllowInterfaceRotation(bool allow) { m_shouldAllowInterfaceRotation = allow; }
    bool isReverse() const { return m_reverse; }
    virtual void setReverse(bool reverse) { m_reverse = reverse; }
    bool isStarted() const { return m_started; }
    bool animationsFinished() const { return m_animationsFinished; }
    // The clipping container prepareTransition makes, until the end.
    const std::shared_ptr<pf::View>& view() const { return m_view; }
    const SetupBlock& setup() const { return m_setup; }
    void setSetup(SetupBlock setup) { m_setup = std::move(setup); }
    const CompletionBlock& completion() const { return m_completion; }
    void setCompletion(CompletionBlock completion) { m_completion = std::move(completion); }
    const AnimationsBlock& animationsBlock() const { return m_animationsBlock; }
    void setAnimationsBlock(AnimationsBlock block) { m_animationsBlock = std::move(block); }

    std::shared_ptr<pf::View> parentView() const;
    pf::Rect transitionRect();
    bool shouldPerformTransition();

    // The life cycle.
    virtual void beginTransition();
    void beginAnimation();
    void performAnimatedTransition();
    virtual void performNonAnimatedTransition();
    void transitionDidStart();
    virtual void transitionDidEnd();

    // Hooks: the container view on top of the parent view, the changes (the base runs none), its removal.
    virtual void prepareTransition();
    virtual void performTransition();
    virtual void cleanupTransition();
    void prepareViewControllers();
    void cleanupViewControllers();

    void notifyTransitionWillStart();
    void notifyTransitionDidStart();
    void notifyTransitionDidEnd();

    // Counting: an identity per running animation; the transition ends when the last one stops.
    void animationStarted(const void* identity);
    void animationEnded(const void* identity, bool finished);
    void viewAnimationDidStart(const pf::String& animationID, void* context);
    void viewAnimationDidStop(const pf::String& animationID, bool finished, void* context);
    void animationDidStart(pf::Animation&) override;
    void animationDidStop(pf::Animation&, bool finished) override;

    // 0 none, 3 the parent controller; a controller nested in another answers that one's role.
    virtual int64_t roleForViewController(const std::shared_ptr<pf::ViewController>&);

    void setUserInfoObject(const pf::Value& object, const pf::String& key);
    // Null unless it exists or create is YES.
    std::shared_ptr<pf::Dictionary> mutableUserInfoCreateIfNeeded(bool create);
    // A copy, or none.
    std::optional<pf::Dictionary> userInfo() const;

    // An optional process-wide stopwatch for timing transitions; none unless a host sets one.
    static std::shared_ptr<GVStopWatch>& stopWatch();

    pf::String className() const override { return "GVTransition"; }

protected:
    // A new, default instance of the receiver's class, for copy().
    virtual std::shared_ptr<GVTransition> makeInstance() const;
    // Copies what copy() carries over; subclasses add their fields.
    virtual void copyConfigurationTo(GVTransition&) const;

private:
    std::shared_ptr<GVTransition> self() { return std::static_pointer_cast<GVTransition>(shared_from_this()); }

    pf::String m_identifier;
    std::shared_ptr<pf::ViewController> m_parentViewController;
    std::weak_ptr<GVTransitionDelegate> m_delegate;
    double m_duration { 0.3 };
    double m_delay { 0 };
    bool m_animated { true };
    bool m_useSnapshots { false };
    bool m_shouldAllowInterfaceRotation { false };
    bool m_reverse { false };
    bool m_started { false };
    bool m_animationsFinished { true };
    // Set when the base performTransition ran in an animated run: the view animation's stop then ends the run.
    bool m_drivenByViewAnimation { false };
    bool m_ended { false };
    std::shared_ptr<pf::View> m_view;
    std::shared_ptr<pf::Dictionary> m_mutableUserInfo;
    std::unordered_set<const void*> m_animations;
    SetupBlock m_setup;
    CompletionBlock m_completion;
    AnimationsBlock m_animationsBlock;
};
