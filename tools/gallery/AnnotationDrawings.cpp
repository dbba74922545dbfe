// Highlight line images, margin notes and their layers, over the bundled placeholder artwork.

#include "framework/Kestrun/KRCore/Annotations/KRHighlightRenderingController.h"
#include "framework/Kestrun/KRCore/Annotations/KRMarginNotesController.h"
#include "platform/graphics/ImageContext.h"
#include "tools/gallery/GalleryDrawings.h"

#include <functional>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // The fields display code reads of an annotation.
    struct ShownAnnotation : KRAnnotationProtocol {
        // Only the style and the underline flag vary between the drawings; the other answers are
        // fixed, and every instance gives the same uuid.
        int32_t style { 1 };
        bool underline { false };
        int32_t annotationType() const override { return 2; }
        pf::String annotationLocation() const override { return {}; }
        pf::String annotationNote() const override { return {}; }
        pf::String annotationRepresentativeText() const override { return {}; }
        pf::String annotationSelectedText() const override { return {}; }
        pf::String annotationUuid() const override { return "gallery"; }
        std::optional<pf::Date> annotationCreationDate() const override { return std::nullopt; }
        std::optional<pf::Date> annotationModificationDate() const override { return std::nullopt; }
        int32_t annotationStyle() const override { return style; }
        std::optional<bool> optionalAnnotationIsUnderline() const override { return underline; }
    };

    // Makes a new highlight with its own annotation on each call, so rows that ask for the same
    // style share no state. The lines are not set here: most drawings pass a line separately, and
    // multiplyRendering adds its own.
    std::shared_ptr<KRHighlight> highlight(int32_t style, bool underline = false)
    {
        auto annotation = std::make_shared<ShownAnnotation>();
        annotation->style = style;
        annotation->underline = underline;
        auto made = std::make_shared<KRHighlight>();
        made->setAnnotation(annotation);
        return made;
    }

    // The current rect is the highlighted part and the full rect the whole line around it, so the
    // drawings keep the first inside the second or equal to it. The underline sits 3 points above
    // the bottom of the current rect: for y 40 and height 20 that is 57.
    std::shared_ptr<KRHighlightLine> line(const Rect& current, const Rect& full, int32_t direction = 0)
    {
        auto made = std::make_shared<KRHighlightLine>();
        made->setCurrentLineRect(current);
        made->setFullLineRect(full);
        made->setUnderlineDirection(direction);
        made->setUnderlinePosition(current.maxY() - 3);
        return made;
    }

    // Dark bars where words would be, for the multiply pass.
    std::shared_ptr<const pf::BitmapImage> wordBars(pf::Size size)
    {
        // The image has to be taken between begin and end, while this context is still the current
        // one.
        pf::ImageContext::begin(size, false, 0);
        auto* context = pf::ImageContext::current();
        context->setFillColor(Color::grey(0.25));
        // Bars are 26 wide with gaps of 8. A width of 200 gives six, at 4, 38, 72, 106, 140 and
        // 174, the last ending exactly at the edge. The test asks for only 20 points of room, so
        // at other widths the last bar may be cut off by the edge.
        for (double x = 4; x + 20 < size.width; x += 34)
            context->fillRect(Rect(x, size.height * 0.3, 26, size.height * 0.45));
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image->bitmap();
    }

    using Row = std::function<std::shared_ptr<pf::Image>()>;

    // Each row's image on its own background, stacked with 8 points between them.
    std::shared_ptr<const pf::BitmapImage> stack(double width, const std::vector<std::pair<Color, Row>>& rows)
    {
        // All images are made before the canvas is opened, because its height depends on theirs.
        // This also keeps a row's own image contexts from being nested inside this one.
        std::vector<std::shared_ptr<pf::Image>> images;
        double height = 8;
        for (const auto& row : rows) {
            // A null image is stored too, so that images[i] goes on matching rows[i].
            images.push_back(row.second());
            height += (images.back() ? images.back()->size().height : 0) + 16;
        }
        pf::ImageContext::begin({ width, height }, true, 0);
        auto* context = pf::ImageContext::current();
        double y = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Must follow the same sum as the height above: the image plus 8 points over and under
            // it, so 20 points make a row of 36. A row without an image still shows as an empty
            // band of 16.
            double rowHeight = (images[i] ? images[i]->size().height : 0) + 16;
            context->setFillColor(rows[i].first);
            context->fillRect(Rect(0, y, width, rowHeight));
            if (images[i])
                images[i]->drawAtPoint({ 8, y + 8 });
            y += rowHeight;
        }
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image->bitmap();
    }

    // The backgrounds that go with the inverted flag: day for false, night for true.
    const Color day = Color::white();
    const Color night = Color::grey(0.1);

    // Builds eight rows from three nested choices: the first four are day and the last four night,
    // each half has two several-pass rows before two single-pass ones, and style 3 comes before
    // style 2 in every pair.
    std::shared_ptr<const pf::BitmapImage> highlightLines()
    {
        // The highlighted part covers x 40 to 240 of a line that runs from 20 to 340, so it
        // touches neither end.
        auto text = line(Rect(40, 100, 200, 20), Rect(20, 100, 320, 20));
        // The bars are made at exactly the size of the current rect, 200 by 20.
        text->setMultiplyImage(wordBars({ 200, 20 }));
        auto plain = line(Rect(140, 130, 160, 20), Rect(20, 130, 320, 20));
        std::vector<std::pair<Color, Row>> rows;
        for (bool inverted : { false, true }) {
            for (bool singlePass : { false, true }) {
                for (int32_t style : { 3, 2 }) {
                    auto shown = style == 3 ? text : plain;
                    // The row runs later, inside stack, when the loop variables have moved on.
                    // Capturing by value keeps each row's own style and flags, and the shared
                    // pointer keeps its line alive.
                    rows.push_back({ inverted ? night : day, [=] {
                                        return KRHighlightRenderingController::imageForLine(
                                            *shown, *highlight(style), inverted, false, singlePass);
                                    } });
                }
            }
        }
        return stack(260, rows);
    }

    // Draws the same line twice, once for each background. The style is 1 in both rows, and it is
    // the underline flag on the annotation that sets these highlights apart from the others.
    std::shared_ptr<const pf::BitmapImage> underline()
    {
        auto underlined = line(Rect(60, 40, 180, 20), Rect(20, 40, 300, 20));
        std::vector<std::pair<Color, Row>> rows;
        for (bool inverted : { false, true })
            rows.push_back({ inverted ? night : day, [=] {
                                return KRHighlightRenderingController::imageForLine(
                                    *underlined, *highlight(1, true), inverted);
                            } });
        return stack(220, rows);
    }

    // Being vertical is told in two places, as direction 1 on the line and as a flag on the
    // highlight, and this drawing sets both. The rects are upright to match: 140 points
    // highlighted within a line of 200.
    std::shared_ptr<const pf::BitmapImage> verticalLine()
    {
        auto upright = line(Rect(10, 30, 20, 140), Rect(10, 10, 20, 200), 1);
        auto vertical = highlight(5);
        vertical->setIsVertical(true);
        return stack(
            80, { { day, [=] { return KRHighlightRenderingController::imageForLine(*upright, *vertical, false); } } });
    }

    // Here the current and full rects are the same, so the highlight reaches both ends of the
    // line. The canvas of 940 leaves room for 900 points after the inset of 8.
    std::shared_ptr<const pf::BitmapImage> wideLineOnNarrowMask()
    {
        auto wide = line(Rect(0, 0, 900, 18), Rect(0, 0, 900, 18));
        return stack(940,
            { { day, [=] { return KRHighlightRenderingController::imageForLine(*wide, *highlight(4), false); } } });
    }

    // Text-like bars, then the line layer rendered over them in multiply blending: the bars stay dark under the band.
    std::shared_ptr<const pf::BitmapImage> multiplyRendering()
    {
        // Unlike the row drawings, which call the static image function, this one needs a
        // controller instance, because the layers belong to it. Filters are allowed before the
        // highlight is added, so the setting is already in force when its layers are made.
        KRHighlightRenderingController controller;
        controller.setCanUseFilters(true);
        auto shown = highlight(3);
        shown->setLines({ line(Rect(30, 20, 180, 20), Rect(10, 20, 240, 20)) });
        auto key = std::make_shared<pf::Object>();
        controller.addHighlight(shown, key);
        // Takes the first layer, which is enough for a highlight of one line; at() throws if the
        // controller made none.
        auto layer = controller.highlightLayers().at(0);
        pf::ImageContext::begin({ 260, 64 }, true, 0);
        auto* context = pf::ImageContext::current();
        // The white ground and the bars must be in the context before the layer is rendered.
        // Multiplying darkens what is already there: white takes on the colour of the band, and
        // dark grey stays dark.
        context->setFillColor(Color::white());
        context->fillRect(Rect(0, 0, 260, 64));
        // The bars reach beyond the line on both sides. Seven of them lie between x 14 and 244,
        // while the line's rect runs from 30 to 210, so the last bar, at 218 to 244, shows how one
        // looks without the band.
        auto bars = wordBars({ 240, 24 });
        context->drawImageFlipped(Rect(10, 18, 240, 24), *bars);
        layer->renderInContext(*context);
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image->bitmap();
    }

    // The margin markers of three themes, day on white and night on dark, each plain and then pressed.
    std::shared_ptr<const pf::BitmapImage> marginMarkers()
    {
        using Maker = std::shared_ptr<KRAnnotationTheme> (*)(bool);
        // Holds the factories and not finished themes, so each can be called once with false for
        // the day row and once with true for the night row.
        const Maker themes[]
            = { &KRAnnotationTheme::greenTheme, &KRAnnotationTheme::pinkTheme, &KRAnnotationTheme::underlineTheme };
        pf::ImageContext::begin({ 180, 80 }, true, 0);
        auto* context = pf::ImageContext::current();
        for (int row = 0; row < 2; ++row) {
            bool inverted = row == 1;
            context->setFillColor(inverted ? night : day);
            context->fillRect(Rect(0, row * 40, 180, 40));
            for (int column = 0; column < 3; ++column) {
                auto note = std::make_shared<KRMarginNote>();
                note->setTheme(themes[column](inverted));
                auto plain = KRMarginNotesController::p_imageForMarginNote(*note);
                auto pressed = KRMarginNotesController::p_highlightedImageForMarginNote(*note);
                // Each column is 58 points wide, with the pressed marker 24 to the right of the
                // plain one: column 2 has them at x 124 and 148. A marker without an image leaves
                // its place blank and does not shift the others.
                if (plain)
                    plain->drawAtPoint({ 8.0 + column * 58, 9.0 + row * 40 });
                if (pressed)
                    pressed->drawAtPoint({ 32.0 + column * 58, 9.0 + row * 40 });
            }
        }
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image->bitmap();
    }

} // namespace

// Pairs each name and description with a function that is not called here, so building the list
// draws nothing. The descriptions repeat styles, widths and row order from the functions above and
// have to be changed along with them.
std::vector<Drawing> annotationDrawings()
{
    return {
        { "highlight_lines",
            "Highlight lines of styles 3 and 2: day several-pass, day single-pass, night several-pass, "
            "night single-pass; the style 3 lines carry a multiply image",
            highlightLines },
        { "highlight_underline", "An underline, day and night", underline },
        { "highlight_vertical_line", "A vertical line (direction 1) of style 5", verticalLine },
        { "highlight_wide_line_narrow_mask", "A line of 900 points over the 800-point mask", wideLineOnNarrowMask },
        { "margin_note_markers",
            "Margin markers of the green, pink and underline themes, day and night, each plain "
            "and pressed (darkened)",
            marginMarkers },
        { "highlight_layer_multiply", "A line layer rendered offline in multiply blending over text-like bars",
            multiplyRendering },
    };
}

} // namespace Gallery
