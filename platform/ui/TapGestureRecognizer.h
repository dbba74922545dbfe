#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <cstdint>
#include <map>

namespace pf {

// A discrete gesture: the required number of taps, each made with the required number of fingers together. A
// finger that strays more than allowableMovement from where it went down, more fingers than required, a tap with
// fewer, or a wait of more than maximumTapInterval before the next tap fails it. It is recognised when the last
// finger of the last tap lifts. Main thread only.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double allowableMovement = 10;
    static constexpr double maximumTapInterval = 0.35;

    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<TapGestureRecognizer> create(const ObjectRef& target = nullptr, const String& action = {})
    {
        return std::make_shared<TapGestureRecognizer>(target, action);
    }

    uint64_t numberOfTapsRequired() const { return m_tapsRequired; } // 1
    void setNumberOfTapsRequired(uint64_t taps) { m_tapsRequired = taps; }
    uint64_t numberOfTouchesRequired() const { return m_touchesRequired; } // 1
    void setNumberOfTouchesRequired(uint64_t touches) { m_touchesRequired = touches; }

    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;
    void reset() override;

    String className() const override { return "TapGestureRecognizer"; }

private:
    uint64_t m_tapsRequired { 1 };
    uint64_t m_touchesRequired { 1 };
    uint64_t m_taps { 0 };
    uint64_t m_down { 0 };
    uint64_t m_mostDown { 0 };
    std::map<const Touch*, Point> m_starts;
    // Tells a pending wait for the next tap that it is out of date.
    uint64_t m_generation { 0 };
};

} // namespace pf
