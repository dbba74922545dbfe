/*
 * Draws a ring of fading spokes once and lets a layer animation rotate it, so turning needs no
 * redraw from this class. Starting shows the view and adds the animation under a fixed key;
 * stopping removes it by that key and hides the view if so configured. The animating flag makes
 * repeated starts and stops harmless and decides when a change to the hiding rule takes effect.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Animation.h"

#include <cmath>
#include <numbers>

namespace pf {

namespace {
    constexpr int spokeCount = 12;
    const String spinKey = "spin";
}

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(Rect(Point(), sizeForStyle(style)))
    , m_style(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    // A new spinner is stopped and hides when stopped by default, so it starts out hidden.
    setHidden(true);
}

Size ActivityIndicatorView::sizeForStyle(Style style)
{
    return style == Style::WhiteLarge ? Size(37, 37) : Size(20, 20);
}

void ActivityIndicatorView::setStyle(Style style)
{
    if (style == m_style)
        return;
    m_style = style;
    Rect frame = this->frame();
    Size size = sizeForStyle(style);
    // Growing from 20 to 37 points at origin (10, 10) keeps the centre at (20, 20) and moves the
    // origin to (1.5, 1.5).
    setFrame(Rect(frame.midX() - size.width / 2, frame.midY() - size.height / 2, size.width, size.height));
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const
{
    if (m_color)
        return *m_color;
    return m_style == Style::Gray ? Color::grey(0.5) : Color::white();
}

void ActivityIndicatorView::setColor(std::optional<Color> color)
{
    // An empty value returns the spokes to the style's own colour.
    m_color = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    auto spin = BasicAnimation::create("transform.rotation.z");
    spin->setFromValue(0.0);
    // A full turn ends where it began, so the repeat shows no jump.
    spin->setToValue(2 * std::numbers::pi);
    spin->setDuration(1);
    spin->setRepeatCount(Animation::repeatForever);
    layer().addAnimation(spin, spinKey);
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    layer().removeAnimationForKey(spinKey);
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While it spins the view stays visible and the new rule waits for stopAnimating(). When
    // stopped, passing false reveals a still spinner.
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicatorView::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    Rect bounds = this->bounds();
    double radius = std::fmin(bounds.width(), bounds.height()) / 2;
    if (radius <= 0)
        return;
    double cx = bounds.midX(), cy = bounds.midY();
    double inner = radius * 0.45, outer = radius * 0.95;
    // The width scales with the view, 2 points at radius 10, but does not fall below 1 on small
    // ones.
    context->setLineWidth(std::fmax(radius * 0.2, 1));
    context->setLineCap(LineCap::Round);
    Color base = color();
    // The spoke at twelve o'clock is the brightest; the others fade behind it as it turns clockwise.
    for (int i = 0; i < spokeCount; ++i) {
        // Starts at the top and steps 30 degrees anticlockwise, so spoke 3 points to nine o'clock.
        double angle = -std::numbers::pi / 2 - 2 * std::numbers::pi * i / spokeCount;
        double c = std::cos(angle), s = std::sin(angle);
        // Alpha falls in a straight line from the full value at spoke 0 to a quarter of it at
        // spoke 11, on top of the colour's own alpha.
        context->setStrokeColor(base.withAlpha(base.alpha() * (1.0 - 0.75 * i / (spokeCount - 1))));
        context->moveTo(cx + c * inner, cy + s * inner);
        context->addLineTo(cx + c * outer, cy + s * outer);
        context->strokePath();
    }
}

Value ActivityIndicatorView::valueForKey(const String& key) const
{
    if (key == "animating")
        return m_animating;
    if (key == "hidesWhenStopped")
        return m_hidesWhenStopped;
    return View::valueForKey(key);
}

} // namespace pf
