#pragma once

#include "platform/ui/Button.h"

// A button whose touch area is its bounds inset by touchInsets; negative insets enlarge it. Main thread only.
class GVTouchInsetsButton : public pf::Button {
public:
    GVTouchInsetsButton()
        : pf::Button(pf::ButtonType::Custom)
    {
    }

    const pf::EdgeInsets& touchInsets() const { return m_touchInsets; }
    void setTouchInsets(const pf::EdgeInsets& insets) { m_touchInsets = insets; }

    bool pointInside(pf::Point) override;
    pf::String className() const override { return "GVTouchInsetsButton"; }

private:
    pf::EdgeInsets m_touchInsets;
};
