/*
 * Runs the slide as one view animation in the container the context supplies. A presented view
 * moves up into its place; a dismissed one moves down and uncovers the view put beneath it. The
 * delegate hears of the start just before the animation is issued, and the animation's completion
 * block completes the context.
 */
#include "framework/Transitions/GVTransitionAnimator.h"

double GVTransitionAnimator::transitionDuration(pf::TransitionContext&)
{
    return m_duration == 0 ? defaultDuration : m_duration;
}

void GVTransitionAnimator::animateTransition(pf::TransitionContext& context)
{
    // The completion block outlives this call, so it holds its own reference to the context.
    auto keep = std::static_pointer_cast<pf::TransitionContext>(context.shared_from_this());
    auto to = context.toViewController();
    auto from = context.fromViewController();
    auto container = context.containerView();
    double duration = context.isAnimated() ? transitionDuration(context) : 0;
    auto toView = to->view();
    auto fromView = from->view();
    if (m_appearing && context.presentationStyle() == pf::ModalPresentationStyle::Custom)
        toView->setFrame(fromView->frame());
    else
        toView->setFrame(context.finalFrameForViewController(*to));

    if (m_appearing) {
        // The frame set above gives the distance: a view 480 high starts shifted by (0, 480) and
        // is animated back to its resting transform.
        pf::AffineTransform resting = toView->transform();
        toView->setTransform(
            resting.concatenating(pf::AffineTransform::makeTranslation(0, toView->frame().size.height)));
        container->addSubview(toView);
        willStartAnimation();
        pf::View::animate(
            duration, 0, 0, [&] { toView->setTransform(resting); }, [keep](bool) { keep->completeTransition(true); });
        return;
    }
    container->insertSubviewBelow(toView, fromView.get());
    pf::AffineTransform resting = fromView->transform();
    auto shift = pf::AffineTransform::makeTranslation(0, fromView->frame().size.height);
    willStartAnimation();
    pf::View::animate(
        duration, 0, 0, [&] { fromView->setTransform(resting.concatenating(shift)); },
        [keep, fromView, resting](bool) {
            // Taking the shift off again leaves the view with the transform it had before the
            // dismissal.
            fromView->setTransform(resting);
            keep->completeTransition(true);
        });
}

void GVTransitionAnimator::willStartAnimation()
{
    if (auto delegate = m_delegate.lock())
        delegate->transitionAnimationWillStart(*this);
}

void GVTransitionAnimator::animationEnded(bool)
{
    if (auto delegate = m_delegate.lock())
        delegate->transitionAnimationEnded(*this);
}
