/*
 * Lays out attributed text as single lines, wrapped frames and drawn text, and checks the geometry
 * and the string ranges that come back. Ranges count UTF-16 units of the caller's whole string.
 * Line origins are baselines measured upwards from the bottom of the frame, while exclusion rects
 * are measured downwards from its top, and a helper converts between the two. Many tests compare
 * one layout with another of the same text, so expected positions follow from measured ascents and
 * widths instead of fixed numbers.
 */
#include "platform/graphics/TextFrame.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/TextDrawing.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace pf;

namespace {

// Gives the whole string one font and one colour, so a run boundary in the result comes from the
// text itself and not from its attributes.
AttributedString plain(const char16_t* text, double size = 14)
{
    return AttributedString(String(text), TextAttributes::attributes(Font::systemFont(size), Color::black()));
}

// Sums the units held by the runs. A total below the line's length means characters were dropped,
// one above it means some were counted twice.
uint64_t coveredLength(const TextLine& line)
{
    uint64_t total = 0;
    for (auto& run : line.glyphRuns())
        total += run.range().length;
    return total;
}

} // namespace

TEST(TextLine, RangesCountUTF16UnitsAcrossSurrogatePairs)
{
    // "a", an emoji (two units), "é" as e + combining acute, "z".
    AttributedString text = plain(u"a\U0001F600e\u0301z");
    // The units are a at 0, the emoji at 1 and 2, e at 3, the accent at 4 and z at 5. Index 2 is
    // therefore the inside of the surrogate pair.
    ASSERT_EQ(text.length(), 6u);
    TextLine line = TextLine::create(text);
    EXPECT_EQ(line.range(), (Range { 0, 6 }));
    EXPECT_EQ(coveredLength(line), 6u);
    EXPECT_GT(line.typographicWidth(), 0);
    EXPECT_GT(line.ascent(), 0);
    EXPECT_GT(line.descent(), 0);
    for (auto& run : line.glyphRuns()) {
        // No run starts or ends inside the pair.
        EXPECT_NE(run.range().location, 2u);
        EXPECT_NE(run.range().end(), 2u);
    }
}

TEST(TextLine, MixedDirectionTextGivesRightToLeftRunsInVisualOrder)
{
    AttributedString text = plain(u"abc \u05E9\u05DC\u05D5\u05DD def");
    TextLine line = TextLine::create(text);
    // At least three runs are needed: the Latin start, the Hebrew word and the Latin end.
    ASSERT_GE(line.glyphRuns().size(), 3u);
    // The text opens with Latin letters, which makes the line left to right despite the Hebrew
    // inside it.
    EXPECT_FALSE(line.isRightToLeft());
    bool sawHebrew = false;
    double x = 0;
    for (auto& run : line.glyphRuns()) {
        // Runs are listed from left to right on the line, each starting exactly where the widths
        // before it end.
        EXPECT_DOUBLE_EQ(run.position().x, x);
        x += run.typographicWidth();
        // The Hebrew letters occupy units 4 to 7, after the three letters and the space of "abc ",
        // so their run must lie within 4 and 8.
        bool hebrew = run.range().location >= 4 && run.range().end() <= 8;
        EXPECT_EQ(run.isRightToLeft(), hebrew) << run.range().location;
        // Without this flag the loop could pass on a line that has no separate Hebrew run.
        sawHebrew |= hebrew;
    }
    EXPECT_TRUE(sawHebrew);
    EXPECT_NEAR(x, line.typographicWidth(), 1e-6);

    TextLine hebrewFirst = TextLine::create(plain(u"\u05E9\u05DC\u05D5\u05DD abc"));
    EXPECT_TRUE(hebrewFirst.isRightToLeft());
    // In a right-to-left line the first character sits at the right end.
    EXPECT_GT(hebrewFirst.offsetForStringIndex(0), hebrewFirst.offsetForStringIndex(3));
}

