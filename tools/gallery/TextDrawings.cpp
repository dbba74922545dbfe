// Text frames and labels.

#include "platform/device/Device.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/TextFrame.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;
    using pf::TextAttributes::attributes;

    // Left-to-right and right-to-left paragraphs with embedded runs of the other direction, in two colours and two
    // fonts, wrapped into a frame; the frame, line origins and run boxes are outlined so the layout shows.
    std::shared_ptr<const pf::BitmapImage> mixedDirectionFrame()
    {
        // At scale 2 the bitmap measures 520 × 300 pixels, while the drawing code below keeps to
        // points.
        constexpr double scale = 2, width = 260, height = 150;
        auto bitmap = pf::BitmapContext::create(static_cast<int64_t>(width * scale),
            static_cast<int64_t>(height * scale), pf::BitmapContext::Layout::AlphaLast);
        auto& context = bitmap->context();
        // A y-up space in points, as text frames expect.
        context.scale(scale, scale);
        context.setFillColor(Color::white());
        context.fillRect(Rect(0, 0, width, height));

        auto plain = attributes(pf::Font::systemFont(13), Color::black());
        auto accent = attributes(pf::Font::boldSystemFont(13), Color::rgb(0.1, 0.35, 0.75));
        // The pieces are appended in reading order, not in the order they appear on screen;
        // placing the right-to-left runs is left to the text frame. The line break after "side by
        // side." ends the first paragraph.
        pf::MutableAttributedString text(pf::AttributedString(u"Podcasts in ", plain));
        text.append(pf::AttributedString(u"\u05E2\u05D1\u05E8\u05D9\u05EA", accent));
        text.append(pf::AttributedString(u" and ", plain));
        text.append(pf::AttributedString(u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", accent));
        text.append(pf::AttributedString(u" play side by side.\n", plain));
        // This paragraph mirrors the first: it opens and closes with right-to-left words and has
        // the left-to-right run in the middle.
        text.append(pf::AttributedString(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD ", plain));
        text.append(
            pf::AttributedString(u"Hello 2026", attributes(pf::Font::systemFont(13), Color::rgb(0.7, 0.2, 0.1))));
        text.append(pf::AttributedString(
            u" \u05E4\u05E8\u05E7 \u05E8\u05D0\u05E9\u05D5\u05DF \u05D1\u05E1\u05D3\u05E8\u05D4", plain));

        // A margin of 10 points on each side leaves 240 × 130 for the text, narrow enough to show
        // wrapping.
        Rect frameRect(10, 10, width - 20, height - 20);
        pf::TextFrame frame = pf::TextFrame::create(text, frameRect);
        context.setStrokeColor(Color::grey(0.75));
        context.setLineWidth(0.5);
        context.strokeRect(frameRect);
        auto origins = frame.lineOrigins();
        // Line origins are relative to the frame rectangle, so its lower-left corner is added to
        // reach the context's space; an origin of (0, 100) becomes (10, 110). Origins and lines
        // are matched by index.
        for (size_t i = 0; i < frame.lines().size(); ++i) {
            const pf::TextLine& line = frame.lines()[i];
            pf::Point origin { frameRect.minX() + origins[i].x, frameRect.minY() + origins[i].y };
            for (const auto& run : line.glyphRuns()) {
                // Right-to-left runs in a warm tint, left-to-right in a cool one.
                context.setFillColor(run.isRightToLeft() ? Color::rgb(1, 0.9, 0.8) : Color::rgb(0.88, 0.93, 1));
                // With y pointing up, the box starts below the baseline by the descent. For a
                // baseline at 100, an ascent of 12 and a descent of 3 it spans 97 to 112. Ascent
                // and descent come from the line, so the boxes of one line share a height even
                // where regular and bold fonts mix.
                context.fillRect(Rect(origin.x + run.position().x, origin.y - line.descent(), run.typographicWidth(),
                    line.ascent() + line.descent()));
            }
            // A 3-point square centred on the line origin. It follows the run boxes because the
            // first of them could otherwise paint over it.
            context.setFillColor(Color::rgb(0.8, 0.1, 0.1));
            context.fillRect(Rect(origin.x - 1.5, origin.y - 1.5, 3, 3));
        }
        // The text goes on last, since the opaque tints would cover it.
        frame.draw(context);
        return bitmap->makeImage();
    }

    // Gives the sample labels a shared font and a pale background that makes each frame's extent
    // visible. Callers change the returned label afterwards, so their settings replace these.
    std::shared_ptr<pf::Label> label(const Rect& frame, const char16_t* text)
    {
        auto made = pf::Label::create(frame);
        made->setText(pf::String(text));
        made->setFont(pf::Font::systemFont(12));
        made->setBackgroundColor(Color::rgb(0.93, 0.93, 0.9));
        return made;
    }

    // Labels: the three alignments, a tail-truncated line, wrapping limited to two lines, a shadow, a disabled one
    // and attributed text.
    std::shared_ptr<const pf::BitmapImage> labels()
    {
        auto& device = pf::Device::current();
        // Kept so that the shared device gets its own screen back once the window is rendered; the
        // drawing needs a main screen as large as its 240 × 200 window.
        pf::ScreenFacts saved = device.mainScreen();
        pf::ScreenFacts screen = saved;
        screen.boundsWidth = 240;
        screen.boundsHeight = 200;
        device.setMainScreen(screen);
        auto window = pf::Window::create(Rect(0, 0, 240, 200));
        window->setBackgroundColor(Color::white());

        auto left = label(Rect(10, 10, 105, 22), u"Left");
        left->setTextAlignment(pf::Label::Alignment::Left);
        auto center = label(Rect(125, 10, 105, 22), u"Centre");
        center->setTextAlignment(pf::Label::Alignment::Center);
        auto right = label(Rect(10, 38, 105, 22), u"Right");
        right->setTextAlignment(pf::Label::Alignment::Right);
        // No alignment is set here, so the picture shows where the default one puts right-to-left
        // text.
        auto hebrew = label(Rect(125, 38, 105, 22), u"\u05E9\u05DC\u05D5\u05DD");
        auto truncated = label(Rect(10, 66, 220, 22), u"A title far too long to fit on one line of this label");
        auto wrapped = label(Rect(10, 94, 220, 40),
            u"Two lines at most: the text wraps by words and the second line ends with an ellipsis when it runs out");
        // The text is longer than two lines of 220 points can hold, so this limit is what brings
        // out the ellipsis.
        wrapped->setNumberOfLines(2);
        auto shadowed = label(Rect(10, 140, 105, 24), u"Shadowed");
        // The helper's font and pale background are replaced: white text needs the darker blue
        // behind it, and the larger bold letters let the one-point shadow show.
        shadowed->setFont(pf::Font::boldSystemFont(14));
        shadowed->setTextColor(Color::white());
        shadowed->setShadowColor(Color::grey(0, 0.6));
        shadowed->setShadowOffset(pf::Size { 1, 1 });
        shadowed->setBackgroundColor(Color::rgb(0.3, 0.5, 0.8));
        auto disabled = label(Rect(125, 140, 105, 24), u"Disabled");
        disabled->setEnabled(false);
        // Made without the helper, because its content is attributed text and it should have no
        // background of its own.
        auto rich = pf::Label::create(Rect(10, 170, 220, 22));
        pf::MutableAttributedString text(pf::AttributedString(u"Attributed "));
        text.append(pf::AttributedString(u"bold red", attributes(pf::Font::boldSystemFont(12), Color::red())));
        text.append(pf::AttributedString(u" and plain"));
        rich->setAttributedText(pf::AttributedString(text));
        // Set after the attributed text on purpose to keep: the first and last pieces carry no
        // attributes, while "bold red" brings its own font and colour, so the picture shows how
        // the label's settings combine with both kinds.
        rich->setFont(pf::Font::systemFont(12));
        rich->setTextColor(Color::rgb(0.2, 0.4, 0.2));
        // The frames do not overlap, so the order in which the labels are added does not affect
        // the picture.
        for (auto& view : { left, center, right, hebrew, truncated, wrapped, shadowed, disabled, rich })
            window->addSubview(view);
        window->makeKeyAndVisible();
        auto render = pf::testing::renderWindow(*window);
        device.setMainScreen(saved);
        return render;
    }

} // namespace

// Both functions are listed directly, without a virtual clock around them, as neither one advances
// time.
std::vector<Drawing> textDrawings()
{
    return {
        { "text_frame_mixed_direction",
            "A text frame of left-to-right and right-to-left paragraphs with embedded runs; run boxes tinted by "
            "direction, line origins in red",
            mixedDirectionFrame },
        { "labels", "Labels: alignments, truncation, two-line wrapping, shadow, disabled and attributed text", labels },
    };
}

} // namespace Gallery
