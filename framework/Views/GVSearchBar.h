#pragma once

#include "platform/ui/TextField.h"

#include <memory>

// A self-contained search text field for library bars: its own background artwork, a magnifier always shown on the
// left, and text placed past the magnifier. Main thread only.
class GVSearchBar : public pf::TextField {
public:
    // initWithFrame: no border, the search return key, the clear button while editing, the magnifier
    // ("SearchIcon.png") as left view, the system font at 15 points, "SearchBackground.png" as background.
    static std::shared_ptr<GVSearchBar> create(const pf::Rect& frame = {});
    explicit GVSearchBar(const pf::Rect& frame = {});

    // The magnifier's size when the field was made; zero when the artwork is missing.
    pf::Size magSize() const { return m_magSize; }

    // (7, 8) and the magnifier's size, whatever the bounds.
    pf::Rect leftViewRectForBounds(const pf::Rect& bounds) override;
    // Past the magnifier and 10 points more, 6 points down, as high as the bounds.
    pf::Rect textRectForBounds(const pf::Rect& bounds) override;
    // The text rect, 2 points further right.
    pf::Rect placeholderRectForBounds(const pf::Rect& bounds) override;
    pf::Rect editingRectForBounds(const pf::Rect& bounds) override;

    pf::String className() const override { return "GVSearchBar"; }

private:
    pf::Size m_magSize;
};
