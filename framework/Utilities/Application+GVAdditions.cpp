/*
 * Gives the status bar's thickness without asking for the orientation: frames of 320 by 20 and 20
 * by 320 both give 20.
 */
#include "framework/Utilities/Application+GVAdditions.h"

#include <algorithm>

namespace Application_GVAdditions {

double statusBarHeight(const pf::Application& application)
{
    pf::Rect frame = application.statusBarFrame();
    if (frame == pf::Rect())
        return 20.0;
    return std::min(frame.size.width, frame.size.height);
}

} // namespace Application_GVAdditions
