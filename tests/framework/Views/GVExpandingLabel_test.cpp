/*
 * A label wraps a text view and shows its text either in full or cut to a line limit with a "more"
 * button at the end of the last line. Setting a text picks plain or HTML reading and then the
 * direction and alignment, giving a button collapses the label, and layout decides whether the
 * text fits and where the button goes. The tests read the results from the text view's container:
 * its line limit, its exclusion paths and its laid-out lines. Changes of width count after a
 * layout pass, so the width tests go through one helper.
 */
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "framework/Views/GVExpandingLabel.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using Object_GVAccessibilitySafeCategory::gvaxValueForKey;
using pf::Rect;
using pf::String;

// About nine words a line at 300 points, three at 100.
const char* const twoLines = "The quick brown fox jumps over the lazy dog and then runs far away";

// Counts the calls, so a test can tell one notice of an expansion from none or two.
class CountingDelegate : public GVExpandingLabelDelegate {
public:
    void expandingLabelShouldExpand(GVExpandingLabel&) override { ++expansions; }
    int expansions { 0 };
};

class GVExpandingLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        label = GVExpandingLabel::create(Rect(10, 10, 300, 88));
        // The attributes are set before any text, and the 14-point font also fixes how many words
        // fit on a line in the width tests.
        label->setTextAttributes(pf::TextAttributes::attributes(pf::Font::systemFont(14), pf::Color::black()));
        window->addSubview(label);
        // The button is made but not handed to the label, because doing so collapses it; each test
        // chooses when that happens. Its 40 by 18 size returns in the expected frames.
        button = pf::Button::buttonWithType(pf::ButtonType::Custom);
        button->setTitle("more", pf::ControlStateNormal);
        button->setFrame(Rect(0, 0, 40, 18));
    }
    void TearDown() override
    {
        // Pending main-queue work is run off before the clock turns real again.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    // Asks for a layout explicitly, so the pass also runs when the width equals the present one.
    // The height stays 88 whatever the text needs.
    void layOut(double width)
    {
        label->setFrame(Rect(10, 10, width, 88));
        label->setNeedsLayout();
        label->layoutIfNeeded();
    }
    // A limit of 0 means no limit, which is how an expanded or fitting text shows in the
    // container.
    uint64_t lineLimit() { return label->textView()->textContainer()->maximumNumberOfLines(); }
    // Returns the container's own list by reference, so each call sees its present state.
    const std::vector<pf::Path>& exclusions() { return label->textView()->textContainer()->exclusionPaths(); }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVExpandingLabel> label;
    std::shared_ptr<pf::Button> button;
};

TEST_F(GVExpandingLabelTest, StartsExpandedWithAQuietTextView)
{
    EXPECT_TRUE(label->isExpanded());
    EXPECT_FALSE(label->hasGradient());
    // The fit is still false because nothing has been measured yet, not because a text was too
    // long.
    EXPECT_FALSE(label->fitsWithinLineLimit());
    EXPECT_EQ(label->numberOfLines(), 2u);
    EXPECT_EQ(label->textMode(), 8);
    EXPECT_EQ(label->gradientHeight(), 22);
    EXPECT_EQ(label->languageDirection(), 1u);
    EXPECT_TRUE(label->text().isNull());
    EXPECT_FALSE(label->moreButton());
    EXPECT_EQ(label->autoresizingMask(), 18u);
    EXPECT_EQ(label->contentMode(), pf::ViewContentMode::Top);
    EXPECT_TRUE(label->autoresizesSubviews());

    auto& textView = *label->textView();
    EXPECT_EQ(textView.superview().get(), label.get());
    EXPECT_EQ(textView.frame(), Rect(0, 0, 300, 88));
    EXPECT_EQ(textView.autoresizingMask(), 18u);
    EXPECT_FALSE(textView.isScrollEnabled());
    EXPECT_FALSE(label->isScrollEnabled());
    EXPECT_FALSE(textView.isEditable());
    EXPECT_EQ(textView.textContainer()->lineBreakMode(), pf::TextAttributes::LineBreak::TruncateTail);
    // With no padding and no insets the text starts at the view's very edge, so the line positions
    // can be compared directly with the button's frame.
    EXPECT_EQ(textView.textContainer()->lineFragmentPadding(), 0);
    EXPECT_EQ(textView.textContainerInset(), pf::EdgeInsets {});
    EXPECT_EQ(textView.contentInset(), pf::EdgeInsets {});
    EXPECT_EQ(textView.backgroundColor(), pf::Color::clear());
    EXPECT_EQ(textView.dataDetectorTypes(), 7u);
    EXPECT_EQ(textView.textAlignment(), pf::TextAttributes::Alignment::Left);

    label->setScrollEnabled(true);
    EXPECT_TRUE(textView.isScrollEnabled()) << "forwarded to the text view";
}

