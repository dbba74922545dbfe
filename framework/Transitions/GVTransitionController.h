#pragma once

#include "framework/Transitions/GVTransitionAnimator.h"

#include <functional>
#include <memory>

// The transitioning delegate a presenting controller installs on the controller it presents: one fresh animator
// per presentation, the same one again for the dismissal, and four handlers around them.
class GVTransitionController : public pf::Object,
                               public pf::ViewControllerTransitioningDelegate,
                               public GVTransitionAnimatorDelegate {
public:
    using Handler = std::function<void()>;
    // What classforTransitionAnimator answers: the way to make an instance of the animator class.
    using AnimatorClass = std::function<std::shared_ptr<GVTransitionAnimator>()>;

    static std::shared_ptr<GVTransitionController> create() { return std::make_shared<GVTransitionController>(); }

    double duration() const { return m_duration; }
    // Also sets the stored animator's duration.
    void setDuration(double);
    const Handler& willOpenHandler() const { return m_willOpenHandler; }
    void setWillOpenHandler(Handler handler) { m_willOpenHandler = std::move(handler); }
    const Handler& didOpenHandler() const { return m_didOpenHandler; }
    void setDidOpenHandler(Handler handler) { m_didOpenHandler = std::move(handler); }
    const Handler& willCloseHandler() const { return m_willCloseHandler; }
    void setWillCloseHandler(Handler handler) { m_willCloseHandler = std::move(handler); }
    const Handler& didCloseHandler() const { return m_didCloseHandler; }
    void setDidCloseHandler(Handler handler) { m_didCloseHandler = std::move(handler); }
    // The animator of the last presentation.
    const std::shared_ptr<GVTransitionAnimator>& animator() const { return m_animator; }
    void setAnimator(std::shared_ptr<GVTransitionAnimator> animator) { m_animator = std::move(animator); }

    // A new appearing animator, kept as animator (none of the controllers is consulted).
    std::shared_ptr<pf::AnimatedTransitioning> animationControllerForPresentedController(
        pf::ViewController& presented, pf::ViewController& presenting, pf::ViewController& source) override;
    // The kept animator, now disappearing; null when no presentation made one, so the platform's slide runs.
    std::shared_ptr<pf::AnimatedTransitioning> animationControllerForDismissedController(pf::ViewController&) override;

    // An instance of classforTransitionAnimator's class with this controller as delegate and its duration.
    std::shared_ptr<GVTransitionAnimator> newTransitionAnimator();
    virtual AnimatorClass classforTransitionAnimator() const;

    void transitionAnimationWillStart(GVTransitionAnimator&) override;
    void transitionAnimationEnded(GVTransitionAnimator&) override;

    pf::String className() const override { return "GVTransitionController"; }

private:
    double m_duration { 0 };
    Handler m_willOpenHandler;
    Handler m_didOpenHandler;
    Handler m_willCloseHandler;
    Handler m_didCloseHandler;
    std::shared_ptr<GVTransitionAnimator> m_animator;
};
