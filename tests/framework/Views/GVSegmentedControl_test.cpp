/*
 * Tests a segmented control built from a list of titles and images, with one button per usable
 * item. Some tests call the control directly, while others send touches through a window so that
 * the buttons' own tracking takes part. In both cases a press ends in the same selection rules and
 * then in actions sent to the registered targets, which write to a journal shared by all
 * recorders. Layout has to run before segment frames mean anything, so the helper that makes the
 * usual control forces it.
 */
#include "framework/Views/GVSegmentedControl.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageContext.h"
#include "platform/log/AssertionReport.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/Swatch.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

std::shared_ptr<pf::Image> flatImage(pf::Size size, const pf::Color& color)
{
    return voxlet::testing::swatch(color, size);
}

// Puts each test on a virtual clock with an empty action journal and no assertion reports. Both
// records live outside the fixture, so entries left by an earlier test would otherwise upset the
// exact counts and orders compared here.
class GVSegmentedControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        ActionRecorder::journal().clear();
        pf::testing::clearAssertionReports();
    }
    void TearDown() override
    {
        // Work still waiting on the main queue runs while the clock is virtual; real time comes
        // back only afterwards.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    // Makes three text segments, laid out in a frame 301 points wide. The events argument chooses
    // when a segment acts: by default as the finger goes down, or with touch up inside only at the
    // lift.
    static std::shared_ptr<GVSegmentedControl> threeSegments(uint64_t events = pf::ControlEventTouchDown)
    {
        auto control
            = GVSegmentedControl::create({ pf::String("One"), pf::String("Two"), pf::String("Three") }, events);
        control->setFrame(Rect(0, 0, 301, 44));
        control->layoutIfNeeded();
        return control;
    }
    ScopedMainScreen screen;
};

TEST_F(GVSegmentedControlTest, ItemsOfOtherKindsGetNoSegmentButStayAmongTheItems)
{
    // The number is neither a string nor an image, so it yields no button. Segment indices count
    // buttons rather than items, which is why index 2 is out of range below although the items
    // hold three entries.
    auto control = GVSegmentedControl::create(
        { pf::String("Title"), flatImage({ 10, 10 }, pf::Color::red()), pf::Value(static_cast<long long>(7)) });
    EXPECT_EQ(control->numberOfSegments(), 2u);
    EXPECT_EQ(control->items().size(), 3u);
    EXPECT_EQ(control->frame(), Rect(0, 0, 0, 44)) << "no widths before the first layout";
    EXPECT_EQ(control->lastPressedSegmentIndex(), -1);
    EXPECT_TRUE(control->selectedSegmentIndices().empty());
    EXPECT_EQ(control->titleForSegmentAtIndex(0).utf8(), "Title");
    EXPECT_TRUE(control->imageForSegmentAtIndex(1));
    EXPECT_TRUE(control->titleForSegmentAtIndex(2).isNull()) << "out of range";
    EXPECT_EQ(control->startingFont().pointSize(), 12);
    EXPECT_TRUE(control->startingFont().isBold());
}

TEST_F(GVSegmentedControlTest, SegmentsShareTheWidthWithOnePointGaps)
{
    auto control = threeSegments();
    std::vector<Rect> frames;
    for (const auto& button : control->buttonSegments())
        frames.push_back(button->frame());
    // Each origin is the previous one plus a width and the gap: 0, then 0 + 100 + 1 = 101, then
    // 101 + 100 + 1 = 202.
    EXPECT_EQ(frames, (std::vector<Rect> { Rect(0, 0, 100, 44), Rect(101, 0, 100, 44), Rect(202, 0, 100, 44) }));

    // The width comes first and the segment index second. Widening the first segment to 150 moves
    // the second to 150 + 1 = 151 and the third to 151 + 100 + 1 = 252.
    control->setWidth(150, 0);
    EXPECT_EQ(control->buttonSegments()[1]->frame().minX(), 151) << "the followers move at once";
    EXPECT_EQ(control->buttonSegments()[2]->frame().minX(), 252);
    EXPECT_EQ(control->widthForSegmentAtIndex(0), 150);
    // A width set by hand lasts only until the next layout, which shares out the control's width
    // afresh.
    control->setNeedsLayout();
    control->layoutIfNeeded();
    EXPECT_EQ(control->widthForSegmentAtIndex(0), 100) << "the next layout makes them equal again";

    control->sizeToFit();
    // The fitted width is the sum of the three segment widths, 3 x 100, with the gaps left out.
    EXPECT_EQ(control->frame().size, (pf::Size { 300, 44 }));
    control->setSegmentedControlStyle(2);
    EXPECT_EQ(control->frame().height(), 30);
}

