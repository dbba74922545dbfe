#pragma once

#include "platform/ui/Label.h"

// A label that draws its text shifted by an offset and asks for room for it on both sides.
class GVLabel : public pf::Label {
public:
    using Label::Label;
    static std::shared_ptr<GVLabel> create(const pf::Rect& frame = {});

    // Horizontal and vertical. Changing it does not redraw.
    pf::Size offset() const { return m_offset; }
    void setOffset(pf::Size offset) { m_offset = offset; }

    void drawTextInRect(const pf::Rect&) override;
    // The label's size grown by twice the offset.
    pf::Size sizeThatFits(pf::Size) override;

    pf::String className() const override { return "GVLabel"; }

private:
    pf::Size m_offset;
};
