#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>

// The framework's search text field: text inset 5 points from the left and centred vertically on a line of its
// font, a border 30 points high, a placeholder colour of its own, and a one-shot flag with which its owner keeps it
// from taking the keyboard right after its clear button was tapped. Main thread only.
class GVSearchField : public pf::TextField {
public:
    // initWithFrame: the text field, then xTapped NO.
    static std::shared_ptr<GVSearchField> create(const pf::Rect& frame = {});
    explicit GVSearchField(const pf::Rect& frame = {});

    // A YES refuses the next attempt to focus the field, and only that one.
    bool canBecomeFirstResponder() override;

    // The field's own rect, 10 points further right.
    pf::Rect leftViewRectForBounds(const pf::Rect& bounds) override;
    // From the field's own rect (x, y, w, h): (x + 5, the bounds' middle less half the height of a space in the
    // field's font, rounded, w - 8, h).
    pf::Rect textRectForBounds(const pf::Rect& bounds) override;
    pf::Rect editingRectForBounds(const pf::Rect& bounds) override;
    // (x, y + 1, w, 30).
    pf::Rect borderRectForBounds(const pf::Rect& bounds) override;
    // Without a placeholder colour the field's own drawing; with one, the placeholder (if any) in that colour, the
    // field's font and alignment, truncated at the tail.
    void drawPlaceholderInRect(const pf::Rect&) override;

    // The field's offset inside a mini bar, the same for both states.
    pf::Point _offsetForMiniBarState(bool mini) const;

    bool xTapped() const { return m_xTapped; }
    void setXTapped(bool tapped) { m_xTapped = tapped; }
    const std::optional<pf::Color>& placeholderTextColor() const { return m_placeholderTextColor; }
    void setPlaceholderTextColor(std::optional<pf::Color> color) { m_placeholderTextColor = std::move(color); }

    pf::String className() const override { return "GVSearchField"; }

private:
    bool m_xTapped { false };
    std::optional<pf::Color> m_placeholderTextColor;
};
