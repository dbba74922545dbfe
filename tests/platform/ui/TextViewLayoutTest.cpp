/*
 * Checks how a text view breaks one fixed paragraph into lines when exclusions, a line limit,
 * insets and padding shape the space. Most tests first lay the text out undisturbed, then change
 * one thing on the container and compare the new lines with that baseline, so they do not depend
 * on exact font measurements. Nothing here needs a window: lines are asked for by width, and sizes
 * through sizeThatFits.
 */
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using pf::Rect;

// Plain ASCII, 80 characters long, so the byte count of a std::string can be compared with ranges
// in the text.
const char* const paragraph = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";

class TextViewLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without inset and padding, line origins share their coordinates with the exclusion
        // rectangles, and the full 120 is there for text.
        view->setTextContainerInset({});
        view->textContainer().setLineFragmentPadding(0);
        view->setAttributedText(pf::AttributedString(
            paragraph, pf::TextAttributes::attributes(pf::Font::systemFont(14), pf::Color::black())));
    }
    std::shared_ptr<pf::TextView> view = pf::TextView::create(Rect(0, 0, 120, 200));
};

TEST_F(TextViewLayoutTest, AnExclusionNarrowsOnlyTheLinesItCrosses)
{
    auto free = view->linesForWidth(120);
    ASSERT_GE(free.size(), 4u);
    // The origin's y is the baseline, so the ascent leads up to the line's top and the descent
    // down to its bottom. The exclusions start 1 below that top and end 1 above that bottom, which
    // keeps them clear of the neighbouring lines.
    double top = free[1].origin.y - free[1].line.ascent();
    double bottom = free[1].origin.y + free[1].line.descent();
    struct Case {
        const char* name;
        Rect exclusion;
        double lineStart; // where the crossed line starts
        double lineEnd; // how far right it may reach
    } cases[] = {
        { "at the right", Rect(80, top + 1, 40, bottom - top - 2), 0, 80 },
        { "at the left", Rect(0, top + 1, 50, bottom - top - 2), 50, 120 },
        { "in the middle, the wider side wins", Rect(30, top + 1, 20, bottom - top - 2), 50, 120 },
    };
    for (const Case& c : cases) {
        // The middle exclusion covers 30 to 50 and leaves 30 on its left and 70 on its right, so
        // the line goes right and starts at 50. The one at the right starts at 80, which leaves 0
        // to 80.
        view->textContainer().setExclusionPaths({ pf::Path::rect(c.exclusion) });
        auto lines = view->linesForWidth(120);
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[0].line.range(), free[0].line.range()) << "the first line is not crossed: " << c.name;
        EXPECT_GE(lines[1].origin.x, c.lineStart - 1e-9) << c.name;
        EXPECT_LE(lines[1].origin.x + lines[1].line.typographicWidth(), c.lineEnd + 1e-9) << c.name;
        // Fewer characters on an unchanged baseline show that the line was narrowed in place and
        // not pushed down.
        EXPECT_LT(lines[1].line.range().length, free[1].line.range().length) << c.name;
        EXPECT_EQ(lines[1].origin.y, free[1].origin.y) << c.name;
        EXPECT_GE(
            lines.back().line.range().location + lines.back().line.range().length, std::string(paragraph).size() - 1)
            << "the rest flows on: " << c.name;
    }
}

TEST_F(TextViewLayoutTest, ALineTheExclusionsCoverIsPassedOver)
{
    auto free = view->linesForWidth(120);
    double top = free[0].origin.y - free[0].line.ascent();
    // The band takes only the top 5 of the first line, but over the full width, so no room is left
    // beside it and the line has to move down.
    view->textContainer().setExclusionPaths({ pf::Path::rect(Rect(0, top, 120, 5)) });
    auto lines = view->linesForWidth(120);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].line.range().location, 0u);
    EXPECT_GT(lines[0].origin.y, free[0].origin.y) << "the text starts below the covered band";
}

TEST_F(TextViewLayoutTest, TheLineLimitCutsTheLastLineWithAnEllipsis)
{
    uint64_t length = std::string(paragraph).size();
    view->textContainer().setMaximumNumberOfLines(2);
    // Kept as the yardstick: the truncated layout below must agree with it up to the start of the
    // second line.
    auto wrapped = view->linesForWidth(120);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_LT(wrapped[1].line.range().location + wrapped[1].line.range().length, length - 1)
        << "word wrapping stops at the limit";

    view->textContainer().setLineBreakMode(pf::TextAttributes::LineBreak::TruncateTail);
    auto cut = view->linesForWidth(120);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].line.range(), wrapped[0].line.range());
    EXPECT_EQ(cut[1].line.range().location, wrapped[1].line.range().location);
    // The ellipsis gets no extra room; the line still has to fit into 120.
    EXPECT_LE(cut[1].line.typographicWidth(), 120 + 1e-9);
    // The rest of the text runs on into the line, cut where the ellipsis still fits after it.
    EXPECT_GT(cut[1].line.range().length, wrapped[1].line.range().length);
    EXPECT_GT(cut[1].line.typographicWidth(), wrapped[1].line.typographicWidth());
    EXPECT_LT(cut[1].line.range().location + cut[1].line.range().length, length);
}

TEST_F(TextViewLayoutTest, TheInsetAndThePaddingFrameTheLinesAndTheFittingSize)
{
    auto plain = view->linesForWidth(120);
    double plainHeight = view->sizeThatFits({ 120, std::numeric_limits<float>::max() }).height;
    // The values are top, left, bottom and right. A width of 135 less 3, 2 and twice 5 leaves the
    // same 120 for text, so the line breaks must not change.
    view->setTextContainerInset({ 8, 3, 8, 2 });
    view->textContainer().setLineFragmentPadding(5);
    auto framed = view->linesForWidth(120 + 3 + 2 + 2 * 5);
    ASSERT_EQ(framed.size(), plain.size());
    EXPECT_EQ(framed[0].origin, pf::Point(3 + 5, plain[0].origin.y + 8));
    EXPECT_EQ(framed[0].line.range(), plain[0].line.range());
    pf::Size fitted = view->sizeThatFits({ 135, std::numeric_limits<float>::max() });
    EXPECT_EQ(fitted.width, 135);
    // The height grows by the 8 above and the 8 below; the padding acts only sideways.
    EXPECT_DOUBLE_EQ(fitted.height, plainHeight + 16);

    view->setText(pf::String());
    EXPECT_TRUE(view->linesForWidth(140).empty());
    // The inset alone makes 16, so a greater height means room for text even though no line is
    // returned.
    EXPECT_GT(view->sizeThatFits({ 140, 1000 }).height, 16) << "an empty text still has one line";
}

} // namespace
