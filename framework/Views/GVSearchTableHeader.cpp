/*
 * Keeps a search field centred between two thin lines that mark the header's edges. The
 * constructor makes the three views, create attaches them, and each layout pass moves them without
 * changing their sizes.
 */
#include "framework/Views/GVSearchTableHeader.h"

#include <cmath>

namespace {

std::shared_ptr<pf::View> lineView(const pf::Rect& frame)
{
    auto line = pf::View::create(frame);
    // The flexible width lets a line follow the header's width, which is why layoutSubviews leaves
    // widths alone.
    line->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
    line->setBackgroundColor(pf::Color::grey(183.0 / 255.0, 1));
    return line;
}

} // namespace

std::shared_ptr<GVSearchTableHeader> GVSearchTableHeader::create(const pf::Rect& frame)
{
    // The views are attached once a shared pointer owns the header; a header built through the
    // constructor alone has no subviews.
    auto header = std::make_shared<GVSearchTableHeader>(frame);
    header->addSubview(header->m_searchField);
    header->addSubview(header->m_topLineView);
    header->addSubview(header->m_bottomLineView);
    return header;
}

GVSearchTableHeader::GVSearchTableHeader(const pf::Rect& frame)
    : pf::View(frame)
    , m_searchField(GVSearchField::create(pf::Rect(0, 0, 1, 1)))
    , m_topLineView(lineView(pf::Rect(0, 0, frame.size.width, 1)))
    , m_bottomLineView(lineView(pf::Rect(0, frame.size.height - 1, frame.size.width, 1)))
{
}

void GVSearchTableHeader::layoutSubviews()
{
    // Rounding keeps origins on whole points: a 281 by 30 field in a 320 by 44 header goes to x 20
    // (from 19.5) and y 7.
    pf::Rect area = bounds();
    pf::Size field = m_searchField->frame().size;
    m_searchField->setFrame(pf::Rect(std::round(area.midX() - field.width / 2),
        std::round(area.midY() - field.height / 2), field.width, field.height));
    pf::Size top = m_topLineView->frame().size;
    m_topLineView->setFrame(pf::Rect(0, 0, top.width, top.height));
    pf::Size bottom = m_bottomLineView->frame().size;
    m_bottomLineView->setFrame(pf::Rect(0, std::round(area.maxY() - bottom.height), bottom.width, bottom.height));
}
