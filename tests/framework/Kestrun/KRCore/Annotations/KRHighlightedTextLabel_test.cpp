/*
 * Checks a label that draws bands behind the selected words of an annotation. The first tests call
 * its static helpers directly: one turns a line of marked text into a band, one collapses line
 * breaks, one measures. The drawing tests put a real label in a window, where a display pass makes
 * the rendering controller hold one highlight with a layer for each marked line. Layers appear
 * during the pass in synchronous mode and through the main queue in asynchronous mode, so those
 * tests run on a virtual clock and drain the queue by hand.
 */
#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabel.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

// An annotation with a sentence and the words of it that were selected.
struct Passage : KRAnnotationProtocol {
    pf::String sentence;
    pf::String selected;
    // The same uuid for each Passage, so when EachDrawBuildsTheHighlightBeneathTheText swaps one
    // passage for another, the old layers must go although the uuid has not changed.
    pf::String uuid { "passage" };
    int32_t annotationType() const override { return 2; }
    pf::String annotationLocation() const override { return {}; }
    pf::String annotationNote() const override { return {}; }
    pf::String annotationRepresentativeText() const override { return sentence; }
    pf::String annotationSelectedText() const override { return selected; }
    pf::String annotationUuid() const override { return uuid; }
    std::optional<pf::Date> annotationCreationDate() const override { return std::nullopt; }
    std::optional<pf::Date> annotationModificationDate() const override { return std::nullopt; }
    int32_t annotationStyle() const override { return 2; }
};

std::shared_ptr<Passage> passage(const char* sentence, const char* selected)
{
    auto made = std::make_shared<Passage>();
    made->sentence = sentence;
    made->selected = selected;
    return made;
}

// The text in the font, with the ranges marked as the annotation's display text marks them.
pf::AttributedString marked(const pf::String& text, const std::vector<pf::Range>& ranges)
{
    pf::MutableAttributedString made(
        text, pf::TextAttributes::attributes(pf::Font::systemFont(14), pf::Color::black()));
    for (auto range : ranges)
        made.addAttribute(kKRAnnotationStyleAttributeName, pf::Value(int64_t(2)), range);
    return made;
}

