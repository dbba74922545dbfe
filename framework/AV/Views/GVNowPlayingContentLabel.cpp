/*
 * Sets a localised text in a text frame and draws that frame itself. The attributes come from the
 * tint and the highlighted state, the layout pass turns them into a frame for the current bounds,
 * and drawRect only draws what layout left behind. A change of tint or highlight therefore has to
 * go through update(), or the old colour stays in the frame.
 */
#include "framework/AV/Views/GVNowPlayingContentLabel.h"

#include "platform/fs/Bundle.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextAttributes.h"

#include <cmath>

namespace {

const pf::Value& sharedParagraphStyle()
{
    static const pf::Value style = [] {
        pf::TextAttributes::ParagraphStyle paragraph;
        // Right-aligned: the text ends at the chevron.
        paragraph.alignment = pf::TextAttributes::Alignment::Right;
        paragraph.lineHeightMultiple = 0.75;
        return pf::TextAttributes::paragraphStyleValue(paragraph);
    }();
    return style;
}

// Where no ancestor sets a tint, the system's default one.
const pf::Color& defaultTint()
{
    static const pf::Color tint = pf::Color::rgb(0, 122.0 / 255, 1);
    return tint;
}

double fontSize()
{
    const pf::String key = "NOW_PLAYING_FONT_SIZE";
    pf::String localized = pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
    // A lookup that hands back the key itself found no localised size, so 12 is used.
    if (localized == key)
        return 12;
    return double(localized.intValue());
}

} // namespace

std::shared_ptr<GVNowPlayingContentLabel> GVNowPlayingContentLabel::create(const pf::Rect& frame)
{
    return std::make_shared<GVNowPlayingContentLabel>(frame);
}

GVNowPlayingContentLabel::GVNowPlayingContentLabel(const pf::Rect& frame)
    : pf::View(frame)
    , m_fullString(pf::Bundle::mainBundle()->localizedString("Now Playing", "", pf::String()))
{
    setExclusiveTouch(true);
    m_stringAttributes = stringAttributes();
}

pf::Attributes GVNowPlayingContentLabel::stringAttributes()
{
    pf::Color tint = tintColor().value_or(defaultTint());
    return pf::Attributes {
        { pf::ForegroundColorAttributeName, pf::TextAttributes::colorValue(tint.withAlpha(m_highlighted ? 0.2 : 1.0)) },
        { pf::ParagraphStyleAttributeName, sharedParagraphStyle() },
    };
}

void GVNowPlayingContentLabel::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void GVNowPlayingContentLabel::tintColorDidChange()
{
    pf::View::tintColorDidChange();
    update();
}

void GVNowPlayingContentLabel::update()
{
    m_stringAttributes = stringAttributes();
    setNeedsLayout();
    // Layout is forced before the redraw is requested, so the frame already carries the new
    // attributes when drawing comes.
    layoutIfNeeded();
    setNeedsDisplay();
}

void GVNowPlayingContentLabel::makeFrame(const pf::Font& font)
{
    // The font goes into a copy, which keeps the stored attributes free of one and lets layout try
    // a second font.
    pf::Attributes attributes = m_stringAttributes;
    attributes.set(pf::FontAttributeName, pf::TextAttributes::fontValue(font));
    m_framesetter = pf::AttributedString(m_fullString, attributes);
    m_frame = pf::TextFrame::create(*m_framesetter, bounds());
}

void GVNowPlayingContentLabel::layoutSubviews()
{
    pf::View::layoutSubviews();
    double size = fontSize();
    makeFrame(pf::Font::systemFont(size));
    // A visible range shorter than the text means that part of it was cut off. At size 12 the
    // second try is 11 point bold, and its frame is kept whether or not it fits.
    if (m_frame->visibleStringRange().length < m_framesetter->length())
        makeFrame(pf::Font::boldSystemFont(size - 1));
}

void GVNowPlayingContentLabel::drawRect(const pf::Rect& rect)
{
    auto* context = pf::GraphicsContext::current();
    if (!context || !m_frame || m_frame->lines().empty())
        return;
    double lastOriginY = m_frame->lineOrigins().back().y;
    // Line origins count upwards from the bottom. With a rect 20 high at y 0 and the last origin
    // at 8.5, this is ceil(11.5) + 2 = 14, and the text is moved down by (20 - 14) * 0.5 = 3 to
    // centre it.
    double textHeight = double(std::ceil(float(rect.maxY() - lastOriginY))) + 2;
    context->saveGState();
    context->translate(0, (rect.size.height - textHeight) * 0.5);
    // The frame draws with y pointing up while the view's y points down; moving by the height and
    // negating y keeps the text upright.
    context->translate(0, rect.size.height);
    context->scale(1, -1);
    m_frame->draw(*context);
    context->restoreGState();
}
