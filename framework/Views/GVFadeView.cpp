/*
 * Turns a background colour into two gradient stops, and a direction into start and end points, on
 * the layer inherited from GVGradientView.
 */
#include "framework/Views/GVFadeView.h"

GVFadeView::GVFadeView(const pf::Rect& frame)
    : GVGradientView(frame)
{
    setUserInteractionEnabled(false);
}

void GVFadeView::setBackgroundColor(std::optional<pf::Color> color)
{
    if (!color) {
        gradientLayer().setColors({});
        return;
    }
    gradientLayer().setColors({ *color, color->withAlpha(0) });
}

void GVFadeView::setDirection(int32_t direction)
{
    struct Points {
        pf::Point start;
        pf::Point end;
    };
    // Rows are indexed by GVFadeDirection's values, so their order matters; the start point is the
    // opaque end.
    static constexpr Points table[] = {
        { { 0, 0 }, { 0, 1 } },
        { { 0, 1 }, { 0, 0 } },
        { { 0, 0 }, { 1, 0 } },
        { { 1, 0 }, { 0, 0 } },
    };
    if (direction < 0 || direction > 3)
        return;
    gradientLayer().setStartPoint(table[direction].start);
    gradientLayer().setEndPoint(table[direction].end);
}
