#pragma once

#include "platform/foundation/String.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

#include <map>
#include <memory>

namespace pf {

class KeyInput;
class Window;

namespace testing {

    // Scripted fingers on one window, for tests. Points are in the window's coordinates; fingers are numbered by
    // the caller. Each call that changes a finger lays the window out (as the screen refresh before an event would)
    // and sends one event holding every finger that is down (the others stationary) through
    // Application::sendEvent, stamped with the clock's monotonic time, and then runs the main queue until it is
    // idle, as the end of a run-loop turn would. Time passes only where a gesture says so: tap holds the finger for
    // tapDuration, drag spreads its steps over the seconds given. The virtual clock must be on.
    class TouchDriver {
    public:
        static constexpr double tapDuration = 0.1;

        explicit TouchDriver(std::shared_ptr<Window>);
        ~TouchDriver();
        TouchDriver(const TouchDriver&) = delete;
        TouchDriver& operator=(const TouchDriver&) = delete;

        // Down on a finger that is already down lifts it first.
        void down(int finger, Point);
        // Nothing for a finger that is not down; likewise up and cancel.
        void move(int finger, Point);
        void up(int finger);
        // The system taking the touch away (a call coming in, say).
        void cancel(int finger);

        // Down, tapDuration of the clock, up. Taps at one place within 0.35 s count up the tap count.
        void tap(Point, int finger = 0);
        // Down at `from`, then `steps` moves evenly towards `to`, seconds / steps apart on the clock, and up at `to`
        // at the last instant. With no steps the finger goes down and up at `from` and `to` at once.
        void drag(Point from, Point to, int steps, double seconds, int finger = 0);
        // The same drag, except that the finger does not lift at `to`: it goes on for releaseStep at
        // releaseVelocity (points per second, window space) and lifts there, so that what reads the last step of
        // the touch sees that speed. A zero velocity rests the finger at `to` for releaseStep before it lifts.
        static constexpr double releaseStep = 1.0 / 60;
        void dragWithReleaseVelocity(
            Point from, Point to, int steps, double seconds, Point releaseVelocity, int finger = 0);

        // The keyboard: each character (a surrogate pair whole) goes to the window's first responder as one
        // insertText, and each delete as one deleteBackward, with the main queue run until idle after each key.
        // Nothing happens while the first responder takes no text. Answers whether a responder took the keys.
        bool typeText(const String&);
        bool deleteBackward(int times = 1);

        // The finger's touch while it is down, else null.
        std::shared_ptr<Touch> touch(int finger) const;

    private:
        KeyInput* keyInput() const;
        void send(int finger, TouchPhase, Point);
        // Down at `from` and the moves of a drag, without the lift.
        void stroke(Point from, Point to, int steps, double seconds, int finger);

        std::shared_ptr<Window> m_window;
        std::map<int, std::shared_ptr<Touch>> m_touches;
        Point m_lastTapPoint;
        double m_lastTapTime { -1 };
        uint64_t m_tapCount { 0 };
    };

} // namespace testing

} // namespace pf