TEST_F(GVSegmentedControlTest, TapsSelectByTheControlsRules)
{
    struct Case {
        const char* name;
        bool multiple, empty, momentary;
        std::set<int64_t> before;
        int64_t tapped;
        // The rules checked by these cases: a single selection moves to the tapped segment, a
        // multiple one toggles it, and the last selected segment can be tapped off only when an
        // empty selection is allowed. A momentary control ends with nothing selected whatever the
        // other flags say, though it still records which segment was pressed.
        std::set<int64_t> after;
    } cases[] = {
        { "single", false, false, false, {}, 1, { 1 } },
        { "single again", false, false, false, { 1 }, 1, { 1 } },
        { "single other", false, false, false, { 1 }, 2, { 2 } },
        { "single empty allowed deselects", false, true, false, { 1 }, 1, {} },
        { "single empty allowed selects", false, true, false, { 0 }, 1, { 1 } },
        { "multiple adds", true, false, false, { 0 }, 2, { 0, 2 } },
        { "multiple toggles off", true, false, false, { 0, 2 }, 2, { 0 } },
        { "multiple keeps the only one", true, false, false, { 1 }, 1, { 1 } },
        { "multiple empty allowed", true, true, false, { 1 }, 1, {} },
        { "momentary", false, false, true, { 1 }, 2, {} },
        { "momentary multiple", true, true, true, { 0, 1 }, 0, {} },
    };
    for (const Case& c : cases) {
        auto control = threeSegments();
        control->setAllowsMultipleSelection(c.multiple);
        control->setAllowsEmptySelection(c.empty);
        control->setMomentary(c.momentary);
        // Setting the selection from code is not held to the rule against an empty one: the first
        // case starts with nothing selected although empty selections are not allowed. The rule
        // shows only when a tap would remove the last segment.
        control->setSelectedSegmentIndices(c.before);
        control->tappedSegment(control->buttonSegments()[c.tapped]);
        EXPECT_EQ(control->selectedSegmentIndices(), c.after) << c.name;
        EXPECT_EQ(control->lastPressedSegmentIndex(), c.tapped) << c.name;
        // The buttons' selected flags have to agree with the index set, since the two are separate
        // views of the same selection.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(control->buttonSegments()[i]->isSelected(), c.after.count(int64_t(i)) == 1) << c.name << " " << i;
        // The single index has two different answers for having no value: -1 whenever multiple
        // selection is on, even with exactly one segment selected, and NotFound when a single
        // selection is empty.
        EXPECT_EQ(control->selectedSegmentIndex(),
            c.multiple ? -1 : (c.after.empty() ? int64_t(pf::NotFound) : *c.after.begin()))
            << c.name;
    }
}

TEST_F(GVSegmentedControlTest, ATapSendsValueChangedThenUpInsideTargetByTargetAndLeavesNothingHighlighted)
{
    auto window = pf::Window::create(Rect(0, 0, 320, 480));
    auto control = threeSegments();
    // In window coordinates the segments now cover x 10 to 110, 111 to 211 and 212 to 312. A touch
    // at 160 therefore hits the second one, and 110.5 falls in the gap after the first.
    control->setFrame(Rect(10, 100, 301, 44));
    window->addSubview(control);
    auto first = ActionRecorder::create("first");
    auto second = ActionRecorder::create("second");
    // The registrations are interleaved on purpose. The expected journal is grouped by target
    // rather than by event or by order of registration, and within a target the value change
    // precedes the touch up inside.
    control->addTarget(first, "upInside:", pf::ControlEventTouchUpInside);
    control->addTarget(second, "changed:", pf::ControlEventValueChanged);
    control->addTarget(first, "changed:", pf::ControlEventValueChanged);
    control->addTarget(second, "upInside:", pf::ControlEventTouchUpInside);
    window->layoutAndDisplay();

    pf::testing::TouchDriver driver(window);
    driver.down(0, { 160, 120 });
    // The segments act on touch down, so all four actions, including those registered for touch up
    // inside, have arrived before the finger lifts.
    EXPECT_EQ(ActionRecorder::journal(),
        (std::vector<std::string> { "first changed:", "first upInside:", "second changed:", "second upInside:" }));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    driver.up(0);
    // Acting in the middle of a touch must not leave a button stuck: after the lift each one has
    // stopped tracking and is still a child of the control.
    for (const auto& button : control->buttonSegments()) {
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_FALSE(button->isTracking());
        EXPECT_EQ(button->superview(), control);
    }
    EXPECT_EQ(ActionRecorder::journal().size(), 4u) << "the lift sends nothing more";
    // The fatal check ends the test here when nothing was recorded, so the index below cannot run
    // past an empty list.
    ASSERT_FALSE(first->senders().empty());
    EXPECT_EQ(first->senders()[0], control) << "the control is the sender";

    // Between segments (the one-point gap) nothing happens.
    driver.down(0, { 110.5, 120 });
    driver.up(0);
    EXPECT_EQ(ActionRecorder::journal().size(), 4u);
}

