#include "platform/ui/Switch.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace pf {

Switch::Switch(const Rect& frame)
    : Control(Rect(frame.origin, defaultSize))
{
    setOpaque(false);
}

void Switch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    setNeedsDisplay();
}

void Switch::setOn(bool on, bool)
{
    setOn(on);
}

void Switch::setOnTintColor(std::optional<Color> color)
{
    m_onTintColor = std::move(color);
    setNeedsDisplay();
}

void Switch::endTrackingWithTouch(Touch&, const Event& event)
{
    if (!isTouchInside())
        return;
    setOn(!m_on);
    sendActionsForControlEvents(ControlEventValueChanged, &event);
}

void Switch::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    Rect track = bounds().insetBy(0.5, 0.5);
    double radius = track.height() / 2;
    Path capsule = Path::roundedRect(track, radius);
    context->addPath(capsule);
    context->setFillColor(m_on ? m_onTintColor.value_or(Color::rgb(0.3, 0.85, 0.39)) : Color::white());
    context->fillPath();
    context->addPath(capsule);
    context->setStrokeColor(m_on ? m_onTintColor.value_or(Color::rgb(0.3, 0.85, 0.39)) : Color::rgb(0.9, 0.9, 0.9));
    context->setLineWidth(1);
    context->strokePath();
    double knob = track.height() - 2;
    double x = m_on ? track.maxX() - 1 - knob : track.minX() + 1;
    context->setFillColor(Color::white());
    context->fillEllipseInRect(Rect(x, track.minY() + 1, knob, knob));
    context->setStrokeColor(Color::rgb(0.8, 0.8, 0.8));
    context->addEllipseInRect(Rect(x, track.minY() + 1, knob, knob));
    context->strokePath();
}

Value Switch::valueForKey(const String& key) const
{
    if (key == "on")
        return m_on;
    return Control::valueForKey(key);
}

} // namespace pf
