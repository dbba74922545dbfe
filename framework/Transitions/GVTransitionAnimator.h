#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/ViewController.h"

#include <memory>

class GVTransitionAnimator;

// Told when an animator's slide starts and when the platform reports the transition over.
class GVTransitionAnimatorDelegate {
public:
    virtual ~GVTransitionAnimatorDelegate() = default;
    virtual void transitionAnimationWillStart(GVTransitionAnimator&) = 0;
    virtual void transitionAnimationEnded(GVTransitionAnimator&) = 0;
};

// Slides a presented view up from one own height below its place, and down out of sight on dismissal. The
// delegate (its transition controller) is not retained.
class GVTransitionAnimator : public pf::Object, public pf::AnimatedTransitioning {
public:
    static constexpr double defaultDuration = 0.4;

    bool appearing() const { return m_appearing; }
    void setAppearing(bool appearing) { m_appearing = appearing; }
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    std::shared_ptr<GVTransitionAnimatorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GVTransitionAnimatorDelegate> delegate) { m_delegate = std::move(delegate); }

    // The duration, or 0.4 s while it is 0.
    double transitionDuration(pf::TransitionContext&) override;
    void animateTransition(pf::TransitionContext&) override;
    void willStartAnimation();
    // The completed flag is not read.
    void animationEnded(bool completed) override;

    pf::String className() const override { return "GVTransitionAnimator"; }

private:
    bool m_appearing { false };
    double m_duration { 0 };
    std::weak_ptr<GVTransitionAnimatorDelegate> m_delegate;
};
