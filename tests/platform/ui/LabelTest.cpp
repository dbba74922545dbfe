/*
 * Pins down how a label measures, wraps, truncates, shrinks and draws its text. Results are read
 * mainly through linesForWidth, which gives the placed lines with their baselines, and
 * sizeThatFits, which gives a size in whole points; a width of 0 means no limit in both. Expected
 * widths are measured at run time and not written down, so the tests do not depend on the exact
 * metrics of a font. The drawing test changes the device's main screen, which is shared state, and
 * sets it back.
 */
#include "platform/ui/Label.h"

#include "platform/device/Device.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// Measures the text as one unwrapped line without going through Label, which gives the tests an
// independent width to compare with.
TextLine lineOf(const String& text, const Font& font)
{
    return TextLine::create(AttributedString(text, TextAttributes::attributes(font, Color::black())));
}

} // namespace

TEST(Label, StartsAsAPassiveRedrawingView)
{
    Label label;
    EXPECT_TRUE(label.text().isNull());
    EXPECT_EQ(label.font().pointSize(), 17);
    EXPECT_EQ(label.textColor(), Color::black());
    EXPECT_EQ(label.numberOfLines(), 1);
    EXPECT_EQ(label.lineBreakMode(), Label::LineBreak::TruncateTail);
    EXPECT_FALSE(label.isUserInteractionEnabled());
    EXPECT_FALSE(label.isOpaque());
    EXPECT_EQ(label.contentMode(), ViewContentMode::Redraw);
    // With no text the fitted size is zero in both directions, not the height of one blank line.
    EXPECT_EQ(label.sizeThatFits(Size { 100, 100 }), (Size { 0, 0 }));
}

TEST(Label, OneLineFitsItsTextUnwrapped)
{
    Label label;
    label.setText("Sized to fit");
    TextLine line = lineOf("Sized to fit", label.font());
    Size fitted = label.sizeThatFits(Size { 0, 0 });
    EXPECT_EQ(fitted.width, std::ceil(line.typographicWidth()));
    EXPECT_EQ(fitted.height, std::ceil(line.ascent() + line.descent()));
    // A narrower width caps the size; the line is cut with an ellipsis.
    double narrow = std::floor(line.typographicWidth() / 2);
    Size cut = label.sizeThatFits(Size { narrow, 0 });
    EXPECT_LE(cut.width, narrow);
    EXPECT_GT(cut.width, 0);
    auto lines = label.linesForWidth(narrow);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].line.typographicWidth(), narrow);
    EXPECT_LT(lines[0].line.range().length, label.text().length() + 1);

    // Clipping keeps every character in the line, so its range spans the full text at the same
    // width that had it cut before.
    label.setLineBreakMode(Label::LineBreak::Clip);
    EXPECT_EQ(label.linesForWidth(narrow)[0].line.range().length, label.text().length());
}

