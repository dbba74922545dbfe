#pragma once

#include "platform/ui/Application.h"

namespace Application_GVAdditions {

// The status bar's thickness in either orientation: the smaller side of its frame, 20 while none is shown.
double statusBarHeight(const pf::Application&);

} // namespace Application_GVAdditions
