/*
 * Drives both views' alphas in opposite directions through prepare, perform and cleanup; an absent
 * view is skipped.
 */
#include "framework/Transitions/GVCrossfadeTransition.h"

void GVCrossfadeTransition::prepareTransition()
{
    GVViewControllerTransition::prepareTransition();
    if (auto to = toView())
        to->setAlpha(0);
}

void GVCrossfadeTransition::performTransition()
{
    if (auto to = toView())
        to->setAlpha(1);
    if (auto from = fromView())
        from->setAlpha(0);
}

void GVCrossfadeTransition::cleanupTransition()
{
    // Performing left this view at 0, invisible if shown again.
    if (auto from = fromView())
        from->setAlpha(1);
    GVViewControllerTransition::cleanupTransition();
}
