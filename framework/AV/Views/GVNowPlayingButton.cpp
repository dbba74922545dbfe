/*
 * Lays out a text label and a chevron inside a system button and carries the highlighted state to
 * both. The constructor adds no subviews, so a complete button comes from the factory, and layout
 * and highlighting check that the parts exist. A layout pass places the chevron first, because the
 * text gets the width the chevron leaves over.
 */
#include "framework/AV/Views/GVNowPlayingButton.h"

#include "framework/Utilities/GVGeometry.h"
#include "platform/graphics/Image.h"

#include <cmath>

std::shared_ptr<GVNowPlayingButton> GVNowPlayingButton::create(const pf::Rect& frame)
{
    auto button = std::make_shared<GVNowPlayingButton>();
    button->setFrame(frame);
    button->addContent();
    return button;
}

GVNowPlayingButton::GVNowPlayingButton()
    : pf::Button(pf::ButtonType::System)
{
}

void GVNowPlayingButton::addContent()
{
    pf::View::performWithoutAnimation([this] {
        auto image = pf::Image::named("GVNowPlayingForwardChevron");
        m_chevron = std::make_shared<pf::ImageView>(
            image ? image->withRenderingMode(pf::ImageRenderingMode::AlwaysTemplate) : nullptr);
        addSubview(m_chevron);
        m_contentView = GVNowPlayingContentLabel::create();
        // Touches on the text have to reach the button itself.
        m_contentView->setUserInteractionEnabled(false);
        m_contentView->setBackgroundColor(pf::Color::clear());
        addSubview(m_contentView);
        sizeToFit();
    });
}

pf::Size GVNowPlayingButton::sizeThatFits(pf::Size size)
{
    pf::Size fitted = pf::Button::sizeThatFits(size);
    fitted.width = std::fmax(fitted.width, minimumWidth);
    return fitted;
}

void GVNowPlayingButton::layoutSubviews()
{
    pf::Button::layoutSubviews();
    pf::Rect area = bounds();
    if (m_chevron) {
        pf::Rect chevron = m_chevron->frame();
        chevron.origin.x = area.size.width - chevron.size.width;
        m_chevron->setFrame(GVRectCenteredYInRectScale(chevron, area, 0));
    }
    if (m_contentView) {
        double chevronWidth = m_chevron ? m_chevron->frame().size.width : 0;
        // In bounds of 100 by 30 with a chevron 8 wide and the default insets, the text gets 100 -
        // (8 + 5) = 87 by 30 - (2 + 4) = 24.
        pf::Rect content(area.origin.x, area.origin.y + m_contentViewTopEdgeInset,
            area.size.width - (chevronWidth + chevronGap),
            area.size.height - (m_contentViewTopEdgeInset + m_contentViewBottomEdgeInset));
        m_contentView->setFrame(GVRectCenteredYInRectScale(content, area, 0));
    }
}

void GVNowPlayingButton::setHighlighted(bool highlighted)
{
    pf::Button::setHighlighted(highlighted);
    if (m_chevron)
        m_chevron->setAlpha(highlighted ? 0.2 : 1.0);
    // The label is not faded as a view like the chevron; it draws its text in a fainter colour
    // instead.
    if (m_contentView)
        m_contentView->setHighlighted(isHighlighted());
}
