/*
 * Lays an indicator image over a button: create adds it, setHighlighted drives its alpha, and
 * layoutSubviews keeps it in front and centred.
 */
#include "framework/Views/GVForegroundTouchHighlightedButton.h"

std::shared_ptr<GVForegroundTouchHighlightedButton> GVForegroundTouchHighlightedButton::create(const pf::Rect& frame)
{
    auto button = std::make_shared<GVForegroundTouchHighlightedButton>();
    button->setFrame(frame);
    button->commonInit();
    return button;
}

GVForegroundTouchHighlightedButton::GVForegroundTouchHighlightedButton()
    : pf::Button(pf::ButtonType::Custom)
{
}

void GVForegroundTouchHighlightedButton::commonInit()
{
    m_foregroundTouch = std::make_shared<pf::ImageView>(pf::Image::named("GVButtonPressedIndicator"));
    m_foregroundTouch->setUserInteractionEnabled(false);
    m_foregroundTouch->setOpaque(false);
    m_foregroundTouch->setAlpha(0);
    m_foregroundTouch->sizeToFit();
    addSubview(m_foregroundTouch);
}

void GVForegroundTouchHighlightedButton::setHighlighted(bool highlighted)
{
    pf::Button::setHighlighted(highlighted);
    // The indicator exists only after commonInit, so a button made by the constructor alone gets
    // here without one.
    if (!m_foregroundTouch)
        return;
    if (highlighted) {
        // Keeps an enclosing animation from delaying the indicator's appearance.
        pf::View::performWithoutAnimation([&] { m_foregroundTouch->setAlpha(1); });
        return;
    }
    // The copied pointer keeps the indicator alive for the animation without capturing the button.
    auto indicator = m_foregroundTouch;
    pf::View::animate(0.25, [indicator] { indicator->setAlpha(0); });
}

void GVForegroundTouchHighlightedButton::layoutSubviews()
{
    pf::Button::layoutSubviews();
    if (!m_foregroundTouch)
        return;
    // Subviews added later would otherwise cover the indicator.
    bringSubviewToFront(m_foregroundTouch.get());
    pf::Rect content = contentRectForBounds(bounds());
    pf::Rect around = imageForState(pf::ControlStateHighlighted) ? imageRectForContentRect(content) : content;
    m_foregroundTouch->setCenter({ around.midX(), around.midY() });
}
