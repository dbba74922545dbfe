#pragma once

#include "platform/foundation/Range.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/text/AttributedString.h"

#include <memory>
#include <optional>
#include <vector>

namespace pf {

class GraphicsContext;

namespace text_detail {
    struct LayoutStorage;
}

// A stretch of one line in one font, one direction and one attribute dictionary. Ranges are UTF-16 ranges of the
// text the line was made from.
class GlyphRun {
public:
    Range range() const { return m_range; }
    const Attributes& attributes() const { return m_attributes; }
    const Font& font() const { return m_font; }
    bool isRightToLeft() const { return m_rightToLeft; }
    // Where the run starts, from the line's origin (y is 0: runs share the baseline).
    Point position() const { return { m_x, 0 }; }
    double typographicWidth() const { return m_width; }

private:
    friend struct text_detail::LayoutStorage;
    friend class TextLine;
    GlyphRun(Range range, Attributes attributes, Font font, bool rightToLeft, double x, double width)
        : m_range(range)
        , m_attributes(std::move(attributes))
        , m_font(std::move(font))
        , m_rightToLeft(rightToLeft)
        , m_x(x)
        , m_width(width)
    {
    }
    Range m_range;
    Attributes m_attributes;
    Font m_font;
    bool m_rightToLeft;
    double m_x;
    double m_width;
    const void* m_pangoRun { nullptr };
};

// One laid-out line: its runs in visual order (left to right) and its metrics. Drawing puts the line's origin (the
// left end of the baseline) at a point in y-up user space.
class TextLine {
public:
    // The whole text on one line, unwrapped. Characters without a font attribute use the system font at 12 points,
    // without a colour black.
    static TextLine create(const AttributedString&);
    // The part of the text in the range, its ranges keeping the text's indices.
    static TextLine create(const AttributedString&, Range);

    Range range() const { return m_range; }
    const std::vector<GlyphRun>& glyphRuns() const { return m_runs; }
    double typographicWidth() const { return m_width; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double leading() const { return m_leading; }
    // The direction of the run that holds the line's first character.
    bool isRightToLeft() const;
    // The distance from the line's origin to the leading edge of the character at the index; an index at the end
    // of the line gives its trailing edge; an index outside the line gives the nearer end.
    double offsetForStringIndex(uint64_t index) const;

    // The line cut to fit the width: the longest prefix of whole graphemes that fits beside the token, followed by
    // the token. A line that already fits comes back as it is; none when not even the token fits. Runs of the
    // prefix keep their ranges; the token's follow right after the prefix.
    std::optional<TextLine> truncated(double width, const AttributedString& token) const;

    // `color`, when given, stands for every run's own colour (a shadow pass).
    void draw(GraphicsContext&, Point origin, const std::optional<Color>& color = std::nullopt) const;

private:
    friend class TextFrame;
    TextLine(std::shared_ptr<text_detail::LayoutStorage>, const void* pangoLine);

    std::shared_ptr<text_detail::LayoutStorage> m_storage;
    const void* m_pangoLine;
    Range m_range;
    std::vector<GlyphRun> m_runs;
    double m_width { 0 };
    double m_ascent { 0 };
    double m_descent { 0 };
    double m_leading { 0 };
};

// Text laid out into a rectangle: lines wrapped to its width and kept while they fit its height. Line origins are
// relative to the rectangle's origin, y up (the first line's origin is near the top, at the height less its
// ascent). Alignment and line breaking come from the paragraph style of the text's first character (natural
// alignment follows each paragraph's direction); a paragraph's writing direction from its first strong character.
class TextFrame {
public:
    // `range` picks the part of the text to lay out (zero length: to the end).
    static TextFrame create(const AttributedString&, const Rect&, Range range = { 0, 0 });
    // Lines flow around the exclusion rects, given in the rectangle's own space (top left, y down): each line is
    // laid out in the widest stretch of the width that no exclusion crosses over the line's height, and a band
    // with no stretch as wide as a point is passed over.
    static TextFrame create(
        const AttributedString&, const Rect&, const std::vector<Rect>& exclusions, Range range = { 0, 0 });

    const Rect& rect() const { return m_rect; }
    const std::vector<TextLine>& lines() const { return m_lines; }
    std::vector<Point> lineOrigins() const { return m_origins; }
    // The characters that fit.
    Range visibleStringRange() const { return m_visible; }
    // Each line at its origin, the rectangle in y-up user space.
    void draw(GraphicsContext&) const;

private:
    Rect m_rect;
    std::vector<TextLine> m_lines;
    std::vector<Point> m_origins;
    Range m_visible;
};

} // namespace pf
