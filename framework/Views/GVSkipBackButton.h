#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>

// The skip-back button: its interval (30 s at first) in a small label over a ring ("30-outer.png") that spins one
// turn when a press ends inside. It starts disabled, label and ring at alpha 0.45. Main thread only.
class GVSkipBackButton : public pf::Button {
public:
    // init: the button, then _initCommon.
    static std::shared_ptr<GVSkipBackButton> create();
    GVSkipBackButton();

    double timeInterval() const { return m_timeInterval; }
    // The label shows the interval's whole seconds (clamped to 32 bits); the first change makes the label.
    void setTimeInterval(double);
    const std::shared_ptr<pf::Label>& innerLabel() const { return m_innerLabel; }
    const std::shared_ptr<pf::ImageView>& spinningOuter() const { return m_spinningOuter; }
    bool reverseDirection() const { return m_reverseDirection; }
    // Mirrors the ring horizontally; a spin starts from the identity and so drops the mirror.
    void setReverseDirection(bool);

    void setEnabled(bool) override;
    void endTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    void layoutSubviews() override;

    // The 29 x 35 rect centred in the bounds (whole points, one point low).
    pf::Rect buttonContentFrame();

    // One turn of the ring in two linear half turns of 0.2 s, the first after 0.2 s ("SpinBack", fading the ring
    // in to 0.5), the second from its end ("SpinBack2", to alpha 1); it ends at the identity.
    void spinBack();
    void spinningHalfway(bool finished);
    void spinning(bool finished);

    pf::String className() const override { return "GVSkipBackButton"; }
    // Registers the class with the runtime (once), its _timeInterval readable by key.
    static void registerClass();

private:
    void _initCommon();
    void turnRing(double fromAngle, double toAngle, double delay);
    // Opens the named linear context of one half turn whose end calls `next`.
    void beginLeg(const char* name, double delay, void (GVSkipBackButton::*next)(bool));

    double m_timeInterval { 0 };
    std::shared_ptr<pf::Label> m_innerLabel;
    std::shared_ptr<pf::ImageView> m_spinningOuter;
    bool m_reverseDirection { false };
};
