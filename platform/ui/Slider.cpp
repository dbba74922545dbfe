#include "platform/ui/Slider.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace pf {

Slider::Slider(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

void Slider::setValue(float value)
{
    if (std::isnan(value))
        value = m_minimumValue;
    value = std::clamp(value, m_minimumValue, m_maximumValue);
    if (value == m_value)
        return;
    m_value = value;
    setNeedsDisplay();
}

void Slider::setValue(float value, bool)
{
    setValue(value);
}

void Slider::setMinimumValue(float minimum)
{
    m_minimumValue = minimum;
    m_maximumValue = std::max(m_maximumValue, minimum);
    setValue(m_value);
    setNeedsDisplay();
}

void Slider::setMaximumValue(float maximum)
{
    m_maximumValue = maximum;
    m_minimumValue = std::min(m_minimumValue, maximum);
    setValue(m_value);
    setNeedsDisplay();
}

void Slider::setThumbImage(std::shared_ptr<Image> image, uint64_t state)
{
    if (image)
        m_thumbImages[state] = std::move(image);
    else
        m_thumbImages.erase(state);
    setNeedsDisplay();
}

std::shared_ptr<Image> Slider::thumbImageForState(uint64_t state) const
{
    auto exact = m_thumbImages.find(state);
    if (exact != m_thumbImages.end())
        return exact->second;
    auto normal = m_thumbImages.find(ControlStateNormal);
    return normal != m_thumbImages.end() ? normal->second : nullptr;
}

Size Slider::thumbSize() const
{
    auto image = currentThumbImage();
    return image ? image->size() : Size { defaultThumbSize, defaultThumbSize };
}

Rect Slider::trackRectForBounds(const Rect& bounds)
{
    return Rect(bounds.minX() + 2, bounds.midY() - 2, bounds.width() - 4, 4);
}

Rect Slider::thumbRectForBounds(const Rect& bounds, const Rect& trackRect, float value)
{
    Size size = thumbSize();
    double range = double(m_maximumValue) - m_minimumValue;
    double fraction = range > 0 ? (double(value) - m_minimumValue) / range : 0;
    // The widened track is the run of the thumb's outer edges.
    double runStart = trackRect.minX() - 2, run = trackRect.width() + 4 - size.width;
    return Rect(runStart + fraction * run, bounds.midY() - size.height / 2, size.width, size.height);
}

float Slider::valueForThumbCentre(double x)
{
    Rect track = trackRectForBounds(bounds());
    double run = track.width() + 4 - thumbSize().width;
    if (!(run > 0))
        return m_value;
    double fraction = std::clamp((x - (track.minX() - 2) - thumbSize().width / 2) / run, 0.0, 1.0);
    return float(m_minimumValue + fraction * (double(m_maximumValue) - m_minimumValue));
}

bool Slider::beginTrackingWithTouch(Touch& touch, const Event&)
{
    Rect area = bounds();
    Rect thumb = thumbRectForBounds(area, trackRectForBounds(area), m_value);
    Point location = touch.locationInView(this);
    if (!thumb.contains(location))
        return false;
    m_grabOffset = location.x - thumb.midX();
    return true;
}

bool Slider::continueTrackingWithTouch(Touch& touch, const Event& event)
{
    float before = m_value;
    setValue(valueForThumbCentre(touch.locationInView(this).x - m_grabOffset));
    if (m_continuous && m_value != before)
        sendActionsForControlEvents(ControlEventValueChanged, &event);
    return true;
}

void Slider::endTrackingWithTouch(Touch&, const Event& event)
{
    if (!m_continuous)
        sendActionsForControlEvents(ControlEventValueChanged, &event);
}

Size Slider::sizeThatFits(Size)
{
    Size thumb = thumbSize();
    return { std::max(bounds().width(), thumb.width), thumb.height };
}

void Slider::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    Rect area = bounds();
    Rect track = trackRectForBounds(area);
    Rect thumb = thumbRectForBounds(area, track, m_value);
    double split = std::clamp(thumb.midX(), track.minX(), track.maxX());
    context->setFillColor(tintColor().value_or(Color::rgb(0, 0.48, 1)));
    context->fillRect(Rect(track.minX(), track.minY(), split - track.minX(), track.height()));
    context->setFillColor(Color::rgb(0.72, 0.72, 0.74));
    context->fillRect(Rect(split, track.minY(), track.maxX() - split, track.height()));
    if (auto image = currentThumbImage()) {
        image->drawInRect(thumb);
        return;
    }
    context->setFillColor(Color::white());
    context->fillEllipseInRect(thumb.insetBy(0.5, 0.5));
    context->setStrokeColor(Color::rgb(0.6, 0.6, 0.6));
    context->setLineWidth(1);
    context->addEllipseInRect(thumb.insetBy(0.5, 0.5));
    context->strokePath();
}

String Slider::builtInAccessibilityValue() const
{
    String set = Control::builtInAccessibilityValue();
    if (!set.isNull())
        return set;
    double range = double(m_maximumValue) - m_minimumValue;
    double fraction = range > 0 ? (double(m_value) - m_minimumValue) / range : 0;
    return format("%lld%%", static_cast<long long>(clampToInteger(std::round(fraction * 100), 0, 100)));
}

Value Slider::valueForKey(const String& key) const
{
    if (key == "value")
        return double(m_value);
    return Control::valueForKey(key);
}

} // namespace pf
