#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/TextFrame.h"
#include "platform/ui/View.h"

#include <optional>

namespace pf {

// Read-only text: plain text in one font and colour, or attributed text whose characters without a font or colour
// take the label's. The text is laid out by TextFrame in the bounds' width, at most numberOfLines lines (0: as many
// as there are), and centred vertically in the bounds. When text is left over (or a single line is too wide) the
// last line shown ends with an ellipsis, unless the line break mode is Clip; the head and middle modes cut the tail
// as well. Not interactive, not opaque, redrawn when resized. Main thread only.
class Label : public View {
public:
    using Alignment = TextAttributes::Alignment;
    using LineBreak = TextAttributes::LineBreak;

    explicit Label(const Rect& frame = {});
    static std::shared_ptr<Label> create(const Rect& frame = {});

    // Null until set. Setting the text replaces attributed text.
    const String& text() const { return m_text; }
    virtual void setText(const String&);
    // The attributed text as set, or the plain text with the label's font and colour.
    AttributedString attributedText() const;
    void setAttributedText(const std::optional<AttributedString>&);

    const Font& font() const { return m_font; } // the system font at 17 points
    void setFont(const Font&);
    const Color& textColor() const { return m_textColor; } // black
    void setTextColor(const Color&);
    const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color>);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool);
    bool isEnabled() const { return m_enabled; }
    // A disabled label draws its text at a third of its alpha.
    void setEnabled(bool);
    Alignment textAlignment() const { return m_alignment; } // natural
    void setTextAlignment(Alignment);
    LineBreak lineBreakMode() const { return m_lineBreak; } // truncate tail
    void setLineBreakMode(LineBreak);
    int64_t numberOfLines() const { return m_numberOfLines; } // 1
    // Negative counts read as 0.
    virtual void setNumberOfLines(int64_t);
    // A one-line label that adjusts its font size shrinks its text to fit the bounds' width, but never below the
    // minimum scale factor of each font's size; what still does not fit is then cut as the line break mode says. A
    // factor of 0 or less, or 1 or more, never shrinks.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; } // NO
    void setAdjustsFontSizeToFitWidth(bool);
    double minimumScaleFactor() const { return m_minimumScaleFactor; } // 0
    void setMinimumScaleFactor(double);
    // The scale the fonts are drawn at for a width: 1 unless the text shrinks to fit it.
    double fontScaleForWidth(double width) const;

    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color>);
    Size shadowOffset() const { return m_shadowOffset; } // (0, -1)
    void setShadowOffset(Size);

    // The smallest size holding the text's lines within the size's width (a zero or negative width does not
    // wrap), rounded up to whole points; the zero size for empty text.
    Size sizeThatFits(Size) override;
    // The unwrapped text's size; its baselines as laid out at that size.
    Size intrinsicContentSize() override { return sizeThatFits({ 0, 0 }); }
    std::optional<double> firstBaselineOffsetFromTop() override;
    std::optional<double> lastBaselineOffsetFromBottom() override;
    // Where the text's lines go inside the bounds: their size, at the bounds' origin. Subclasses move it.
    virtual Rect textRectForBounds(const Rect& bounds, int64_t numberOfLines);
    // Draws the lines into the rect from its top, aligned in its width; subclasses decorate or move the text.
    virtual void drawTextInRect(const Rect&);
    void drawRect(const Rect&) override;
    String className() const override { return "Label"; }

    struct PlacedLine {
        TextLine line;
        double baseline; // from the top of the text
    };
    // The lines as drawn for a width: wrapped, limited, the last truncated.
    std::vector<PlacedLine> linesForWidth(double width) const;

private:
    AttributedString displayedText(double fontScale = 1) const;
    void changed();

    String m_text;
    std::optional<AttributedString> m_attributedText;
    Font m_font;
    Color m_textColor { Color::black() };
    std::optional<Color> m_highlightedTextColor;
    bool m_highlighted { false };
    bool m_enabled { true };
    Alignment m_alignment { Alignment::Natural };
    LineBreak m_lineBreak { LineBreak::TruncateTail };
    int64_t m_numberOfLines { 1 };
    bool m_adjustsFontSizeToFitWidth { false };
    double m_minimumScaleFactor { 0 };
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset { 0, -1 };
};

} // namespace pf