TEST_F(GVExpandingLabelTest, TextModesChooseBetweenTheHTMLReaderAndPlainText)
{
    // Neighbouring rows have different texts on purpose: a text equal to the present one is
    // ignored, and a new mode alone would not have it read again.
    struct Case {
        int64_t mode;
        const char* text;
        const char* shown;
    } cases[] = {
        { 2, "Tom &amp; Jerry", "Tom & Jerry" }, // mode 2 always reads HTML
        { 2, "Tom and Jerry", "Tom and Jerry" },
        { 4, "Tom &amp; Jerry", "Tom & Jerry" }, // a character reference is HTML
        { 4, "Tom & Jerry <3", "Tom & Jerry <3" }, // no HTML: plain, as given
        { 8, "  <p>Tom &amp; Jerry</p>\n\n", "Tom & Jerry" }, // read and trimmed
        { 8, "  Tom & Jerry  ", "  Tom & Jerry  " }, // plain text is never trimmed
        { 1, "<b>Tom</b>", "<b>Tom</b>" }, // any other mode reads plain text
        { 0, "Tom &amp; Jerry", "Tom &amp; Jerry" },
    };
    for (const Case& c : cases) {
        label->setTextMode(c.mode);
        label->setText(c.text);
        EXPECT_EQ(label->textView()->text().utf8(), c.shown) << c.mode << " " << c.text;
        EXPECT_EQ(label->text().utf8(), c.text) << "the label keeps the text as given";
        // The fallback font is 1 point, so a text that lost its font attribute gives 1 here
        // instead of 14.
        auto font = pf::TextAttributes::fontFrom(
            label->textView()->attributedText().attributesAt(0), pf::Font::systemFont(1));
        EXPECT_EQ(font.pointSize(), 14) << "the attributes apply: " << c.mode << " " << c.text;
    }
}

TEST_F(GVExpandingLabelTest, OnlyModeEightTrimsWhatTheHTMLReaderLeavesAtTheEnds)
{
    // A no-break space and an object replacement character survive the reader.
    const char* html = "&nbsp;Tom &amp; Jerry&#65532;";
    label->setTextMode(4);
    label->setText(html);
    EXPECT_EQ(label->textView()->text(), String(u"\u00A0Tom & Jerry\uFFFC"));
    label->setTextMode(8);
    // The empty text comes in between because the same HTML given twice would be ignored, leaving
    // the result of mode 4 on show.
    label->setText("");
    label->setText(html);
    EXPECT_EQ(label->textView()->text().utf8(), "Tom & Jerry");
}

TEST_F(GVExpandingLabelTest, TheSameTextTwiceLeavesTheTextViewAloneAndNoneResetsTheDirection)
{
    label->setText("Shalom \u05E9\u05DC\u05D5\u05DD");
    // The marker is written behind the label's back. If it survives, the label did not touch the
    // text view; if it is gone, the label set the text again.
    label->textView()->setText("marker");
    label->setText("Shalom \u05E9\u05DC\u05D5\u05DD");
    EXPECT_EQ(label->textView()->text().utf8(), "marker") << "an equal text is ignored";

    // A right-to-left text first moves direction and alignment away from their defaults, so the
    // null text below has something to reset.
    label->setText("\u05E9\u05DC\u05D5\u05DD");
    EXPECT_EQ(label->languageDirection(), 2u);
    EXPECT_EQ(label->textView()->textAlignment(), pf::TextAttributes::Alignment::Right);

    label->setText(String());
    EXPECT_TRUE(label->textView()->text().isEmpty());
    EXPECT_EQ(label->languageDirection(), 1u);
    EXPECT_EQ(label->textView()->textAlignment(), pf::TextAttributes::Alignment::Left);

    label->textView()->setText("marker");
    // The label's text is null already, yet the marker is cleared: the shortcut for equal texts
    // does not hold for null.
    label->setText(String());
    EXPECT_TRUE(label->textView()->text().isEmpty()) << "a null text never counts as equal";
}