TEST(TextLine, RunsEndWhereTheAttributesChange)
{
    MutableAttributedString text(plain(u"redblue"));
    // The range is a location and a length: units 0 to 2 turn red and the remaining four stay
    // black. Font and script are the same throughout, so colour alone causes the split.
    text.addAttribute(ForegroundColorAttributeName, TextAttributes::colorValue(Color::red()), { 0, 3 });
    TextLine line = TextLine::create(text);
    ASSERT_EQ(line.glyphRuns().size(), 2u);
    EXPECT_EQ(line.glyphRuns()[0].range(), (Range { 0, 3 }));
    EXPECT_EQ(TextAttributes::colorFrom(line.glyphRuns()[0].attributes()[ForegroundColorAttributeName]), Color::red());
    EXPECT_EQ(line.glyphRuns()[1].range(), (Range { 3, 4 }));
}

TEST(TextLine, OffsetsGrowAlongALeftToRightLine)
{
    TextLine line = TextLine::create(plain(u"offsets"));
    EXPECT_DOUBLE_EQ(line.offsetForStringIndex(0), 0);
    double previous = 0;
    for (uint64_t index = 1; index <= 7; ++index) {
        double offset = line.offsetForStringIndex(index);
        EXPECT_GT(offset, previous) << index;
        previous = offset;
    }
    // Index 7 is one past the last letter and gives the line's full width; an index far beyond the
    // text is held to the same end.
    EXPECT_NEAR(line.offsetForStringIndex(7), line.typographicWidth(), 1e-6);
    EXPECT_NEAR(line.offsetForStringIndex(99), line.typographicWidth(), 1e-6);
}

