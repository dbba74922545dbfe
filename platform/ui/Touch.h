#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf {

class View;
class Window;

enum class TouchPhase : int64_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// One finger on the screen, the same object from touch-down to its end or cancellation. Its location is kept in
// the window's coordinates; `view` is the view the hit test chose at touch-down, which keeps the touch wherever the
// finger goes. The event source (pf::testing::TouchDriver) makes touches and moves them; views only read them.
// Main thread only.
class Touch : public Object {
public:
    static std::shared_ptr<Touch> create(const std::shared_ptr<Window>&, Point locationInWindow, double timestamp);

    TouchPhase phase() const { return m_phase; }
    double timestamp() const { return m_timestamp; }
    uint64_t tapCount() const { return m_tapCount; }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    // Null until the touch has been delivered, and after its view left the window.
    std::shared_ptr<View> view() const { return m_view.lock(); }

    // In the view's bounds space; null: the window's.
    Point locationInView(View*) const;
    Point previousLocationInView(View*) const;

    // The event source's side.
    void update(TouchPhase, Point locationInWindow, double timestamp);
    void setTapCount(uint64_t count) { m_tapCount = count; }
    void setView(const std::shared_ptr<View>& view) { m_view = view; }

private:
    Point inView(Point windowPoint, View*) const;

    std::weak_ptr<Window> m_window;
    std::weak_ptr<View> m_view;
    TouchPhase m_phase { TouchPhase::Began };
    Point m_location;
    Point m_previousLocation;
    double m_timestamp { 0 };
    uint64_t m_tapCount { 1 };
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

} // namespace pf
