/*
 * Raises only the incoming view's alpha from 0 to 1, with its layer rasterised from prepare until
 * cleanup.
 */
#include "framework/Transitions/GVFadeInTransition.h"

#include "platform/ui/Screen.h"

void GVFadeInTransition::prepareTransition()
{
    GVViewControllerTransition::prepareTransition();
    if (auto to = toView()) {
        to->setAlpha(0);
        to->layer().setShouldRasterize(true);
        // A bitmap made at scale 1 would look blurred on a screen of scale 2.
        to->layer().setRasterizationScale(pf::Screen::mainScreen()->scale());
    }
}

void GVFadeInTransition::performTransition()
{
    if (auto to = toView())
        to->setAlpha(1);
}

void GVFadeInTransition::cleanupTransition()
{
    if (auto from = fromView())
        from->setAlpha(1);
    if (auto to = toView())
        to->layer().setShouldRasterize(false);
    GVViewControllerTransition::cleanupTransition();
}
