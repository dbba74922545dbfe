/*
 * Moves the two views by frame changes made in two phases. prepareTransition runs before the base
 * opens its animation block, so the incoming view jumps to its offset at once; performTransition
 * runs inside the block, so its new frames and the fade are animated. cleanupTransition then
 * restores the outgoing view's opacity.
 */
#include "framework/Transitions/GVSlideTransition.h"

GVSlideTransition::GVSlideTransition()
    : GVViewControllerTransition(true)
{
    setDuration(0.3);
}

void GVSlideTransition::copyConfigurationTo(GVTransition& copy) const
{
    GVViewControllerTransition::copyConfigurationTo(copy);
    static_cast<GVSlideTransition&>(copy).m_type = m_type;
}

void GVSlideTransition::prepareTransition()
{
    GVViewControllerTransition::prepareTransition();
    auto to = toView();
    if (!to)
        return;
    // The sign mirrors the side in a reverse run: with type 0 and a width of 320, x starts at -320
    // forwards and at 320 in reverse.
    double e = isReverse() ? -1 : 1;
    pf::Rect frame = to->frame();
    double w = to->bounds().size.width, h = to->bounds().size.height;
    switch (m_type) {
    case 0:
        frame.origin.x = -e * w;
        break;
    case 1:
        frame.origin.x = e * w;
        break;
    case 2:
        frame.origin.y = -e * h;
        break;
    case 3:
        frame.origin.y = e * h;
        break;
    default:
        return;
    }
    to->setFrame(frame);
}

void GVSlideTransition::performTransition()
{
    auto from = fromView();
    auto to = toView();
    if (!from || !to)
        return;
    double e = isReverse() ? -1 : 1;
    double w = to->bounds().size.width, h = to->bounds().size.height;
    pf::Rect fromFrame = from->frame();
    // The incoming view takes the outgoing frame before that frame is shifted away below.
    to->setFrame(fromFrame);
    switch (m_type) {
    case 0:
        fromFrame.origin.x = e * w;
        break;
    case 1:
        fromFrame.origin.x = -e * w;
        break;
    case 2:
        fromFrame.origin.y = e * h;
        break;
    case 3:
        fromFrame.origin.y = -e * h;
        break;
    default:
        break;
    }
    from->setFrame(fromFrame);
    from->setAlpha(0);
}

void GVSlideTransition::cleanupTransition()
{
    GVViewControllerTransition::cleanupTransition();
    if (auto from = fromView())
        from->setAlpha(1);
}