TEST_F(GVSegmentedControlTest, ATapOnTouchUpInsideSegmentsWorksTheSame)
{
    auto window = pf::Window::create(Rect(0, 0, 320, 480));
    auto control = threeSegments(pf::ControlEventTouchUpInside);
    window->addSubview(control);
    auto target = ActionRecorder::create("t");
    control->addTarget(target, "changed:", pf::ControlEventValueChanged);
    window->layoutAndDisplay();
    pf::testing::TouchDriver driver(window);
    // The third segment covers x 202 to 302. Pressing it only highlights the button and removes
    // its label's shadow offset; the selection, the action and the return of the offset wait for
    // the lift.
    driver.down(0, { 250, 20 });
    EXPECT_TRUE(control->buttonSegments()[2]->isHighlighted());
    EXPECT_TRUE(control->buttonSegments()[2]->titleLabel()->isHighlighted()) << "the label follows the highlight";
    EXPECT_EQ(control->buttonSegments()[2]->titleLabel()->shadowOffset(), (pf::Size { 0, 0 }));
    EXPECT_TRUE(ActionRecorder::journal().empty());
    driver.up(0);
    EXPECT_EQ(ActionRecorder::journal(), (std::vector<std::string> { "t changed:" }));
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_FALSE(control->buttonSegments()[2]->titleLabel()->isHighlighted());
    EXPECT_EQ(control->buttonSegments()[2]->titleLabel()->shadowOffset(), (pf::Size { 0, 1 }));
}

TEST_F(GVSegmentedControlTest, ATargetWithoutTheSelectorIsReportedAndTheOthersStillHearOfTheTap)
{
    auto control = threeSegments();
    auto plainObject = std::make_shared<pf::Object>();
    auto target = ActionRecorder::create("t");
    // Two registrations cannot be delivered: the recorder lacks the first selector, and the plain
    // object does not answer the second. Each produces a report instead of an exception, so the
    // valid registration made last is still reached.
    control->addTarget(target, "missing:", pf::ControlEventValueChanged);
    control->addTarget(plainObject, "changed:", pf::ControlEventValueChanged);
    control->addTarget(target, "upInside:", pf::ControlEventTouchUpInside);
    EXPECT_NO_THROW(control->tappedSegment(control->buttonSegments()[0]));
    EXPECT_EQ(ActionRecorder::journal(), (std::vector<std::string> { "t upInside:" }));
    auto reports = pf::testing::assertionReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].message.utf8().find("does not respond to selector missing:"), std::string::npos);
    EXPECT_NE(reports[1].message.utf8().find("does not respond to selector changed:"), std::string::npos);
}

TEST_F(GVSegmentedControlTest, BackgroundsWithoutCapsAreStretchedAboutTheirMiddle)
{
    auto control = threeSegments();
    // The caps leave a single point in the middle to stretch: 5 + 1 + 5 = 11 across and 10 + 1 +
    // 10 = 21 down.
    control->setBackgroundImage(flatImage({ 11, 21 }, pf::Color::red()), pf::ControlStateNormal);
    ASSERT_TRUE(control->backgroundImage());
    EXPECT_EQ(control->backgroundImage()->leftCapWidth(), 5);
    EXPECT_EQ(control->backgroundImage()->topCapHeight(), 10);
    control->setBackgroundImage(flatImage({ 11, 21 }, pf::Color::blue()), pf::ControlStateHighlighted);
    EXPECT_FALSE(control->backgroundImageSelected()) << "other states are ignored";
    control->setBackgroundImage(flatImage({ 11, 21 }, pf::Color::blue()), pf::ControlStateSelected);
    ASSERT_TRUE(control->backgroundImageSelected());
    for (const auto& button : control->buttonSegments()) {
        EXPECT_TRUE(button->adjustsImageWhenHighlighted());
        // Each button holds an image already stretched to its own 100 x 44 points, not the 11 x 21
        // source.
        auto slice = button->backgroundImageForState(pf::ControlStateNormal);
        ASSERT_TRUE(slice);
        EXPECT_EQ(slice->size(), (pf::Size { 100, 44 }));
    }
}

