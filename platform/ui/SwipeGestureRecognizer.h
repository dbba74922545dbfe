#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <cstdint>

namespace pf {

enum SwipeGestureRecognizerDirection : uint64_t {
    SwipeGestureRecognizerDirectionRight = 1 << 0,
    SwipeGestureRecognizerDirectionLeft = 1 << 1,
    SwipeGestureRecognizerDirectionUp = 1 << 2,
    SwipeGestureRecognizerDirectionDown = 1 << 3,
};

// A discrete gesture: the required number of fingers move together at least minimumDistance in one of the
// permitted directions, straying less than maximumDrift across it, within maximumDuration of going down. It is
// recognised as soon as that holds; it fails when the time runs out, when the drift is too large for every
// permitted direction, when more fingers come down, or when the fingers lift first. Main thread only.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double minimumDistance = 50;
    static constexpr double maximumDrift = 30;
    static constexpr double maximumDuration = 0.5;

    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<SwipeGestureRecognizer> create(const ObjectRef& target = nullptr, const String& action = {})
    {
        return std::make_shared<SwipeGestureRecognizer>(target, action);
    }

    uint64_t direction() const { return m_direction; } // right
    void setDirection(uint64_t direction) { m_direction = direction; }
    uint64_t numberOfTouchesRequired() const { return m_touchesRequired; } // 1
    void setNumberOfTouchesRequired(uint64_t touches) { m_touchesRequired = touches; }

    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;
    void reset() override;

    String className() const override { return "SwipeGestureRecognizer"; }

private:
    void evaluate(double timestamp);

    uint64_t m_direction { SwipeGestureRecognizerDirectionRight };
    uint64_t m_touchesRequired { 1 };
    bool m_started { false };
    Point m_start;
    double m_startTime { 0 };
    uint64_t m_generation { 0 };
};

} // namespace pf