TEST(TextLine, TruncationKeepsWholeGraphemesBesideTheToken)
{
    // Each "e" carries a combining accent: a cut may never fall between the two.
    AttributedString text = plain(u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301");
    TextLine line = TextLine::create(text);
    AttributedString token = plain(u"\u2026");
    double tokenWidth = TextLine::create(token).typographicWidth();

    // A line that already fits comes back whole, without the token, so its range is unchanged.
    EXPECT_EQ(line.truncated(line.typographicWidth() + 1, token)->range(), line.range());
    // When not even the token fits there is no line to return, and callers must handle the empty
    // optional.
    EXPECT_FALSE(line.truncated(tokenWidth / 2, token).has_value());

    // The widths cover a cut near the middle, a cut that only just becomes necessary, and room for
    // little more than the token itself.
    for (double width : { line.typographicWidth() / 2, line.typographicWidth() - 1, tokenWidth + 0.5 }) {
        auto cut = line.truncated(width, token);
        ASSERT_TRUE(cut) << width;
        EXPECT_LE(cut->typographicWidth(), width + 1e-6);
        // The range of a cut line counts the token's units too. With three accented letters kept
        // it is 6 + 1 = 7 long, and taking off the token leaves 6, an even number because each
        // grapheme is two units.
        uint64_t prefix = cut->range().length - token.length();
        EXPECT_EQ(prefix % 2, 0u) << "cut inside a grapheme at width " << width;
        // The prefix is the longest that fits: one more grapheme would not.
        MutableAttributedString longer(text.attributedSubstring({ 0, std::min<uint64_t>(prefix + 2, text.length()) }));
        // The token is added back so that the measured width is that of the next longer cut. The
        // substring above is clamped to the text's length, since a prefix plus two units could run
        // past its end.
        longer.append(token);
        EXPECT_GT(TextLine::create(longer).typographicWidth(), width);
    }
}

TEST(TextFrame, WrapsIntoTheWidthAndKeepsTheLinesThatFit)
{
    AttributedString text = plain(u"one two three four five six seven eight nine ten eleven twelve");
    // The frame's origin is deliberately not zero: the line origins checked below are relative to
    // the frame and must not include the 10 or the 20.
    TextFrame tall = TextFrame::create(text, Rect(10, 20, 80, 1000));
    ASSERT_GT(tall.lines().size(), 3u);
    EXPECT_EQ(tall.visibleStringRange(), (Range { 0, text.length() }));
    auto origins = tall.lineOrigins();
    // The first baseline lies one ascent below the top edge, and y grows upwards, so it is near
    // 1000 minus the ascent.
    EXPECT_NEAR(origins[0].y, 1000 - tall.lines()[0].ascent(), 1);
    uint64_t next = 0;
    for (size_t i = 0; i < tall.lines().size(); ++i) {
        // Each line starts where the one before it ended, so the space at a wrap belongs to a line
        // and no unit is lost between two lines.
        EXPECT_EQ(tall.lines()[i].range().location, next);
        next = tall.lines()[i].range().end();
        EXPECT_LE(tall.lines()[i].typographicWidth(), 80 + 1e-6);
        if (i)
            EXPECT_LT(origins[i].y, origins[i - 1].y);
    }

    double lineHeight = tall.lines()[0].ascent() + tall.lines()[0].descent();
    // Room for two and a half lines keeps two: a line that would be cut off at the bottom is left
    // out, and the visible range stops at the end of the second.
    TextFrame shortFrame = TextFrame::create(text, Rect(0, 0, 80, lineHeight * 2.5));
    EXPECT_EQ(shortFrame.lines().size(), 2u);
    EXPECT_EQ(shortFrame.visibleStringRange(), (Range { 0, tall.lines()[1].range().end() }));

    EXPECT_TRUE(TextFrame::create(text, Rect(0, 0, 0, 100)).lines().empty());
    EXPECT_TRUE(TextFrame::create(text, Rect(0, 0, 100, 0)).lines().empty());
}

TEST(TextFrame, ASubrangeKeepsTheCallersIndices)
{
    AttributedString text = plain(u"skip this part");
    // The range picks "this", units 5 to 8. Lines report these positions in the full text, not
    // positions counted from the start of the subrange.
    TextFrame frame = TextFrame::create(text, Rect(0, 0, 500, 100), { 5, 4 });
    ASSERT_EQ(frame.lines().size(), 1u);
    EXPECT_EQ(frame.lines()[0].range(), (Range { 5, 4 }));
    EXPECT_EQ(frame.visibleStringRange(), (Range { 5, 4 }));
}

TEST(TextDrawing, AttributedTextIsMeasuredAndDrawnFromTheTop)
{
    AttributedString text = plain(u"Measure me");
    TextLine line = TextLine::create(text);
    Size size = TextDrawing::size(text);
    // Measured sizes are rounded up to whole units, so a rect of that size never clips the exact
    // line.
    EXPECT_EQ(size.width, std::ceil(line.typographicWidth()));
    EXPECT_EQ(size.height, std::ceil(line.ascent() + line.descent()));
    // A height of 0 sets no limit here, and half the width forces a wrap. A TextFrame with a
    // height of 0, by contrast, holds no lines.
    Rect wrapped = TextDrawing::boundingRect(text, Size { line.typographicWidth() / 2, 0 });
    EXPECT_GT(wrapped.size.height, size.height);

    // Drawn in a flipped context, ink lands in the top rows of the rect, none below the text.
    auto bitmap = BitmapContext::create(120, 60, BitmapContext::Layout::AlphaLast);
    auto& context = bitmap->context();
    // The two steps map y to 60 - y, so the rect's top at y = 10 falls on row 10 of the bitmap
    // data, whose first row is the top one.
    context.translate(0, 60);
    context.scale(1, -1);
    Size drawn = TextDrawing::drawInRect(context, text, Rect(0, 10, 120, 50));
    // Drawing returns the exact height, unlike the measured size above, which is rounded up.
    EXPECT_NEAR(drawn.height, line.ascent() + line.descent(), 1e-6);
    const uint8_t* data = bitmap->data();
    // Counts pixels whose alpha is not zero. Alpha is the fourth byte of each pixel in the
    // AlphaLast layout, hence the + 3, and rows are stepped by bytesPerRow because a row may be
    // longer than its 120 * 4 bytes.
    auto inkInRows = [&](int from, int to) {
        int ink = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < 120; ++x)
                ink += data[y * bitmap->bytesPerRow() + x * 4 + 3] != 0;
        return ink;
    };
    EXPECT_EQ(inkInRows(0, 10), 0);
    EXPECT_GT(inkInRows(10, 10 + static_cast<int>(size.height)), 0);
    // One row below the measured height is left unchecked, which tolerates a soft glyph edge
    // there.
    EXPECT_EQ(inkInRows(10 + static_cast<int>(size.height) + 1, 60), 0);
}

