/*
 * Paints a download button's progress as a pie on top of what the base button draws. setProgress
 * stores the fraction and asks for a redraw; drawRect then centres the pie on the rect that
 * backgroundRectForBounds computes, so the pie follows the current background image. The content
 * rect is that same rect, which keeps image and well aligned.
 */
#include "framework/Views/GVRadialProgressButton.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/ClassRegistry.h"

#include <cmath>
#include <mutex>
#include <numbers>

std::shared_ptr<GVRadialProgressButton> GVRadialProgressButton::create(const pf::Rect& frame)
{
    auto button = std::make_shared<GVRadialProgressButton>();
    button->setFrame(frame);
    button->setBackgroundImage(pf::Image::named("downloadProgressWell"), pf::ControlStateNormal);
    button->setImage(pf::Image::named("downloadProgressButton"), pf::ControlStateNormal);
    button->setImage(pf::Image::named("downloadProgressButtonPause"), pf::ControlStateSelected);
    return button;
}

GVRadialProgressButton::GVRadialProgressButton()
    : pf::Button(pf::ButtonType::Custom)
{
    // Constructing an instance is enough to have the class registered; repeated calls do nothing.
    registerClass();
}

void GVRadialProgressButton::registerClass()
{
    // Registered with the progress as a variable, which the screen reader's value reads.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        pf::registerViewClasses(registry);
        registry.registerClass<GVRadialProgressButton>(
            "GVRadialProgressButton", "Button", [](pf::ClassBuilder<GVRadialProgressButton>& builder) {
                builder.ivar("_progress", "f", &GVRadialProgressButton::m_progress);
            });
    });
}

void GVRadialProgressButton::setProgress(float progress)
{
    // An unchanged value costs no redraw.
    if (progress == m_progress)
        return;
    m_progress = progress;
    setNeedsDisplay();
}

pf::Color GVRadialProgressButton::progressColor() const
{
    return m_progressColor.value_or(pf::Color::rgb(32 / 255.0, 143 / 255.0, 254 / 255.0, 1));
}

pf::Size GVRadialProgressButton::sizeThatFits(pf::Size)
{
    // Measures the normal state's image whatever the current state, unlike
    // backgroundRectForBounds, which uses the current one.
    auto background = backgroundImageForState(pf::ControlStateNormal);
    return background ? background->size() : pf::Size {};
}

pf::Rect GVRadialProgressButton::backgroundRectForBounds(const pf::Rect& bounds)
{
    auto background = currentBackgroundImage();
    pf::Size size = background ? background->size() : pf::Size {};
    // Rounding keeps the origin on whole points: a 40 by 40 image in 51 by 51 bounds leaves 5.5 on
    // each side and lands at (5, 6).
    float x = std::floor(float(bounds.width() - size.width) * 0.5f);
    float y = std::ceil(float(bounds.height() - size.height) * 0.5f);
    return pf::Rect(x, y, size.width, size.height);
}

pf::Rect GVRadialProgressButton::contentRectForBounds(const pf::Rect& bounds)
{
    return backgroundRectForBounds(bounds);
}

void GVRadialProgressButton::drawRect(const pf::Rect& rect)
{
    pf::Button::drawRect(rect);
    auto* context = pf::GraphicsContext::current();
    if (!context)
        return;
    pf::Rect well = backgroundRectForBounds(bounds());
    // Taking a point off the height lifts the pie's centre by half a point.
    well.size.height -= 1;
    double cx = well.midX(), cy = well.midY();
    // A well 40 wide gives round(19) * 0.99 = 18.81, slightly inside its edge.
    double radius = std::round(well.width() * 0.95 * 0.5) * 0.99;
    constexpr double top = -std::numbers::pi / 2;
    // Just short of the top for a full pie, so that the arc is not one of zero length.
    double end = m_progress >= 1 ? 4.707676591404304 : m_progress * 2 * std::numbers::pi + top;
    // Increasing angles run clockwise on screen in this top-left space.
    context->setFillColor(isSelected() && m_selectedProgressColor ? *m_selectedProgressColor : progressColor());
    // Starting at the centre makes the filled shape a wedge instead of a segment cut off by a
    // chord. A progress of 0.25 ends at angle 0, pointing right.
    context->moveTo(cx, cy);
    context->addArc(cx, cy, radius, top, end, false);
    context->closePath();
    context->fillPath();
    // The rest is a second wedge in the same direction, from the end of the progress back to the
    // top; at 0.25 it covers the other three quarters.
    if (m_emptyProgressColor) {
        context->setFillColor(*m_emptyProgressColor);
        context->moveTo(cx, cy);
        context->addArc(cx, cy, radius, end, top, false);
        context->closePath();
        context->fillPath();
    }
}