TEST_F(GVExpandingLabelTest, TheLikelyLanguageOfTheShownTextSetsTheDirection)
{
    // Direction 2 aligns right, while 1 and 0 both align left. Digits alone point to no language,
    // so "2024" gives 0 and falls back to the left.
    struct Case {
        const char* text;
        uint64_t direction;
        pf::TextAttributes::Alignment alignment;
    } cases[] = {
        { "Hello", 1, pf::TextAttributes::Alignment::Left },
        { "\u0645\u0631\u062D\u0628\u0627 world", 2, pf::TextAttributes::Alignment::Right },
        // The markup is gone before the language is asked for.
        { "<p dir=\"rtl\">\u05E9\u05DC\u05D5\u05DD</p>", 2, pf::TextAttributes::Alignment::Right },
        { "2024", 0, pf::TextAttributes::Alignment::Left },
    };
    for (const Case& c : cases) {
        label->setText(c.text);
        EXPECT_EQ(label->languageDirection(), c.direction) << c.text;
        EXPECT_EQ(label->textView()->textAlignment(), c.alignment) << c.text;
    }
}

TEST_F(GVExpandingLabelTest, AButtonCollapsesTheLabelAndATapExpandsItOnce)
{
    auto delegate = std::make_shared<CountingDelegate>();
    label->setDelegate(delegate);
    label->setText(twoLines);
    // Handing over the button is enough to collapse the label, and the limit applies at once,
    // before any layout.
    label->setMoreButton(button);
    EXPECT_FALSE(label->isExpanded());
    EXPECT_EQ(button->superview().get(), label.get());
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(lineLimit(), 2u);

    layOut(100);
    // A text that fits hides the button, and the tap below would then have nothing to hit.
    ASSERT_FALSE(label->fitsWithinLineLimit());
    window->layoutAndDisplay();
    pf::testing::TouchDriver touches(window);
    // The point is the middle of the 40 by 18 button, converted to window coordinates because the
    // touch driver works in those.
    touches.tap(button->convertPointToView({ 20, 9 }, nullptr));
    EXPECT_TRUE(label->isExpanded());
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(lineLimit(), 0u);
    EXPECT_TRUE(exclusions().empty());
    EXPECT_EQ(delegate->expansions, 1);

    label->setExpanded(true);
    EXPECT_EQ(delegate->expansions, 1) << "only a change from collapsed is told";
    // Collapsing is not reported to the delegate: the count is 1 before this call and 2 after the
    // next expansion.
    label->setExpanded(false);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(lineLimit(), 2u);
    label->moreButtonTapped();
    EXPECT_EQ(delegate->expansions, 2);

    // Replacing the button collapses an expanded label again, just as the first button did.
    auto other = pf::Button::buttonWithType(pf::ButtonType::Custom);
    other->setFrame(Rect(0, 0, 30, 18));
    label->setMoreButton(other);
    EXPECT_FALSE(button->superview()) << "the old button leaves";
    EXPECT_FALSE(label->isExpanded());
    // The old button is out of the view tree and cannot be touched, so its action is sent directly
    // to show that it is no longer tied to the label.
    button->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    EXPECT_FALSE(label->isExpanded()) << "the old button no longer expands the label";
    other->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    EXPECT_TRUE(label->isExpanded());
}

