/*
 * Measures and draws text in two ways that share one set of result types. A plain string goes into
 * a short-lived pango layout, whose logical rectangle gives the size and whose glyph outlines are
 * handed to the graphics context to paint. An attributed string goes through a TextFrame, and its
 * size is worked out afterwards from the lines the frame kept. The frame works y-up, so drawing it
 * flips the context first, while the plain path stays y-down throughout.
 */
#include "platform/graphics/TextDrawing.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextFrame.h"

#include <pango/pangocairo.h>

namespace pf::TextDrawing {

namespace {

    struct Layout {
        PangoLayout* layout;
        // A width that is zero, negative or not finite leaves the layout without one, so lines end
        // only at the text's own breaks.
        Layout(const String& text, const Font& font, double width)
        {
            layout = pango_layout_new(Font::pangoContext());
            std::string utf8 = text.utf8();
            pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
            PangoFontDescription* description = font.pangoDescription();
            pango_layout_set_font_description(layout, description);
            pango_font_description_free(description);
            if (width > 0 && std::isfinite(width)) {
                // Pango counts in 1/PANGO_SCALE points, so 100 points become 102400. The lower
                // bound of 1 keeps a tiny positive width from turning into 0.
                pango_layout_set_width(layout, static_cast<int>(clampToInteger(width * PANGO_SCALE, 1, INT32_MAX)));
                pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            }
        }
        ~Layout() { g_object_unref(layout); }
        Rect logicalRect() const
        {
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            return Rect(logical.x / double(PANGO_SCALE), logical.y / double(PANGO_SCALE),
                logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE));
        }
    };

} // namespace

Size sizeWithFont(const String& text, const Font& font)
{
    Layout layout(text, font, 0);
    Rect r = layout.logicalRect();
    // Rounding up gives whole points that still hold the text: 41.2 by 14.5 becomes 42 by 15.
    return { std::ceil(r.size.width), std::ceil(r.size.height) };
}

Rect boundingRect(const String& text, const Font& font, double width)
{
    Layout layout(text, font, width);
    Rect r = layout.logicalRect();
    return Rect(0, 0, r.size.width, r.size.height);
}

Size drawInRect(GraphicsContext& context, const String& text, const Rect& rect, const Font& font, const Color& color,
    Alignment alignment)
{
    Layout layout(text, font, rect.size.width);
    pango_layout_set_alignment(layout.layout,
        alignment == Alignment::Center ? PANGO_ALIGN_CENTER
                                       : (alignment == Alignment::Right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT));
    Rect logical = layout.logicalRect();
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    // The path is not part of what cairo_save keeps, so a path left over from earlier would
    // otherwise join the clip.
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    context.paint(
        [&] {
            cairo_move_to(cr, rect.origin.x, rect.origin.y);
            pango_cairo_layout_path(cr, layout.layout);
        },
        [&] { color.setAsSource(cr); });
    cairo_restore(cr);
    return { std::fmin(logical.size.width, rect.size.width), std::fmin(logical.size.height, rect.size.height) };
}

void drawAtPoint(GraphicsContext& context, const String& text, Point point, const Font& font, const Color& color)
{
    // The extra point each way keeps the wrap width and the clip clear of the measured size, so
    // the text stays on its line.
    Size size = sizeWithFont(text, font);
    drawInRect(context, text, Rect(point, Size { size.width + 1, size.height + 1 }), font, color);
}

namespace {

    // A height no text reaches, standing for "no cut".
    constexpr double unlimited = 1e7;

    // Turns a length that means "no limit" (zero, negative, infinite or NaN) into the large finite
    // one a frame needs, since a frame without a positive size holds no lines.
    double usable(double length)
    {
        return length > 0 && std::isfinite(length) ? std::fmin(length, unlimited) : unlimited;
    }

    Size linesSize(const TextFrame& frame)
    {
        double width = 0;
        double bottom = 0;
        auto origins = frame.lineOrigins();
        for (size_t i = 0; i < frame.lines().size(); ++i) {
            const TextLine& line = frame.lines()[i];
            width = std::fmax(width, line.typographicWidth());
            // Origins are y-up, so the last line's baseline is turned into a distance from the
            // top: height 100, origin 87 and descent 3 give 16. Space below the last line is not
            // counted.
            bottom = frame.rect().size.height - origins[i].y + line.descent();
        }
        return { width, bottom };
    }

} // namespace

Rect boundingRect(const AttributedString& text, Size constraint)
{
    TextFrame frame = TextFrame::create(text, Rect(0, 0, usable(constraint.width), usable(constraint.height)));
    Size size = linesSize(frame);
    return Rect(0, 0, size.width, size.height);
}

Size size(const AttributedString& text)
{
    Rect bounds = boundingRect(text, Size { 0, 0 });
    return { std::ceil(bounds.size.width), std::ceil(bounds.size.height) };
}

Size drawInRect(GraphicsContext& context, const AttributedString& text, const Rect& rect)
{
    Rect area = rect.standardized();
    // The height is passed as it is, unlike the width: a rectangle of no height draws nothing
    // instead of everything.
    TextFrame frame = TextFrame::create(text, Rect(area.origin.x, 0, usable(area.size.width), area.size.height));
    context.saveGState();
    // The frame's space is y-up with its rectangle's bottom at 0.
    context.translate(0, area.maxY());
    context.scale(1, -1);
    frame.draw(context);
    context.restoreGState();
    return linesSize(frame);
}

} // namespace pf::TextDrawing