TEST(TextAttributes, ColoursReadBackFromTheirStoredForms)
{
    // One grey and one RGB colour cover both stored forms. The components are exact binary
    // fractions, so plain equality holds after the round trip.
    for (const Color& color : { Color::grey(0, 0.5), Color::rgb(0.25, 0.5, 0.75, 1) })
        EXPECT_EQ(TextAttributes::colorFrom(TextAttributes::colorValue(color)), color);
    EXPECT_EQ(TextAttributes::colorFrom(Value("#ff0000")), Color::rgb(1, 0, 0));
    // In the short form each digit stands for a doubled one: "#0f0" reads as "#00ff00".
    EXPECT_EQ(TextAttributes::colorFrom(Value("#0f0")), Color::rgb(0, 1, 0));
    // Wrong digit counts, digits outside hexadecimal, missing or non-numeric components, NaN and
    // empty text all give no colour instead of a default one.
    for (const char* bad : { "#12", "#gggggg", "RGBA 1 2", "Grey x y", "Grey nan 1", "" })
        EXPECT_FALSE(TextAttributes::colorFrom(Value(bad)).has_value()) << bad;
    EXPECT_FALSE(TextAttributes::colorFrom(Value(3)).has_value());
}

namespace {

// The rects and the band are relative to the frame's top left corner with y downwards, whatever
// the origin of the frame's own rect.
struct ExclusionCase {
    const char* name;
    std::vector<Rect> exclusions;
    // Lines whose top lies in [bandTop, bandBottom) must start at or after minX and end by maxX.
    double bandTop, bandBottom, minX, maxX;
};

// Line tops in the frame's own y-down space.
double lineTop(const TextFrame& frame, size_t i)
{
    // Height minus the origin's y is the depth of the baseline below the top, and the ascent
    // reaches back up from there. With height 400, a baseline at 387 and an ascent of 13, the top
    // is 0.
    return frame.rect().size.height - frame.lineOrigins()[i].y - frame.lines()[i].ascent();
}

} // namespace

TEST(TextFrame, LinesFlowAroundExclusionRects)
{
    AttributedString text = plain(u"The quick brown fox jumps over the lazy dog and keeps running far beyond the "
                                  u"hills while the words wrap around the corner.\nA second paragraph follows.");
    const Rect rect(10, 20, 200, 400);
    // In the first case the band ends at 39, not 40, so a line that starts right at the corner's
    // lower edge is not held to it by rounding. In the last case the free gaps are 30 to 60 and 80
    // to 200; the second is wider, so lines must start at 80.
    const ExclusionCase cases[] = {
        { "top left corner", { Rect(0, 0, 80, 40) }, 0, 40 - 1, 80, 200 },
        { "right edge", { Rect(140, 0, 60, 400) }, 0, 400, 0, 140 },
        { "two rects keep the wider gap", { Rect(0, 0, 30, 400), Rect(60, 0, 20, 400) }, 0, 400, 80, 200 },
    };
    TextFrame plainFrame = TextFrame::create(text, rect);
    for (const auto& c : cases) {
        TextFrame frame = TextFrame::create(text, rect, c.exclusions);
        ASSERT_FALSE(frame.lines().empty()) << c.name;
        // Greater than the count less one means at least as many lines as without exclusions:
        // narrower room cannot need fewer.
        EXPECT_GT(frame.lines().size(), plainFrame.lines().size() - 1) << c.name;
        uint64_t expected = 0;
        for (size_t i = 0; i < frame.lines().size(); ++i) {
            const TextLine& line = frame.lines()[i];
            // Lines follow each other through the text; only the paragraph separator is left between them.
            EXPECT_TRUE(line.range().location == expected || line.range().location == expected + 1)
                << c.name << " line " << i;
            expected = line.range().end();
            double top = lineTop(frame, i);
            // Lines whose top is outside the band are free of its limits.
            if (top < c.bandTop || top >= c.bandBottom)
                continue;
            double x = frame.lineOrigins()[i].x;
            EXPECT_GE(x, c.minX - 1e-6) << c.name << " line " << i;
            EXPECT_LE(x + line.typographicWidth(), c.maxX + 1e-6) << c.name << " line " << i;
        }
        // The frame is tall enough for the narrowed text too, so the exclusions may move text but
        // not hide any.
        EXPECT_EQ(frame.visibleStringRange(), plainFrame.visibleStringRange()) << c.name;
    }
}

