#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Touch.h"

namespace pf {

enum class EventType : int64_t { Touches = 0 };

// One step of the fingers: every touch that is on the screen at that instant, each in its own phase.
class Event : public Object {
public:
    static std::shared_ptr<Event> create(TouchSet touches, double timestamp);

    EventType type() const { return EventType::Touches; }
    double timestamp() const { return m_timestamp; }
    const TouchSet& allTouches() const { return m_touches; }
    // The touches the view keeps (its own, not its subviews').
    TouchSet touchesForView(const View*) const;
    TouchSet touchesForWindow(const Window*) const;

private:
    TouchSet m_touches;
    double m_timestamp { 0 };
};

} // namespace pf
