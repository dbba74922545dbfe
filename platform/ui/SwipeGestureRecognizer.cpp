#include "platform/ui/SwipeGestureRecognizer.h"

#include "platform/dispatch/Queue.h"
#include "platform/ui/Event.h"

#include <cmath>

namespace pf {

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event)
{
    if (numberOfTouches() > m_touchesRequired) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // Fingers that join before the first moves start the swipe again from their common centre.
    m_start = locationInView(nullptr);
    if (m_started)
        return;
    m_started = true;
    m_startTime = event.timestamp();
    uint64_t generation = ++m_generation;
    std::weak_ptr<SwipeGestureRecognizer> weakThis
        = std::static_pointer_cast<SwipeGestureRecognizer>(shared_from_this());
    dispatch::Queue::main()->after(maximumDuration, [weakThis, generation] {
        auto self = weakThis.lock();
        if (self && self->m_generation == generation && self->state() == GestureRecognizerState::Possible)
            self->setState(GestureRecognizerState::Failed);
    });
}

void SwipeGestureRecognizer::evaluate(double timestamp)
{
    if (timestamp - m_startTime > maximumDuration + 1e-9) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    Point now = locationInView(nullptr);
    double dx = now.x - m_start.x, dy = now.y - m_start.y;
    struct Way {
        uint64_t bit;
        double along, across;
    } ways[] = {
        { SwipeGestureRecognizerDirectionRight, dx, dy },
        { SwipeGestureRecognizerDirectionLeft, -dx, dy },
        { SwipeGestureRecognizerDirectionUp, -dy, dx },
        { SwipeGestureRecognizerDirectionDown, dy, dx },
    };
    bool stillPossible = false;
    for (const auto& way : ways) {
        if (!(m_direction & way.bit) || std::fabs(way.across) >= maximumDrift)
            continue;
        if (way.along >= minimumDistance && numberOfTouches() == m_touchesRequired) {
            setState(GestureRecognizerState::Recognized);
            return;
        }
        stillPossible = true;
    }
    if (!stillPossible)
        setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    evaluate(event.timestamp());
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event& event)
{
    // The lift's own location may complete the swipe.
    evaluate(event.timestamp());
    if (state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::reset()
{
    ++m_generation;
    m_started = false;
}

} // namespace pf
