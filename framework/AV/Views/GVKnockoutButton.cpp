/*
 * Fades a button between two alphas according to its selected and highlighted flags taken
 * together. Both setters meet in _updateSelected, which passes the flags to the base class and
 * compares the drawn look before and after to decide whether to animate.
 */
#include "framework/AV/Views/GVKnockoutButton.h"

#include <cfloat>
#include <cmath>

namespace {

// Allow user interaction, begin from the current state, curve field 5.
constexpr uint64_t stateChangeAnimationOptions = 0x50006;

} // namespace

std::shared_ptr<GVKnockoutButton> GVKnockoutButton::easyTouchButtonWithType(pf::ButtonType type)
{
    auto button = makeEasyTouchButton<GVKnockoutButton>(type);
    button->setCharge(0.0);
    return button;
}

void GVKnockoutButton::setHighlighted(bool highlighted)
{
    _updateSelected(isSelected(), highlighted);
}

void GVKnockoutButton::setSelected(bool selected)
{
    _updateSelected(selected, isHighlighted());
}

bool GVKnockoutButton::_drawingAsSelected() const
{
    return isSelected() != isHighlighted();
}

void GVKnockoutButton::_updateSelected(bool selected, bool highlighted)
{
    // Read before the base class takes the new flags. Highlighting a button that is already
    // selected turns the look from true to false, so it fades towards 0.4.
    bool wasDrawingAsSelected = _drawingAsSelected();
    pf::MediaButton::setHighlighted(highlighted);
    pf::MediaButton::setSelected(selected);
    // Only a change of the drawn look fades; anything else settles at once.
    _updateForStateChangeAnimated(wasDrawingAsSelected != _drawingAsSelected());
}

void GVKnockoutButton::_updateForStateChangeAnimated(bool animated)
{
    bool drawingAsSelected = _drawingAsSelected();
    double target = drawingAsSelected ? 1.0 : 0.4;
    double duration = (isHidden() || !animated) ? 0 : (drawingAsSelected ? 0.25 : 0.5);
    setNeedsDisplay();
    // The tolerance allows for an alpha that comes back in float precision: 0.4 as a float is
    // about 0.000000006 off the double.
    if (std::fabs(alpha() - target) <= FLT_EPSILON)
        return;
    pf::View::animate(duration, 0, stateChangeAnimationOptions, [this, target] { setAlpha(target); });
}

void GVKnockoutButton::didMoveToSuperview()
{
    pf::MediaButton::didMoveToSuperview();
    _updateForStateChangeAnimated(false);
}