TEST(HighlightedTextLabelRuns, OnlyMarkedRunsMakeTheBand)
{
    // A left edge of 0 lets offsets within a line stand as box coordinates. The top is not 0, so a
    // band that lost the line's own position would fail.
    const Rect lineBox(0, 10, 300, 18);
    pf::String mixed("plain marked plain again plain");
    pf::String hebrew(u"שלום עולם יפה");
    struct Case {
        const char* name;
        pf::AttributedString text;
        // The expected box from the line: whole, none, or from one index to another.
        enum { Whole, WholeFromRight, None, Span } kind;
        // Used by Span alone, as string indexes with the end excluded. In the mixed text the marks
        // cover 6 to 12 and 19 to 24, so the expected band runs from 6 to 24 and takes in the
        // unmarked words between them.
        uint64_t from, to;
    } cases[] = {
        { "one marked run", marked("every word marked", { { 0, 17 } }), Case::Whole, 0, 0 },
        { "a union of runs", marked(mixed, { { 6, 6 }, { 19, 5 } }), Case::Span, 6, 24 },
        { "right to left, one marked run", marked(hebrew, { { 0, hebrew.length() } }), Case::WholeFromRight, 0, 0 },
        { "an unmarked line", marked("nothing marked here", {}), Case::None, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto line = pf::TextLine::create(c.text);
        Rect box = KRHighlightedTextLabel::highlightBoxForLine(line, lineBox);
        double width = line.typographicWidth();
        switch (c.kind) {
        case Case::Whole:
            EXPECT_EQ(box, Rect(0, 10, width, 18));
            break;
        case Case::WholeFromRight:
            EXPECT_EQ(box, Rect(300 - width, 10, width, 18));
            break;
        case Case::None:
            EXPECT_TRUE(box.isEmpty());
            break;
        case Case::Span: {
            double start = line.offsetForStringIndex(c.from);
            double end = line.offsetForStringIndex(c.to);
            EXPECT_DOUBLE_EQ(box.minX(), start);
            EXPECT_DOUBLE_EQ(box.maxX(), end);
            EXPECT_EQ(box.minY(), 10);
            EXPECT_EQ(box.height(), 18);
            break;
        }
        }
    }
}

TEST(HighlightedTextLabelRuns, RightToLeftRunsAmongOthersAreMirroredFromTheRight)
{
    pf::String text(u"abc שלום def");
    auto line = pf::TextLine::create(marked(text, { { 4, 4 } }));
    ASSERT_GT(line.glyphRuns().size(), 1u);
    const Rect lineBox(0, 0, 300, 18);
    Rect box = KRHighlightedTextLabel::highlightBoxForLine(line, lineBox);
    const pf::GlyphRun* hebrewRun = nullptr;
    for (const auto& run : line.glyphRuns())
        if (run.attributes().contains(kKRAnnotationStyleAttributeName))
            hebrewRun = &run;
    ASSERT_TRUE(hebrewRun);
    ASSERT_TRUE(hebrewRun->isRightToLeft());
    double x = line.offsetForStringIndex(hebrewRun->range().location);
    EXPECT_DOUBLE_EQ(box.minX(), 300 - (line.typographicWidth() - x + hebrewRun->typographicWidth()));
    EXPECT_DOUBLE_EQ(box.width(), hebrewRun->typographicWidth());
}

TEST(HighlightedTextLabelText, RunsOfLineBreaksBecomeOne)
{
    // A run may mix CR and LF: the four characters of CR LF CR LF become one LF, and a lone CR
    // becomes LF too. Runs at either end shrink to one break and are not trimmed away.
    struct Case {
        const char* text;
        const char* collapsed;
    } cases[] = {
        { "one\n\n\ntwo", "one\ntwo" },
        { "one\r\n\r\ntwo\rthree", "one\ntwo\nthree" },
        { "\n\nleading and trailing\r", "\nleading and trailing\n" },
        { "none at all", "none at all" },
    };
    for (const auto& c : cases) {
        pf::MutableAttributedString text { pf::String(c.text) };
        KRHighlightedTextLabel::collapseNewlinesForMutableAttributedString(text);
        EXPECT_EQ(text.string(), c.collapsed) << c.text;
    }
}

TEST(HighlightedTextLabelMeasure, NoTextMeasuresZero)
{
    auto font = pf::Font::systemFont(12);
    EXPECT_EQ(KRHighlightedTextLabel::sizeForAnnotation(nullptr, font, 300, 2), pf::Size(0, 0));
    auto textless = std::make_shared<Passage>();
    EXPECT_EQ(KRHighlightedTextLabel::sizeForAnnotation(textless, font, 300, 2), pf::Size(0, 0));
}

TEST(HighlightedTextLabelMeasure, TheSizeCoversTheLinesShownAndNoMore)
{
    auto font = pf::Font::systemFont(12);
    ASSERT_EQ(font.leading(), 0) << "the bundled face has no leading: the box is half as tall again";
    double lineBox = std::ceil(font.ascender() - font.descender());
    auto longText = passage("The river bends twice before the town, and the old mill stands at the second bend "
                            "where the water runs fast and cold all year.",
        "old mill");
    auto shortText = passage("A short line.", "short");
    struct Case {
        const char* name;
        std::shared_ptr<Passage> annotation;
        int64_t lines;
        size_t expectedLines;
    } cases[] = {
        { "two of many lines", longText, 2, 2 },
        { "one of many lines", longText, 1, 1 },
        { "one line in two", shortText, 2, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::Size size = KRHighlightedTextLabel::sizeForAnnotation(c.annotation, font, 200, c.lines);
        // The most that the line count allows, one and a half line boxes a line. With a line box
        // of 15 and two lines that is 45, while two shown lines must measure from 29 to 38 and a
        // single shown line from 14 to 19.
        double box = 1.5 * c.lines * lineBox;
        EXPECT_LE(size.height, box) << "never taller than the box";
        EXPECT_GE(size.height, c.expectedLines * lineBox - 1) << "as tall as the lines it shows";
        EXPECT_LE(size.height, c.expectedLines * (lineBox + 4));
        EXPECT_LE(size.width, 200);
        EXPECT_EQ(size.width, std::ceil(size.width)) << "whole points";
    }
}

class HighlightedTextLabelDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Clock::setVirtual();
        window = pf::Window::create(Rect(0, 0, 320, 200));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Pending main-queue work runs while the clock is still virtual and the window still
        // exists. The clock and the manifest path are set through static calls, so they are put
        // back for the tests that follow.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
        pf::ImageManifest::setPath(pf::String());
    }
    // Theme and annotation are in place before the label joins the window, so the first draw
    // already has both. The ground becomes the theme's content background, and nullopt leaves it
    // without a colour.
    std::shared_ptr<KRHighlightedTextLabel> shownLabel(bool asynchronous, const std::optional<pf::Color>& ground)
    {
        auto label = KRHighlightedTextLabel::create(Rect(10, 10, 300, 60), asynchronous);
        auto theme = GVTheme::create();
        theme->setContentBackgroundColor(ground);
        label->setTheme(theme);
        label->setAnnotation(passage("The river bends twice before the town, and the old mill stands at the "
                                     "second bend.",
            "bends twice before the town, and the old mill"));
        window->addSubview(label);
        return label;
    }
    void draw()
    {
        window->layoutIfNeeded();
        window->displayIfNeeded();
    }
    // The label must still have its text view's layer, because the subtraction is unsigned and
    // would wrap below zero.
    static size_t highlightLayerCount(KRHighlightedTextLabel& label)
    {
        return label.layer().sublayers().size() - 1; // the text view's layer is the other one
    }

    std::shared_ptr<pf::Window> window;
};