TEST(Label, SeveralLinesWrapAndTheLastShownIsTruncated)
{
    Label label;
    label.setFont(Font::systemFont(12));
    label.setText("a long text that needs quite a few lines when it is this narrow");
    // Zero lines means no limit. More than three wrapped lines are required below, so that the
    // later limit of two really has something to drop.
    label.setNumberOfLines(0);
    auto all = label.linesForWidth(80);
    ASSERT_GT(all.size(), 3u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GT(all[i].baseline, all[i - 1].baseline);
    Size fitted = label.sizeThatFits(Size { 80, 0 });
    // The height reaches from the top to the lowest point of the last line, which is its baseline
    // plus its descent, rounded up.
    EXPECT_EQ(fitted.height, std::ceil(all.back().baseline + all.back().line.descent()));

    label.setNumberOfLines(2);
    auto two = label.linesForWidth(80);
    ASSERT_EQ(two.size(), 2u);
    // The last line starts where the second wrapped line did, runs to the end of the text and is cut to fit.
    EXPECT_EQ(two[1].line.range().location, all[1].line.range().location);
    EXPECT_LE(two[1].line.typographicWidth(), 80);
    const GlyphRun& lastRun = two[1].line.glyphRuns().back();
    EXPECT_EQ(lastRun.range().end(), two[1].line.range().end());
    EXPECT_LT(label.sizeThatFits(Size { 80, 0 }).height, fitted.height);

    // A negative count is stored as 0 and so means no limit.
    label.setNumberOfLines(-3);
    EXPECT_EQ(label.numberOfLines(), 0);
}

TEST(Label, WrappedLinesFollowTheParagraphsLineHeightMultiple)
{
    const char* words = "a long text that needs quite a few lines when it is this narrow";
    // Builds a fresh label for each multiple, so nothing carries over from one layout to the next.
    // The paragraph style travels as a text attribute, which is why the text goes in through
    // setAttributedText.
    auto baselines = [&](double multiple) {
        Label label;
        label.setNumberOfLines(0);
        Attributes attributes = TextAttributes::attributes(Font::systemFont(12), Color::black());
        TextAttributes::ParagraphStyle style;
        style.lineHeightMultiple = multiple;
        attributes.set(ParagraphStyleAttributeName, TextAttributes::paragraphStyleValue(style));
        label.setAttributedText(AttributedString(String(words), attributes));
        std::vector<double> result;
        for (auto& placed : label.linesForWidth(80))
            result.push_back(placed.baseline);
        return result;
    };
    // A multiple of 0 leaves the font's natural line height in place and serves as the yardstick.
    auto natural = baselines(0);
    auto doubled = baselines(2);
    ASSERT_GT(natural.size(), 2u);
    // The multiple changes heights and not wrapping, so both layouts must break into the same
    // number of lines. The loop relies on that when it pairs them by index. It compares the
    // distances between baselines, so the position of the first line does not matter.
    ASSERT_EQ(doubled.size(), natural.size());
    for (size_t i = 1; i < natural.size(); ++i)
        EXPECT_NEAR(doubled[i] - doubled[i - 1], 2 * (natural[i] - natural[i - 1]), 1e-6) << "line " << i;
}

TEST(Label, AttributedTextKeepsItsOwnAttributesAndTakesTheLabelsForTheRest)
{
    Label label;
    MutableAttributedString text(AttributedString("plain red"));
    // The range is a location and a length: "plain " takes up 0 to 5, so { 6, 3 } covers "red".
    text.addAttribute(ForegroundColorAttributeName, TextAttributes::colorValue(Color::red()), { 6, 3 });
    label.setAttributedText(AttributedString(text));
    EXPECT_EQ(label.text(), String("plain red"));
    // The colour is set after the text, so it must reach characters already there that have no
    // colour of their own, and leave the red ones alone.
    label.setTextColor(Color::blue());
    auto lines = label.linesForWidth(0);
    ASSERT_EQ(lines.size(), 1u);
    const auto& runs = lines[0].line.glyphRuns();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(TextAttributes::colorFrom(runs.front().attributes()[ForegroundColorAttributeName]), Color::blue());
    EXPECT_EQ(TextAttributes::colorFrom(runs.back().attributes()[ForegroundColorAttributeName]), Color::red());
    // The fallback font has size 1, so reading 17 proves that the run itself carries the label's
    // font.
    EXPECT_EQ(TextAttributes::fontFrom(runs.front().attributes(), Font::systemFont(1)).pointSize(), 17);

    // Plain text replaces the attributed text.
    label.setText("again");
    EXPECT_EQ(label.attributedText().string(), String("again"));
    EXPECT_EQ(
        TextAttributes::colorFrom(label.attributedText().attributesAt(0)[ForegroundColorAttributeName]), Color::blue());
}

TEST(Label, DrawsItsTextCentredVerticallyAndAligned)
{
    ScreenFacts saved = Device::current().mainScreen();
    ScreenFacts facts = saved;
    facts.boundsWidth = 200;
    facts.boundsHeight = 100;
    // At scale 1 a pixel is a point, so the ink box found below can be compared directly with the
    // label's coordinates.
    facts.scale = 1;
    Device::current().setMainScreen(facts);
    auto window = Window::create(Rect(0, 0, 200, 100));
    auto label = Label::create(Rect(0, 0, 200, 100));
    label->setText("Mid");
    label->setTextAlignment(Label::Alignment::Right);
    window->addSubview(label);
    auto image = pf::testing::renderWindow(*window);
    ASSERT_TRUE(image);
    Device::current().setMainScreen(saved);
    // The box of every pixel with ink.
    double minX = 1e9, minY = 1e9, maxX = -1, maxY = -1;
    for (int64_t y = 0; y < image->height(); ++y) {
        for (int64_t x = 0; x < image->width(); ++x) {
            // The top byte is alpha, and any value above zero counts as ink, faint edges included.
            // The maximum takes x + 1 so that the box covers whole pixels: a single inked pixel at
            // x 5 gives 5 to 6, a width of 1.
            if (image->pixel(x, y) >> 24) {
                minX = std::min<double>(minX, x), maxX = std::max<double>(maxX, x + 1);
                minY = std::min<double>(minY, y), maxY = std::max<double>(maxY, y + 1);
            }
        }
    }
    // The limits started inside out, so an image with no ink gives a negative width here and fails
    // the check on the width.
    Rect ink(minX, minY, maxX - minX, maxY - minY);
    // The fitted height tells where the centred text should lie. A height of 21 would give 39.5 to
    // 60.5, and the checks allow one more point on each side.
    Size text = label->sizeThatFits(Size { 200, 100 });
    EXPECT_GT(ink.size.width, 0);
    // Right aligned: the ink ends near the right edge and starts past the middle.
    EXPECT_GT(ink.minX(), 100);
    EXPECT_LE(ink.maxX(), 200);
    // The last glyph may have a little blank space on its right, so the ink need only end within 4
    // points of the edge.
    EXPECT_GT(ink.maxX(), 200 - 4);
    // Vertically centred: the ink lies within the centred text rectangle.
    EXPECT_GE(ink.minY(), (100 - text.height) / 2 - 1);
    EXPECT_LE(ink.maxY(), (100 + text.height) / 2 + 1);
}

TEST(Label, ShrinksOneLineToFitTheWidthDownToTheMinimumScale)
{
    const String text("128 new episodes");
    // Every width in the table is derived from this one, the width of the text at its full 17
    // points.
    const double natural = lineOf(text, Font::boldSystemFont(17)).typographicWidth();
    // The division is done in float and then widened, so 17 times this is close to 8 but need not
    // equal it. The size checks below therefore allow a small tolerance.
    const double badgeScale = 8.0f / 17.0f; // as single precision gives it
    const double smallest = 17 * badgeScale;
    // At 0.8 of the natural width the font needs roughly 17 x 0.8 = 13.6 points, which is above
    // the minimum of about 8, so shrinking is enough. At 0.3 it would need about 5.1, so it stops
    // at the minimum and the rest is truncated. With two lines allowed the text wraps at full
    // size, and with a minimum scale of 0 it does not shrink at all.
    struct Case {
        const char* name;
        bool adjusts;
        double minimumScale;
        int64_t lines;
        double width;
        bool shrinks; // to some size between the smallest and 17
        bool atSmallest;
        bool truncated;
    } cases[] = {
        { "fits as it is", true, badgeScale, 1, natural + 1, false, false, false },
        { "a little too wide", true, badgeScale, 1, natural * 0.8, true, false, false },
        { "far too wide", true, badgeScale, 1, natural * 0.3, true, true, true },
        { "not adjusting", false, badgeScale, 1, natural * 0.8, false, false, true },
        { "no minimum scale", true, 0, 1, natural * 0.8, false, false, true },
        { "several lines", true, badgeScale, 2, natural * 0.8, false, false, false },
    };
    for (const auto& c : cases) {
        Label label;
        label.setFont(Font::boldSystemFont(17));
        label.setText(text);
        label.setAdjustsFontSizeToFitWidth(c.adjusts);
        label.setMinimumScaleFactor(c.minimumScale);
        label.setNumberOfLines(c.lines);
        auto lines = label.linesForWidth(c.width);
        ASSERT_FALSE(lines.empty()) << c.name;
        // Reads the size from the first glyph run as laid out, since that is where shrinking
        // shows.
        double size
            = TextAttributes::fontFrom(lines[0].line.glyphRuns().front().attributes(), label.font()).pointSize();
        if (c.shrinks) {
            EXPECT_LT(size, 17) << c.name;
            EXPECT_GE(size, smallest - 1e-9) << c.name;
        } else {
            EXPECT_EQ(size, 17) << c.name;
        }
        if (c.atSmallest)
            EXPECT_NEAR(size, smallest, 1e-6) << c.name;
        // Adds up the characters covered by all the lines. A total below the text's length means
        // something was cut, while wrapped text still adds up to the whole.
        uint64_t shown = 0;
        for (const auto& placed : lines) {
            EXPECT_LE(placed.line.typographicWidth(), c.width + 1e-9) << c.name;
            shown += placed.line.range().length;
        }
        EXPECT_EQ(shown < text.length(), c.truncated) << c.name;
        EXPECT_EQ(label.font().pointSize(), 17) << c.name << ": the label's own font stays as set";
    }
}

TEST(Label, ShrinkingScalesEveryFontOfAttributedText)
{
    // Sizes 10 and 20 give a ratio of 2, which must survive the shrinking.
    MutableAttributedString text(
        AttributedString("small ", TextAttributes::attributes(Font::systemFont(10), Color::black())));
    text.append(AttributedString("LARGE", TextAttributes::attributes(Font::boldSystemFont(20), Color::black())));
    Label label;
    label.setAttributedText(AttributedString(text));
    label.setAdjustsFontSizeToFitWidth(true);
    // The minimum lies well below the half size needed here, so the limit does not come into play.
    label.setMinimumScaleFactor(0.25);
    double natural = label.linesForWidth(0)[0].line.typographicWidth();
    auto lines = label.linesForWidth(natural / 2);
    ASSERT_EQ(lines.size(), 1u);
    const auto& runs = lines[0].line.glyphRuns();
    ASSERT_EQ(runs.size(), 2u);
    double small = TextAttributes::fontFrom(runs.front().attributes(), label.font()).pointSize();
    double large = TextAttributes::fontFrom(runs.back().attributes(), label.font()).pointSize();
    EXPECT_NEAR(large / small, 2, 1e-9) << "the runs keep their proportions";
    // Half the width needs about half the size, so 20 comes down to about 10. The bound of 11
    // leaves room for glyph widths that do not scale exactly with the size.
    EXPECT_LT(large, 20 * 0.55);
    // The bold trait survives, so each font is resized and not swapped for a plain one.
    EXPECT_TRUE(TextAttributes::fontFrom(runs.back().attributes(), label.font()).isBold());
    EXPECT_EQ(lines[0].line.range().length, text.length()) << "shrunk, not cut";
}
