#pragma once

#include "platform/av/MediaButton.h"

#include <memory>

// The easy-touch button of the video overlay. It is drawn knocked out of its backdrop, at full alpha while it draws
// as selected (selected or highlighted, not both) and faded to 0.4 otherwise; state changes fade it there.
class GVKnockoutButton : public pf::MediaButton {
public:
    explicit GVKnockoutButton(pf::ButtonType type = pf::ButtonType::Custom)
        : pf::MediaButton(type)
    {
    }
    // The easy-touch button of that type with no charge: touches land on its bounds alone.
    static std::shared_ptr<GVKnockoutButton> easyTouchButtonWithType(pf::ButtonType);

    void setHighlighted(bool) override;
    void setSelected(bool) override;
    bool _drawingAsSelected() const;
    void _updateSelected(bool selected, bool highlighted);
    // Fades to the alpha of the drawn state: 0.25 s towards 1.0, 0.5 s towards 0.4, at once when hidden or not
    // animated. An alpha already there is left alone.
    void _updateForStateChangeAnimated(bool animated);
    void didMoveToSuperview() override;

    pf::String className() const override { return "GVKnockoutButton"; }
};
