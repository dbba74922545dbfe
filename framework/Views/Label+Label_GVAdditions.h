#pragma once

#include "platform/ui/Label.h"

namespace Label_Label_GVAdditions {

// Width given, height 0, word wrapping over as many lines as it takes, then sized to fit.
void sizeToFitWidth(pf::Label&, double width);

} // namespace Label_Label_GVAdditions
