/*
 * Builds a search field whose text starts to the right of a magnifier picture. The constructor
 * loads the artwork and keeps the magnifier's size, and the rect overrides work from that kept
 * size instead of asking the view again. The placeholder and editing rects both start from the
 * text rect, so a change there moves all three.
 */
#include "framework/Views/GVSearchBar.h"

#include "platform/ui/ImageView.h"

#include <cmath>

std::shared_ptr<GVSearchBar> GVSearchBar::create(const pf::Rect& frame)
{
    return std::make_shared<GVSearchBar>(frame);
}

GVSearchBar::GVSearchBar(const pf::Rect& frame)
    : pf::TextField(frame)
{
    setBorderStyle(pf::TextBorderStyle::None);
    setReturnKeyType(pf::ReturnKeyType::Search);
    setClearButtonMode(pf::TextFieldViewMode::WhileEditing);
    auto magnifier = pf::Image::named("SearchIcon.png");
    auto magnifierView = std::make_shared<pf::ImageView>(magnifier);
    setLeftView(magnifierView);
    setLeftViewMode(pf::TextFieldViewMode::Always);
    // A missing picture leaves the size at zero, and the text then starts 10 points in.
    if (magnifier)
        m_magSize = magnifier->size();
    setFont(pf::Font::systemFont(15));
    if (auto background = pf::Image::named("SearchBackground.png"))
        setBackground(background->stretchable(15, static_cast<int64_t>(std::floor(background->size().height / 2))));
}

pf::Rect GVSearchBar::leftViewRectForBounds(const pf::Rect&)
{
    return pf::Rect(7, 8, m_magSize.width, m_magSize.height);
}

pf::Rect GVSearchBar::textRectForBounds(const pf::Rect& bounds)
{
    // The width loses what the origin gains, so the right edge stays put: a 15-point magnifier in
    // bounds 200 wide at x 0 gives x 25 and width 175.
    return pf::Rect(bounds.origin.x + m_magSize.width + 10, bounds.origin.y + 6,
        bounds.size.width - m_magSize.width - 10, bounds.size.height);
}

pf::Rect GVSearchBar::placeholderRectForBounds(const pf::Rect& bounds)
{
    pf::Rect rect = textRectForBounds(bounds);
    rect.origin.x += 2;
    return rect;
}

pf::Rect GVSearchBar::editingRectForBounds(const pf::Rect& bounds)
{
    return textRectForBounds(bounds);
}
