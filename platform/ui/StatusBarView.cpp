#include "platform/ui/StatusBarView.h"

#include "platform/dispatch/Clock.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextDrawing.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pf {

StatusBarView::StatusBarView(const Rect& frame)
    : View(frame)
{
    setOpaque(false);
}

double StatusBarView::currentHeight()
{
    return std::max(0.0, Application::sharedApplication()->statusBarFrame().height());
}

void StatusBarView::requestStyle(int64_t style, bool)
{
    if (style == m_style)
        return;
    m_style = style;
    setNeedsDisplay();
}

void StatusBarView::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    // Wall time of day, UTC, so a virtual clock draws the same bar every run.
    double seconds = std::fmod(std::floor(Clock::now()), 86400);
    if (seconds < 0)
        seconds += 86400;
    int minutes = static_cast<int>(seconds / 60);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    Font font = Font::boldSystemFont(12);
    Size size = TextDrawing::sizeWithFont(text, font);
    Rect area = bounds();
    TextDrawing::drawInRect(*context, text, Rect(area.minX(), area.midY() - size.height / 2, area.width(), size.height),
        font, m_style == 1 ? Color::white() : Color::black(), TextDrawing::Alignment::Center);
}

} // namespace pf
