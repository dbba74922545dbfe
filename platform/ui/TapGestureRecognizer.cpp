/*
 * Turns touch callbacks into counts of fingers and taps, and moves the state from Possible to
 * Recognized or Failed. Beginning touches fill the counts, ending touches check and lower them,
 * and a delayed block on the main queue fails a sequence left waiting.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/dispatch/Queue.h"

#include <cmath>

namespace pf {

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    // Outdates a pending wait: a block that captured generation 1 finds 2 here and leaves the
    // state alone.
    ++m_generation;
    for (const auto& touch : touches)
        m_starts[touch.get()] = touch->locationInView(nullptr);
    m_down += touches.size();
    m_mostDown = std::max(m_mostDown, m_down);
    if (m_down > m_touchesRequired)
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    for (const auto& touch : touches) {
        auto start = m_starts.find(touch.get());
        if (start == m_starts.end())
            continue;
        Point now = touch->locationInView(nullptr);
        if (std::hypot(now.x - start->second.x, now.y - start->second.y) > allowableMovement) {
            setState(GestureRecognizerState::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Checks the lifting position while the start points still exist, so a finger that strayed
    // only at the end fails too.
    touchesMoved(touches, event);
    if (state() != GestureRecognizerState::Possible)
        return;
    for (const auto& touch : touches)
        m_starts.erase(touch.get());
    // Clamped, since the unsigned count would otherwise wrap below zero.
    m_down -= std::min<uint64_t>(m_down, touches.size());
    if (m_down > 0)
        return;
    if (m_mostDown != m_touchesRequired) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // The peak belongs to one tap, whereas m_taps carries over to the next.
    m_mostDown = 0;
    if (++m_taps >= m_tapsRequired) {
        setState(GestureRecognizerState::Recognized);
        return;
    }
    uint64_t generation = m_generation;
    // Weak, so that the wait does not keep the recognizer alive.
    std::weak_ptr<TapGestureRecognizer> weakThis = std::static_pointer_cast<TapGestureRecognizer>(shared_from_this());
    dispatch::Queue::main()->after(maximumTapInterval, [weakThis, generation] {
        auto self = weakThis.lock();
        if (self && self->m_generation == generation && self->state() == GestureRecognizerState::Possible)
            self->setState(GestureRecognizerState::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::reset()
{
    ++m_generation;
    m_taps = 0;
    m_down = 0;
    m_mostDown = 0;
    m_starts.clear();
}

} // namespace pf
