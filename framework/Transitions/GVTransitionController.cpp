/*
 * Hands the platform its slide animators and turns their start and end into handler calls.
 * Presenting makes and keeps a new animator, and dismissing switches that same one to
 * disappearing. Its appearing flag, read at each callback, picks the open or the close handler.
 */
#include "framework/Transitions/GVTransitionController.h"

void GVTransitionController::setDuration(double duration)
{
    m_duration = duration;
    if (m_animator)
        m_animator->setDuration(duration);
}

std::shared_ptr<pf::AnimatedTransitioning> GVTransitionController::animationControllerForPresentedController(
    pf::ViewController&, pf::ViewController&, pf::ViewController&)
{
    m_animator = newTransitionAnimator();
    if (m_animator)
        m_animator->setAppearing(true);
    return m_animator;
}

std::shared_ptr<pf::AnimatedTransitioning> GVTransitionController::animationControllerForDismissedController(
    pf::ViewController&)
{
    if (!m_animator)
        return nullptr;
    m_animator->setAppearing(false);
    return m_animator;
}

std::shared_ptr<GVTransitionAnimator> GVTransitionController::newTransitionAnimator()
{
    auto animatorClass = classforTransitionAnimator();
    auto animator = animatorClass ? animatorClass() : nullptr;
    if (!animator)
        return nullptr;
    // shared_from_this needs this controller to be owned by a shared_ptr, as create() arranges.
    // The animator holds it weakly, so the two do not keep each other alive.
    animator->setDelegate(std::static_pointer_cast<GVTransitionController>(shared_from_this()));
    // A duration of 0, the initial value, makes the animator use its default.
    animator->setDuration(m_duration);
    return animator;
}

GVTransitionController::AnimatorClass GVTransitionController::classforTransitionAnimator() const
{
    return [] { return std::make_shared<GVTransitionAnimator>(); };
}

void GVTransitionController::transitionAnimationWillStart(GVTransitionAnimator& animator)
{
    const Handler& handler = animator.appearing() ? m_willOpenHandler : m_willCloseHandler;
    if (handler)
        handler();
}

void GVTransitionController::transitionAnimationEnded(GVTransitionAnimator& animator)
{
    const Handler& handler = animator.appearing() ? m_didOpenHandler : m_didCloseHandler;
    if (handler)
        handler();
}