TEST_F(HighlightedTextLabelDraw, EachDrawBuildsTheHighlightBeneathTheText)
{
    auto label = shownLabel(false, pf::Color::black());
    draw();
    auto highlight = label->renderingController()->dataHighlights().allValues();
    ASSERT_EQ(highlight.size(), 1u);
    const auto& lines = highlight.front()->lines();
    ASSERT_EQ(lines.size(), 2u) << "the marked words run over both lines";
    for (const auto& line : lines) {
        EXPECT_TRUE(line->lightenBlend()) << "on a black ground";
        EXPECT_EQ(line->fullLineRect().width(), 300);
        EXPECT_EQ(line->underlinePosition(), line->currentLineRect().maxY())
            << "integral rects here, so the band's bottom";
    }
    EXPECT_LT(lines[0]->currentLineRect().minY(), lines[1]->currentLineRect().minY()) << "top line first";
    EXPECT_EQ(highlightLayerCount(*label), 2u);
    EXPECT_EQ(label->layer().sublayers().back().get(), &label->textView()->layer()) << "the text stays on top";

    // Without this the second draw could find nothing to display, and the checks below would pass
    // on the first result.
    label->textView()->setNeedsDisplay();
    draw();
    EXPECT_EQ(label->renderingController()->dataHighlights().allValues().size(), 1u) << "rebuilt, not added";
    EXPECT_EQ(highlightLayerCount(*label), 2u);

    // No draw follows, so these checks see what setAnnotation itself clears.
    label->setAnnotation(passage("Another sentence entirely.", "sentence"));
    EXPECT_EQ(highlightLayerCount(*label), 0u) << "the old layers go at once";
    EXPECT_TRUE(label->renderingController()->dataHighlights().allValues().empty());
}

TEST_F(HighlightedTextLabelDraw, AnotherGroundLeavesTheBlendPlain)
{
    auto label = shownLabel(false, pf::Color::white());
    draw();
    for (const auto& line : label->renderingController()->dataHighlights().allValues().front()->lines())
        EXPECT_FALSE(line->lightenBlend());
}

TEST_F(HighlightedTextLabelDraw, AsynchronousLayersArriveFromTheMainQueueWhileTheLabelIsShown)
{
    auto label = shownLabel(true, std::nullopt);
    draw();
    EXPECT_EQ(highlightLayerCount(*label), 0u) << "not yet";
    pf::Clock::advance(0);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(highlightLayerCount(*label), 2u);

    auto leaving = shownLabel(true, std::nullopt);
    draw();
    // Removed between the draw and the delivery, so the pending work has to find out at delivery
    // time that the label has left its window.
    leaving->removeFromSuperview();
    pf::Clock::advance(0);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(highlightLayerCount(*leaving), 0u) << "out of the window: nothing inserted";
}

TEST_F(HighlightedTextLabelDraw, AnAsynchronousBuildDoesNotKeepTheLabelAlive)
{
    auto label = shownLabel(true, std::nullopt);
    draw();
    std::weak_ptr<KRHighlightedTextLabel> weak = label;
    // The window and the local variable are the owners in this test; once both let go, the pending
    // build must not be a third.
    label->removeFromSuperview();
    label.reset();
    EXPECT_TRUE(weak.expired());
    // The delivery now runs with the label gone. No expectation follows: getting through it
    // without touching the dead label is the check.
    pf::Clock::advance(0);
    pf::testing::runMainUntilIdle();
}

} // namespace
