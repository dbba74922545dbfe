#include "platform/av/MediaButton.h"

#include <algorithm>
#include <cmath>

namespace pf {

Rect MediaButton::touchRect()
{
    Rect area = bounds().standardized();
    double side = std::min(area.size.width, area.size.height);
    double grow = std::isfinite(m_charge) ? m_charge * side : 0;
    // Shrinking stops at the centre.
    grow = std::max(grow, -side / 2);
    return area.insetBy(-grow, -grow);
}

bool MediaButton::pointInside(Point point)
{
    return touchRect().contains(point);
}

} // namespace pf