TEST(TextFrame, ABandWithNoRoomIsPassedOverAndNoExclusionsLayOutAsBefore)
{
    AttributedString text = plain(u"Short words in a few lines of text for the frame");
    const Rect rect(0, 0, 150, 300);
    // The rect runs from -5 to 195 and so covers the full width of 150 while sticking out on both
    // sides. The first line has to move below 50 and still begin at the first character.
    TextFrame blocked = TextFrame::create(text, rect, { Rect(-5, 0, 200, 50) });
    ASSERT_FALSE(blocked.lines().empty());
    EXPECT_GE(lineTop(blocked, 0), 50 - 1e-6);
    EXPECT_EQ(blocked.lines().front().range().location, 0u);

    // The vector is spelled out to call the overload that takes exclusions, even though it is
    // empty.
    TextFrame none = TextFrame::create(text, rect, std::vector<Rect> {});
    TextFrame plainFrame = TextFrame::create(text, rect);
    ASSERT_EQ(none.lines().size(), plainFrame.lines().size());
    for (size_t i = 0; i < none.lines().size(); ++i)
        EXPECT_EQ(none.lineOrigins()[i], plainFrame.lineOrigins()[i]);

    // Everything excluded: nothing fits, and the layout still ends.
    TextFrame full = TextFrame::create(text, rect, { Rect(0, 0, 150, 300) });
    EXPECT_TRUE(full.lines().empty());
    EXPECT_EQ(full.visibleStringRange().length, 0u);
}

namespace {

// Uses the same font, size and colour as plain() does by default, so the paragraph style is the
// only thing that can make the two layouts differ.
AttributedString spaced(const char16_t* text, const TextAttributes::ParagraphStyle& style)
{
    Attributes attributes = TextAttributes::attributes(Font::systemFont(14), Color::black());
    attributes.set(ParagraphStyleAttributeName, TextAttributes::paragraphStyleValue(style));
    return AttributedString(String(text), attributes);
}

} // namespace

TEST(TextFrame, ParagraphLineSettingsRestackTheLines)
{
    const char16_t* words = u"one two three four five six seven eight nine ten eleven twelve";
    TextFrame natural = TextFrame::create(plain(words), Rect(0, 0, 80, 1000));
    ASSERT_GE(natural.lines().size(), 3u);
    double ascent = natural.lines()[0].ascent();
    double descent = natural.lines()[0].descent();
    double height = ascent + descent;
    // The expected pitches below count ascent and descent only. Any leading would make all of them
    // wrong, so the test stops here if there is some.
    ASSERT_DOUBLE_EQ(natural.lines()[0].leading(), 0) << "the bundled fonts have no leading";

    struct Case {
        const char* name;
        double multiple, maximumHeight, maximumSpacing;
        double pitch; // from one baseline to the next
    };
    // The multiple applies first and the cap second. A natural line is about 16.3 high at size 14,
    // so doubling gives about 32.6 and the cap brings it to 20; capping first would leave 16.3 and
    // then double it to 32.6.
    const Case cases[] = {
        { "none", 0, 0, 0, height },
        { "double", 2, 0, 0, 2 * height },
        { "three quarters", 0.75, 0, 0, 0.75 * height },
        { "capped height", 0, 10, 0, 10 },
        { "cap after the multiple", 2, 20, 0, 20 },
        { "a cap above the natural height", 0, 100, 0, height },
        { "spacing cap adds nothing", 0, 0, 5, height },
        { "negative reads as unset", -2, -1, -1, height },
        { "not a number reads as unset", std::nan(""), 0, 0, height },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes::ParagraphStyle style;
        style.lineHeightMultiple = c.multiple;
        style.maximumLineHeight = c.maximumHeight;
        style.maximumLineSpacing = c.maximumSpacing;
        AttributedString text = spaced(words, style);
        TextFrame frame = TextFrame::create(text, Rect(0, 0, 80, 1000));
        // These settings change heights, not widths, so the words break at the same places.
        ASSERT_EQ(frame.lines().size(), natural.lines().size()) << "wrapping does not change";
        auto origins = frame.lineOrigins();
        // Works out the height separately from the table's pitch. A NaN multiple fails the
        // comparison with 0 and so falls back to the natural height, and an unset cap becomes
        // infinity, which fmin ignores.
        double lineHeight = std::fmin(
            c.multiple > 0 ? c.multiple * height : height, c.maximumHeight > 0 ? c.maximumHeight : INFINITY);
        // The descent stays below the baseline; what the height gains or loses is above the glyphs.
        EXPECT_NEAR(origins[0].y, 1000 - (lineHeight - descent), 1e-6);
        for (size_t i = 1; i < origins.size(); ++i)
            EXPECT_NEAR(origins[i - 1].y - origins[i].y, c.pitch, 1e-6) << "line " << i;

        // The same settings hold where lines flow around an exclusion that crosses none of them.
        TextFrame excluded = TextFrame::create(text, Rect(0, 0, 80, 1000), { Rect(0, 990, 1, 1) });
        ASSERT_EQ(excluded.lines().size(), frame.lines().size());
        for (size_t i = 0; i < origins.size(); ++i)
            EXPECT_NEAR(excluded.lineOrigins()[i].y, origins[i].y, 1e-6) << "line " << i;
    }
}

