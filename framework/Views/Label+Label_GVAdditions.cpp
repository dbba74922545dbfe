/*
 * Fits a label's height to its text at a fixed width.
 */
#include "framework/Views/Label+Label_GVAdditions.h"

namespace Label_Label_GVAdditions {

void sizeToFitWidth(pf::Label& label, double width)
{
    pf::Rect frame = label.frame();
    // The width must be in place before sizeToFit measures the text.
    label.setFrame(pf::Rect(frame.origin.x, frame.origin.y, width, 0));
    label.setLineBreakMode(pf::Label::LineBreak::WordWrap);
    label.setNumberOfLines(0);
    label.sizeToFit();
}

} // namespace Label_Label_GVAdditions