TEST_F(GVSegmentedControlTest, TitleFontsFollowTheButtonState)
{
    auto control = threeSegments();
    // The same label is read throughout, so a change of font has to reach the label itself.
    auto& label = *control->titleLabelForSegmentAtIndex(0);
    EXPECT_EQ(label.font().pointSize(), 12);
    control->setTitleFont(pf::Font::systemFont(20), 3, 0);
    EXPECT_EQ(label.font().pointSize(), 20) << "state 3 sets the normal font";
    // The first segment is not selected yet, so its selected font is stored without being shown.
    // Selecting the segment brings it up, and moving the selection away restores the normal font.
    control->setTitleFont(pf::Font::systemFont(9), pf::ControlStateSelected, 0);
    EXPECT_EQ(label.font().pointSize(), 20);
    control->setSelectedSegmentIndex(0);
    EXPECT_EQ(label.font().pointSize(), 9) << "chosen anew at the refresh";
    control->setSelectedSegmentIndex(1);
    EXPECT_EQ(label.font().pointSize(), 20);
}

TEST_F(GVSegmentedControlTest, PerSegmentSettingsReachTheirButton)
{
    auto control = threeSegments();
    control->setTag(7, 2);
    EXPECT_EQ(control->segmentIndexForSegmentWithTag(7), 2);
    EXPECT_EQ(control->segmentIndexForSegmentWithTag(8), int64_t(pf::NotFound));
    control->setEnabled(false, 1);
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(1));
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(9));
    control->setContentOffset({ 3, 4 }, 0);
    EXPECT_EQ(control->contentOffsetForSegmentAtIndex(0), (pf::Size { 3, 4 }));
    // The offset's width becomes the left inset and its height the top one, so { 3, 4 } turns into
    // { 4, 3, 0, 0 }.
    EXPECT_EQ(control->buttonSegments()[0]->contentEdgeInsets(), (pf::EdgeInsets { 4, 3, 0, 0 }));
    control->setTitleColor(pf::Color::red(), pf::ControlStateHighlighted, 0);
    EXPECT_EQ(control->titleLabelForSegmentAtIndex(0)->highlightedTextColor(), pf::Color::red());
    auto image = flatImage({ 8, 8 }, pf::Color::green());
    auto imageControl = GVSegmentedControl::create({ image });
    auto replacement = flatImage({ 8, 8 }, pf::Color::blue());
    imageControl->setImageForState(replacement, pf::ControlStateNormal, 0);
    // Replacing the normal image also replaces the stored item, unlike a change of title, which
    // reaches only the button.
    EXPECT_EQ(std::get<std::shared_ptr<pf::Image>>(imageControl->items()[0]), replacement);
    control->setTitle("Uno", 0);
    EXPECT_EQ(control->titleForSegmentAtIndex(0).utf8(), "Uno");
    EXPECT_EQ(std::get<pf::String>(control->items()[0]).utf8(), "One") << "the items stay as made";

    control->insertSegmentWithTitle("Zero", 0, false);
    EXPECT_EQ(control->numberOfSegments(), 4u);
    EXPECT_EQ(std::get<pf::String>(control->items()[0]).utf8(), "Zero");
    // Out-of-range indices are treated differently: inserting at 9 throws, while removing at 9
    // does nothing. The count therefore goes from 4 to 3 through the removal at 0 alone.
    EXPECT_THROW(control->insertSegmentWithTitle("Far", 9, false), pf::Exception);
    control->removeSegmentAtIndex(9, false);
    control->removeSegmentAtIndex(0, false);
    EXPECT_EQ(control->numberOfSegments(), 3u);
    // A segment is selected first so that clearing the segments can be seen to clear the selection
    // with them.
    control->setSelectedSegmentIndex(1);
    control->removeAllSegments();
    EXPECT_EQ(control->numberOfSegments(), 0u);
    EXPECT_TRUE(control->selectedSegmentIndices().empty());
}

} // namespace
