#pragma once

#include "platform/ui/View.h"

// Views that change their look in a mini bar adopt this and override the handler.
class GVToolbarMiniBarStateHandling {
public:
    virtual ~GVToolbarMiniBarStateHandling() = default;
    virtual void GVToolbarUpdateForMiniBarState(bool mini) { }
};

namespace View_GVToolbar {

// What a toolbar sends every subview when it switches between the normal and the mini state (YES for mini): the
// view's own handler when it adopts GVToolbarMiniBarStateHandling, else nothing.
void GVToolbarUpdateForMiniBarState(pf::View&, bool mini);

} // namespace View_GVToolbar
