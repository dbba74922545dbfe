/*
 * Finds a view's mini bar handler by a run-time cast, so pf::View itself needs none.
 */
#include "framework/Views/View+GVToolbar.h"

namespace View_GVToolbar {

void GVToolbarUpdateForMiniBarState(pf::View& view, bool mini)
{
    if (auto* handling = dynamic_cast<GVToolbarMiniBarStateHandling*>(&view))
        handling->GVToolbarUpdateForMiniBarState(mini);
}

} // namespace View_GVToolbar
