/*
 * Builds a row from a title label and, when checked, a second label with the mark; the presence of
 * that second label is the checked state, and nothing sets it after create. Layout and taps then
 * work from the bounds, the inset and the stored callback.
 */
#include "platform/ui/CheckableRow.h"

#include "platform/graphics/Font.h"
#include "platform/ui/Touch.h"

#include <algorithm>

namespace pf {

std::shared_ptr<CheckableRow> CheckableRow::create(const String& title, bool checked, std::function<void()> tapped)
{
    auto row = std::make_shared<CheckableRow>();
    row->m_tapped = std::move(tapped);
    row->m_title = Label::create();
    row->m_title->setText(title);
    row->addSubview(row->m_title);
    if (checked) {
        row->m_check = Label::create();
        row->m_check->setText(String::fromUTF8("\u2713"));
        row->m_check->setFont(Font::boldSystemFont(20));
        row->m_check->setTextColor(Color::rgb(0, 0.48, 1));
        row->m_check->setTextAlignment(Label::Alignment::Center);
        row->addSubview(row->m_check);
    }
    return row;
}

void CheckableRow::setTitleLeftInset(double inset)
{
    m_titleLeftInset = inset;
    setNeedsLayout();
}

void CheckableRow::layoutSubviews()
{
    Rect area = bounds();
    // A row 320 wide with the default inset gives the title 320 - 16 - 44 = 260; in a row too
    // narrow for both margins the width stops at 0.
    m_title->setFrame(Rect(area.minX() + m_titleLeftInset, area.minY(),
        std::max(0.0, area.size.width - m_titleLeftInset - checkWidth), area.size.height));
    if (m_check)
        m_check->setFrame(Rect(area.maxX() - checkWidth, area.minY(), checkWidth, area.size.height));
}

void CheckableRow::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event&)
{
    if (touches.empty() || !pointInside(touches.front()->locationInView(this)) || !m_tapped)
        return;
    // The callback may drop the last other reference to the row, so this one keeps it alive until
    // m_tapped returns.
    auto keep = shared_from_this();
    m_tapped();
}

} // namespace pf