TEST_F(GVExpandingLabelTest, TheFitFollowsTheWidth)
{
    label->setText(twoLines);
    label->setMoreButton(button);
    struct Step {
        double width;
        // The widths go back and forth so that both states are entered from the other one, and 120
        // follows 100 to move the button while the text stays too long. A limit or exclusion path
        // left over from the step before would show up here.
        bool fits;
    } steps[] = { { 600, true }, { 100, false }, { 120, false }, { 600, true }, { 100, false } };
    for (const Step& step : steps) {
        layOut(step.width);
        EXPECT_EQ(label->fitsWithinLineLimit(), step.fits) << step.width;
        EXPECT_EQ(button->isHidden(), step.fits) << step.width;
        EXPECT_EQ(lineLimit(), step.fits ? 0u : 2u) << step.width;
        // A fitting text has its button hidden, so there is no place for it to check.
        if (step.fits) {
            EXPECT_TRUE(exclusions().empty()) << step.width;
            continue;
        }
        // The button ends the last line, and the text flows around it.
        double height = label->heightForWidth(step.width);
        // The button sits in the bottom right corner of the limited text: at width 100 its x is
        // 60, and its y is 18 points above the text's end.
        EXPECT_EQ(button->frame(), Rect(step.width - 40, height - 18, 40, 18)) << step.width;
        ASSERT_EQ(exclusions().size(), 1u);
        EXPECT_EQ(exclusions()[0].bounds(), button->frame());
        auto frame = label->textView()->textFrame();
        ASSERT_EQ(frame.lines().size(), 2u) << step.width;
        // The line's start plus its width must end before the button, with a tiny allowance for
        // rounding in the sum.
        EXPECT_LE(frame.lineOrigins()[1].x + frame.lines()[1].typographicWidth(), step.width - 40 + 1e-9)
            << "the last line stops short of the button";
    }
}

TEST_F(GVExpandingLabelTest, TheHeightForAWidthIsRoundedUpAndFollowsTheLineLimit)
{
    label->setText(twoLines);
    // The huge height keeps the measurement from being cut, so the text view gives the height of
    // all its lines while the label is still expanded.
    double natural = label->textView()->sizeThatFits({ 100, std::numeric_limits<float>::max() }).height;
    EXPECT_EQ(label->heightForWidth(100), std::ceil(natural));
    EXPECT_EQ(label->heightForWidth(100), std::floor(label->heightForWidth(100)));
    // The button collapses the label, and the height then counts two lines instead of the roughly
    // five that fourteen words need at this width.
    label->setMoreButton(button);
    EXPECT_LT(label->heightForWidth(100), std::ceil(natural)) << "two of the lines";
}

TEST_F(GVExpandingLabelTest, ARightToLeftTextPutsTheButtonAtTheLeft)
{
    label->setText("\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5 \u05D6\u05D7\u05D8 \u05D9\u05DA\u05DB \u05DC\u05DD\u05DE "
                   "\u05DF\u05E0\u05E1 \u05E2\u05E3\u05E4 \u05E5\u05E6\u05E7 \u05E8\u05E9\u05EA \u05D0\u05D1\u05D2");
    label->setMoreButton(button);
    // At 80 points the button takes half of the last line, so a text that ignored it would clearly
    // overlap.
    layOut(80);
    ASSERT_FALSE(label->fitsWithinLineLimit());
    EXPECT_EQ(button->frame().origin.x, 0);
    auto frame = label->textView()->textFrame();
    ASSERT_EQ(frame.lines().size(), 2u);
    // The button covers x 0 to 40, so the text of the last line may begin at 40 at the earliest.
    EXPECT_GE(frame.lineOrigins()[1].x, 40 - 1e-9) << "the last line starts right of the button";
}

TEST_F(GVExpandingLabelTest, WithoutAButtonNothingIsMeasuredOrPlaced)
{
    label->setText(twoLines);
    label->setExpanded(false);
    // A path is planted in the container so that its removal by the layout can be seen.
    label->textView()->textContainer()->setExclusionPaths({ pf::Path::rect(Rect(0, 0, 10, 10)) });
    for (double width : { 600.0, 100.0 }) {
        layOut(width);
        // The text would fit at 600 points, but without a button the fit is not worked out and
        // stays false, and the limit of 2 remains.
        EXPECT_FALSE(label->fitsWithinLineLimit()) << width;
        EXPECT_EQ(lineLimit(), 2u) << width;
        EXPECT_TRUE(exclusions().empty()) << width;
    }
}