TEST(TextFrame, TallerLinesLeaveFewerThatFit)
{
    const char16_t* words = u"one two three four five six seven eight nine ten eleven twelve";
    TextFrame natural = TextFrame::create(plain(words), Rect(0, 0, 80, 1000));
    double height = natural.lines()[0].ascent() + natural.lines()[0].descent();
    TextAttributes::ParagraphStyle doubled;
    doubled.lineHeightMultiple = 2;
    // Two doubled lines take 4 natural heights and a third would need 6, so 4.5 holds two. The
    // same room holds four natural lines, as the last check shows.
    TextFrame frame = TextFrame::create(spaced(words, doubled), Rect(0, 0, 80, height * 4.5));
    EXPECT_EQ(frame.lines().size(), 2u);
    EXPECT_EQ(frame.visibleStringRange(), (Range { 0, natural.lines()[1].range().end() }));
    EXPECT_EQ(TextFrame::create(plain(words), Rect(0, 0, 80, height * 4.5)).lines().size(), 4u);
}

TEST(TextAttributes, ParagraphStyleRoundTripsThroughItsDictionary)
{
    TextAttributes::ParagraphStyle style;
    style.alignment = TextAttributes::Alignment::Right;
    style.lineBreak = TextAttributes::LineBreak::TruncateTail;
    // The three numbers are exact in binary and differ from 0, the unset value, so a field that
    // was lost would show.
    style.lineHeightMultiple = 0.75;
    style.maximumLineHeight = 18.5;
    style.maximumLineSpacing = 2.25;
    Attributes attributes;
    attributes.set(ParagraphStyleAttributeName, TextAttributes::paragraphStyleValue(style));
    auto read = TextAttributes::paragraphStyleFrom(attributes);
    EXPECT_EQ(read.alignment, TextAttributes::Alignment::Right);
    EXPECT_EQ(read.lineBreak, TextAttributes::LineBreak::TruncateTail);
    EXPECT_DOUBLE_EQ(read.lineHeightMultiple, 0.75);
    EXPECT_DOUBLE_EQ(read.maximumLineHeight, 18.5);
    EXPECT_DOUBLE_EQ(read.maximumLineSpacing, 2.25);
    EXPECT_TRUE(read.hasLineSettings());
    // Attributes without a paragraph style read as a style with no line settings, not as an error.
    EXPECT_FALSE(TextAttributes::paragraphStyleFrom(Attributes()).hasLineSettings());
}
