/*
 * Keeps a touch's current and previous points in window coordinates and converts them only when a
 * view asks, so the answer follows the view's geometry at that moment.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/Window.h"

namespace pf {

std::shared_ptr<Touch> Touch::create(const std::shared_ptr<Window>& window, Point location, double timestamp)
{
    auto touch = std::make_shared<Touch>();
    touch->m_window = window;
    touch->m_location = location;
    touch->m_previousLocation = location;
    touch->m_timestamp = timestamp;
    return touch;
}

void Touch::update(TouchPhase phase, Point location, double timestamp)
{
    m_phase = phase;
    // Must run before m_location is overwritten; updating twice at one point makes both locations
    // equal.
    m_previousLocation = m_location;
    m_location = location;
    m_timestamp = timestamp;
}

Point Touch::inView(Point windowPoint, View* view) const
{
    auto window = m_window.lock();
    if (!view || !window || view == window.get())
        return windowPoint;
    return view->convertPointFromView(windowPoint, window.get());
}

Point Touch::locationInView(View* view) const
{
    return inView(m_location, view);
}

Point Touch::previousLocationInView(View* view) const
{
    return inView(m_previousLocation, view);
}

} // namespace pf
