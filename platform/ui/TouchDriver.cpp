/*
 * Turns scripted finger calls into touch events. The gestures are built from down, move and up,
 * which end in send; send updates the touch table, lays out the window, delivers one event and
 * drains the main queue. The tap count carries over between gestures through the place and time of
 * the last lift. Typing bypasses touches and talks to the first responder directly.
 */
#include "platform/ui/TouchDriver.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace pf::testing {

TouchDriver::TouchDriver(std::shared_ptr<Window> window)
    : m_window(std::move(window))
{
}

TouchDriver::~TouchDriver() = default;

void TouchDriver::send(int finger, TouchPhase phase, Point location)
{
    double now = Clock::monotonic();
    auto found = m_touches.find(finger);
    std::shared_ptr<Touch> changing;
    if (phase == TouchPhase::Began) {
        changing = Touch::create(m_window, location, now);
        // The gap runs from the last lift to this touch-down, and a negative time means no lift
        // yet. After a lift at 1.0 s, a down at 1.3 s 10 points away counts 2; one at 1.4 s starts
        // again at 1.
        bool repeat = m_lastTapTime >= 0 && now - m_lastTapTime <= 0.35
            && std::hypot(location.x - m_lastTapPoint.x, location.y - m_lastTapPoint.y) <= 20;
        m_tapCount = repeat ? m_tapCount + 1 : 1;
        changing->setTapCount(m_tapCount);
        m_touches[finger] = changing;
    } else {
        if (found == m_touches.end())
            return;
        changing = found->second;
        changing->update(phase, location, now);
    }
    TouchSet touches;
    for (auto& [number, touch] : m_touches) {
        // Updating a resting finger with its own location makes its previous point equal the
        // current one, so it shows no movement.
        if (touch != changing)
            touch->update(TouchPhase::Stationary, touch->locationInView(nullptr), now);
        touches.push_back(touch);
    }
    // The finger leaves the table only after the list was filled, so the event still carries the
    // ending touch. A cancelled touch leaves the last tap's place and time as they were.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        m_touches.erase(finger);
        if (phase == TouchPhase::Ended) {
            m_lastTapPoint = location;
            m_lastTapTime = now;
        }
    }
    // The screen refresh before the event lays out what the last one moved (a scroll, say).
    m_window->layoutIfNeeded();
    Application::sharedApplication()->sendEvent(*Event::create(std::move(touches), now));
    runMainUntilIdle();
}

void TouchDriver::down(int finger, Point location)
{
    if (m_touches.count(finger))
        up(finger);
    send(finger, TouchPhase::Began, location);
}

void TouchDriver::move(int finger, Point location)
{
    send(finger, TouchPhase::Moved, location);
}

void TouchDriver::up(int finger)
{
    auto found = m_touches.find(finger);
    if (found != m_touches.end())
        send(finger, TouchPhase::Ended, found->second->locationInView(nullptr));
}

void TouchDriver::cancel(int finger)
{
    auto found = m_touches.find(finger);
    if (found != m_touches.end())
        send(finger, TouchPhase::Cancelled, found->second->locationInView(nullptr));
}

void TouchDriver::tap(Point location, int finger)
{
    down(finger, location);
    Clock::advance(tapDuration);
    up(finger);
}

void TouchDriver::stroke(Point from, Point to, int steps, double seconds, int finger)
{
    down(finger, from);
    for (int step = 1; step <= steps; ++step) {
        // With 4 steps over 0.2 s from x 0 to 100, each move comes 0.05 s and 25 points after the
        // one before. Zero steps skip the loop, so nothing is divided by zero.
        Clock::advance(seconds / steps);
        double t = double(step) / steps;
        move(finger, Point { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
    }
    if (steps <= 0)
        move(finger, to);
}

void TouchDriver::drag(Point from, Point to, int steps, double seconds, int finger)
{
    stroke(from, to, steps, seconds, finger);
    up(finger);
}

void TouchDriver::dragWithReleaseVelocity(
    Point from, Point to, int steps, double seconds, Point releaseVelocity, int finger)
{
    stroke(from, to, steps, seconds, finger);
    Clock::advance(releaseStep);
    // At 600 points per second the finger travels 10 points in this last 1/60 s.
    move(finger, Point { to.x + releaseVelocity.x * releaseStep, to.y + releaseVelocity.y * releaseStep });
    up(finger);
}

std::shared_ptr<Touch> TouchDriver::touch(int finger) const
{
    auto found = m_touches.find(finger);
    return found == m_touches.end() ? nullptr : found->second;
}

KeyInput* TouchDriver::keyInput() const
{
    return dynamic_cast<KeyInput*>(m_window->firstResponder().get());
}

bool TouchDriver::typeText(const String& text)
{
    const std::u16string& units = text.characters();
    for (size_t i = 0; i < units.size();) {
        // Looked up anew for each character, because the insertion or the queued work may have
        // changed the first responder.
        KeyInput* input = keyInput();
        if (!input)
            return false;
        // A high surrogate followed by a low one is sent as two units; an unpaired surrogate goes
        // alone.
        size_t length = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
                && units[i + 1] <= 0xDFFF
            ? 2
            : 1;
        input->insertText(String(std::u16string_view(units).substr(i, length)));
        runMainUntilIdle();
        i += length;
    }
    return keyInput() != nullptr;
}

bool TouchDriver::deleteBackward(int times)
{
    for (int i = 0; i < times; ++i) {
        KeyInput* input = keyInput();
        if (!input)
            return false;
        input->deleteBackward();
        runMainUntilIdle();
    }
    return keyInput() != nullptr;
}

} // namespace pf::testing
