#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/text/AttributedString.h"

namespace pf {

class GraphicsContext;

// Plain single-style text: measured and drawn with pango, upright in a flipped (top-left) user space.
namespace TextDrawing {

    enum class Alignment { Left, Center, Right };

    // The size of one line of text (no wrapping).
    Size sizeWithFont(const String& text, const Font&);
    // The bounds of the text wrapped into the width (word wrapping); a zero or negative width does not wrap.
    Rect boundingRect(const String& text, const Font&, double width);
    // Wraps into the rect's width and cuts at its bottom; answers the size drawn.
    Size drawInRect(
        GraphicsContext&, const String& text, const Rect&, const Font&, const Color&, Alignment = Alignment::Left);
    void drawAtPoint(GraphicsContext&, const String& text, Point, const Font&, const Color&);

    // Attributed text, laid out by TextFrame: the size of its lines wrapped into the width (no wrapping for a zero,
    // negative or infinite width) and cut at the height (infinite: no cut), from the top left.
    Rect boundingRect(const AttributedString&, Size constraint);
    Size size(const AttributedString&);
    // Draws the lines that fit the rect from its top, upright in a flipped (top-left) context; answers the size
    // drawn.
    Size drawInRect(GraphicsContext&, const AttributedString&, const Rect&);

} // namespace TextDrawing

} // namespace pf
