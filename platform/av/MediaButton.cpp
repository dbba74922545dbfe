/*
 * Works out where a button takes touches: pointInside tests against the rectangle that touchRect
 * derives afresh from the bounds on each call.
 */
#include "platform/av/MediaButton.h"

#include <algorithm>
#include <cmath>

namespace pf {

Rect MediaButton::touchRect()
{
    Rect area = bounds().standardized();
    double side = std::min(area.size.width, area.size.height);
    // Bounds of 40 by 20 with a charge of 0.5 grow by 10 on each side, to 60 by 40. A charge that
    // is not finite counts as 0.
    double grow = std::isfinite(m_charge) ? m_charge * side : 0;
    // Shrinking stops at the centre.
    grow = std::max(grow, -side / 2);
    area = area.insetBy(-grow, -grow);
    const EdgeInsets& insets = m_hitRectInsets;
    return Rect(area.origin.x + insets.left, area.origin.y + insets.top, area.size.width - insets.left - insets.right,
        area.size.height - insets.top - insets.bottom);
}

bool MediaButton::pointInside(Point point)
{
    return touchRect().contains(point);
}

} // namespace pf
