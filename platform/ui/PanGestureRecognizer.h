#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <cstdint>
#include <limits>

namespace pf {

// A continuous gesture: it begins once the centre of at least the minimum number of fingers has moved more than
// hysteresis points from where they went down, changes with every move, and ends when the fingers lift (or fewer
// than the minimum are left). Fingers that come or go move the centre, never the translation. More fingers than the
// maximum before it begins fail it; after that the extra fingers are simply followed. Main thread only.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double hysteresis = 10;

    using GestureRecognizer::GestureRecognizer;
    static std::shared_ptr<PanGestureRecognizer> create(const ObjectRef& target = nullptr, const String& action = {})
    {
        return std::make_shared<PanGestureRecognizer>(target, action);
    }

    uint64_t minimumNumberOfTouches() const { return m_minimumTouches; } // 1
    void setMinimumNumberOfTouches(uint64_t touches) { m_minimumTouches = touches; }
    uint64_t maximumNumberOfTouches() const { return m_maximumTouches; } // no limit
    void setMaximumNumberOfTouches(uint64_t touches) { m_maximumTouches = touches; }

    // How far the fingers have moved since they went down, in the view's bounds space (null: the window's).
    Point translationInView(View*) const;
    // Makes the translation so far read as `translation` in the view's space.
    void setTranslation(Point translation, View*);
    // Points per second over the last move, in the view's space.
    Point velocityInView(View*) const;

    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;
    void reset() override;

    String className() const override { return "PanGestureRecognizer"; }

private:
    // The centre of the followed touches, leaving some out, in the window.
    Point centroid(const TouchSet& leavingOut = {}) const;
    // The same translation from a new centre.
    void rebase(Point translation, Point newCentre);
    Point translationInWindow() const;

    uint64_t m_minimumTouches { 1 };
    uint64_t m_maximumTouches { std::numeric_limits<uint64_t>::max() };
    Point m_start; // the centre the translation is measured from
    Point m_offset; // translation carried over from earlier centres
    Point m_last;
    double m_lastTime { 0 };
    Point m_velocity;
};

} // namespace pf
