/*
 * Builds the set of touches for one step and picks out of it, in their stored order, those whose
 * view or window is the one asked about.
 */
#include "platform/ui/Event.h"

#include "platform/ui/Window.h"

#include <algorithm>
#include <iterator>

namespace pf {

std::shared_ptr<Event> Event::create(TouchSet touches, double timestamp)
{
    auto event = std::make_shared<Event>();
    event->m_touches = std::move(touches);
    event->m_timestamp = timestamp;
    return event;
}

namespace {

    template <typename Keeps> TouchSet touchesWhere(const TouchSet& touches, Keeps&& keeps)
    {
        TouchSet result;
        std::copy_if(touches.begin(), touches.end(), std::back_inserter(result), keeps);
        return result;
    }

} // namespace

TouchSet Event::touchesForView(const View* view) const
{
    // The match is exact, so touches on a subview are left out; a null argument picks the touches
    // that have no view.
    return touchesWhere(m_touches, [&](const auto& touch) { return touch->view().get() == view; });
}

TouchSet Event::touchesForWindow(const Window* window) const
{
    return touchesWhere(m_touches, [&](const auto& touch) { return touch->window().get() == window; });
}

} // namespace pf