TEST_F(GVExpandingLabelTest, TheLineCountAppliesAtOnceOnlyWhileCollapsed)
{
    label->setNumberOfLines(3);
    // The count is stored while the label is expanded and reaches the container when the button
    // collapses it.
    EXPECT_EQ(lineLimit(), 0u) << "expanded: no limit";
    label->setMoreButton(button);
    EXPECT_EQ(lineLimit(), 3u);
    label->setNumberOfLines(1);
    EXPECT_EQ(lineLimit(), 1u);
    EXPECT_EQ(label->numberOfLines(), 1u);
}

TEST_F(GVExpandingLabelTest, TheFadeMasksTheLastPointsOfACollapsedText)
{
    label->setText(twoLines);
    label->setHasGradient(true);
    EXPECT_EQ(label->textView()->layer().mask(), label->gradientLayer());
    layOut(300);
    auto& gradient = *label->gradientLayer();
    // The fade takes 22 of the 88 points, a quarter, so it starts at 1 - 0.25 = 0.75, with further
    // stops a third and a twelfth of that quarter from the end. The casts are needed for the exact
    // comparison, because the label's values carry float rounding.
    std::vector<double> expected = { 0, 0.75, static_cast<float>(1 - 0.25 / 3), static_cast<float>(1 - 0.25 / 12) };
    EXPECT_EQ(gradient.locations(), expected);
    EXPECT_NEAR(gradient.locations()[2], 0.9166667, 1e-7);
    EXPECT_NEAR(gradient.locations()[3], 0.9791667, 1e-7);
    EXPECT_EQ(gradient.frame(), Rect(0, 0, 300, 88));
    auto solid = pf::Color::grey(1, 1);
    // A mask works through its alpha, so four opaque stops hide nothing and the expanded text
    // shows in full although the mask is in place.
    EXPECT_EQ(gradient.colors(), (std::vector<pf::Color> { solid, solid, solid, solid })) << "expanded";

    label->setMoreButton(button);
    // At this width the text is too long, so the last two stops turn mostly transparent: alpha
    // 0.33 and then 0.1 at the bottom.
    layOut(100);
    EXPECT_EQ(gradient.colors(),
        (std::vector<pf::Color> { solid, solid, pf::Color::grey(1, 0.33), pf::Color::grey(1, 0.1) }));

    label->setHasGradient(false);
    EXPECT_FALSE(label->textView()->layer().mask());
}

TEST_F(GVExpandingLabelTest, AZeroHeightLeavesTheFadeFinite)
{
    label->setHasGradient(true);
    label->setFrame(Rect(10, 10, 300, 0));
    // Dividing the 22-point fade by a height of 0 would give infinity. The expected stops are
    // those of a fade that takes no part of the height, 1 - 0 for the last three.
    label->layoutIfNeeded();
    for (double location : label->gradientLayer()->locations())
        EXPECT_TRUE(std::isfinite(location)) << location;
    EXPECT_EQ(label->gradientLayer()->locations(), (std::vector<double> { 0, 1, 1, 1 }));
}

TEST_F(GVExpandingLabelTest, TheScreenReaderReadsTheTextAndTheButtonByKey)
{
    // Before a text and a button are set, both keys answer with nothing rather than failing.
    EXPECT_TRUE(gvaxValueForKey(*label, "text").isNoneOrNull());
    EXPECT_TRUE(gvaxValueForKey(*label, "moreButton").isNoneOrNull());
    label->setText("Hello");
    label->setMoreButton(button);
    EXPECT_EQ(gvaxValueForKey(*label, "text").stringValue().utf8(), "Hello");
    EXPECT_EQ(gvaxValueForKey(*label, "moreButton").objectValue(), button);
    // A key the label does not add itself is still answered by the view beneath it, here with the
    // default tag.
    EXPECT_EQ(gvaxValueForKey(*label, "tag").int64Value(), 0) << "the view's own keys stay";
}

} // namespace
