/*
 * Tests touches against inset bounds; insets of -10 accept points 5 outside.
 */
#include "framework/Views/GVTouchInsetsButton.h"

bool GVTouchInsetsButton::pointInside(pf::Point point)
{
    return pf::insetRect(bounds(), m_touchInsets).contains(point);
}
