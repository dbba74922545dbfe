/*
 * A label too narrow for its text scrolls a picture of it sideways by animating the visible part
 * of the picture's layer. Drawing the label measures the text and decides whether scrolling is
 * needed, so a test must display the label before it runs it. Labels under the same superview
 * share the duration of the widest text and a common start. The clock is virtual, which makes
 * begin times exact and lets a test step through the scroll.
 */
#include "framework/Utilities/GVLogger.h"
#include "framework/Views/GVMarqueeLabel.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using pf::Rect;

// A marquee label whose text measures a set width on one line, whatever it says, 20 points high.
class MeasuredMarqueeLabel : public GVMarqueeLabel {
public:
    // The set width replaces real text measurement, so durations and positions follow from plain
    // numbers and not from a font.
    MeasuredMarqueeLabel(double textWidth, const Rect& frame)
        : GVMarqueeLabel(frame)
        , m_textWidth(textWidth)
    {
    }
    Rect textRectForBounds(const Rect& bounds, int64_t) override
    {
        // The result is limited by the given bounds, so a text wider than the label shows its full
        // width only when measured in wider bounds.
        return Rect(bounds.origin, { std::fmin(m_textWidth, bounds.size.width), std::fmin(20, bounds.size.height) });
    }

private:
    double m_textWidth;
};

class GVMarqueeLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        // Animations are reset before and after each test, so none carries over into the next
        // one's fresh clock.
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 480));
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    // Labels added this way share the window as superview and so count as siblings; y keeps them
    // apart. They are 80 points wide, the width a text must exceed to scroll.
    std::shared_ptr<MeasuredMarqueeLabel> addLabel(double textWidth, double y = 0)
    {
        auto label = std::make_shared<MeasuredMarqueeLabel>(textWidth, Rect(0, y, 80, 30));
        label->setText("Some text");
        window->addSubview(label);
        return label;
    }
    static std::shared_ptr<pf::KeyframeAnimation> scroll(GVMarqueeLabel& label)
    {
        // No picture means no scroll, so callers get null and can assert on it.
        if (!label.marquee())
            return nullptr;
        return std::dynamic_pointer_cast<pf::KeyframeAnimation>(
            label.marquee()->layer().animationForKey(GVMarqueeLabel::animationKey));
    }
    static double shownOrigin(GVMarqueeLabel& label)
    {
        // Reads the value in mid-animation, not the one set on the layer. The label must be
        // running, because its picture is used without a check.
        return std::get<double>(label.marquee()->layer().presentationValue("contentsRect.origin.x"));
    }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
};

TEST_F(GVMarqueeLabelTest, SiblingsLastAsLongAsTheWidestAndStartTogether)
{
    auto narrow = addLabel(100);
    auto wide = addLabel(200, 40);
    window->layoutAndDisplay();
    ASSERT_TRUE(narrow->needsAnimation());
    ASSERT_TRUE(wide->needsAnimation());
    EXPECT_EQ(narrow->maximumMarqueeTextWidth(), 200);

    narrow->runOnce();
    pf::Clock::advance(0.5);
    // The second start comes half a second later and pulls the first label along, so both
    // animations begin at 0.5.
    wide->runOnce();
    pf::testing::runMainUntilIdle();

    struct Expected {
        GVMarqueeLabel* label;
        double pictureWidth;
        // The scroll covers the text and a 40-point gap at 30 points a second. The wide label
        // needs 240 / 30 = 8 seconds plus a pause of 1.5, which gives 9.5 for both; the narrow one
        // is done 100 / 30 seconds earlier and waits that long. Positions are fractions of the
        // picture's width: 140 / 220 leaves exactly the last 80 points in view.
        double end; // (t + 40) / W
        double padFraction; // pad / duration
    } expected[] = {
        { narrow.get(), 80 + 100 + 40, 140.0 / 220, (240.0 - 140.0) / 30 / 9.5 },
        { wide.get(), 80 + 200 + 40, 240.0 / 320, 0 },
    };
    for (const auto& e : expected) {
        auto animation = scroll(*e.label);
        ASSERT_TRUE(animation);
        EXPECT_DOUBLE_EQ(animation->duration(), 9.5);
        EXPECT_EQ(animation->beginTime(), 0.5) << "both begin when the last one started";
        EXPECT_EQ(animation->repeatCount(), 0);
        EXPECT_EQ(animation->fillMode(), pf::FillMode::Both);
        EXPECT_EQ(animation->keyPath().utf8(), "contentsRect.origin.x");
        ASSERT_EQ(animation->values().size(), 4u);
        EXPECT_EQ(std::get<double>(animation->values()[0]), 0);
        EXPECT_EQ(std::get<double>(animation->values()[1]), 0);
        EXPECT_EQ(std::get<double>(animation->values()[3]), e.end);
        EXPECT_DOUBLE_EQ(std::get<double>(animation->values()[2]), e.end);
        // The times mark the start, the end of the pause, the arrival and the end of the wait.
        // They are rounded to float to match the animation's values exactly.
        std::vector<double> keyTimes = { 0, static_cast<float>(1.5 / 9.5), static_cast<float>(1 - e.padFraction), 1 };
        EXPECT_EQ(animation->keyTimes(), keyTimes);
        EXPECT_EQ(e.label->marquee()->frame(), Rect(0, 0, 80, 30));
        EXPECT_DOUBLE_EQ(e.label->marquee()->layer().contentsRect().size.width, 80 / e.pictureWidth);
        EXPECT_EQ(e.label->marquee()->image()->size(), pf::Size(e.pictureWidth, 30));
        EXPECT_FALSE(e.label->layer().contents()) << "only the picture shows";
    }

    // Both hold through the pause, the narrow one arrives first and waits for the wide one.
    struct Step {
        // Times are on the clock, half a second ahead of the animation: at 2.5 two seconds have
        // passed, 1.5 of them pause, so both texts have moved 0.5 * 30 = 15 points.
        double at;
        double narrow;
        double wide;
    } steps[] = {
        { 1.5, 0, 0 },
        { 2.5, 140.0 / 220 * (15 / 140.0), 240.0 / 320 * (15 / 240.0) },
        { 0.5 + 1.5 + 140.0 / 30, 140.0 / 220, 240.0 / 320 * (140.0 / 240) },
        { 9, 140.0 / 220, 240.0 / 320 * (7 * 30 / 240.0) },
        { 10, 140.0 / 220, 240.0 / 320 },
        { 20, 140.0 / 220, 240.0 / 320 },
    };
    for (const Step& step : steps) {
        // The steps hold absolute times, so the clock moves by the difference from the present
        // one.
        pf::Clock::advance(step.at - pf::Clock::media());
        EXPECT_NEAR(shownOrigin(*narrow), step.narrow, 1e-6) << step.at;
        EXPECT_NEAR(shownOrigin(*wide), step.wide, 1e-6) << step.at;
    }
    EXPECT_TRUE(narrow->isRunning()) << "a finished scroll stays until it is stopped";
}

TEST_F(GVMarqueeLabelTest, AFittingTextNeverScrolls)
{
    auto label = addLabel(60);
    window->layoutAndDisplay();
    EXPECT_FALSE(label->needsAnimation());
    label->runOnce();
    EXPECT_FALSE(label->isRunning());
    EXPECT_FALSE(label->marquee());

    // A direct start skips the question whether the text needs to scroll, which gives runOnce
    // something to stop.
    label->startMarquee(); // forced
    ASSERT_TRUE(label->isRunning());
    label->runOnce();
    EXPECT_FALSE(label->isRunning()) << "runOnce only stops the scroll";
    EXPECT_EQ(label->subviews().size(), 0u);
}

TEST_F(GVMarqueeLabelTest, TheEdgeInsetsNarrowTheSpaceForTheText)
{
    auto label = addLabel(75);
    window->layoutAndDisplay();
    EXPECT_FALSE(label->needsAnimation());
    // The insets leave 80 - 8 = 72 points for a text of 75, but the earlier answer stands until
    // the label is drawn again.
    label->setEdgeInsets({ 0, 4, 0, 4 });
    EXPECT_FALSE(label->needsAnimation()) << "the insets apply at the next drawing";
    label->setNeedsDisplay();
    window->layoutAndDisplay();
    EXPECT_TRUE(label->needsAnimation());
}

TEST_F(GVMarqueeLabelTest, AChangeOfTextOrSizeStopsTheScrollAndAMoveDoesNot)
{
    struct Case {
        const char* change;
        std::function<void(GVMarqueeLabel&)> apply;
        bool keepsRunning;
    } cases[] = {
        { "new text", [](GVMarqueeLabel& l) { l.setText("Other text"); }, false },
        { "wider frame", [](GVMarqueeLabel& l) { l.setFrame(Rect(0, 0, 90, 30)); }, false },
        { "taller bounds", [](GVMarqueeLabel& l) { l.setBounds(Rect(0, 0, 80, 40)); }, false },
        { "moved frame", [](GVMarqueeLabel& l) { l.setFrame(Rect(20, 100, 80, 30)); }, true },
        { "same text", [](GVMarqueeLabel& l) { l.setText("Some text"); }, true },
        { "same frame", [](GVMarqueeLabel& l) { l.setFrame(Rect(0, 0, 80, 30)); }, true },
    };
    for (const Case& c : cases) {
        auto label = addLabel(150);
        window->layoutAndDisplay();
        label->runOnce();
        ASSERT_TRUE(label->isRunning()) << c.change;
        // The picture is kept here because the label lets go of it when it stops, and the checks
        // need to see that it was taken out.
        auto picture = label->marquee();
        c.apply(*label);
        EXPECT_EQ(label->isRunning(), c.keepsRunning) << c.change;
        if (!c.keepsRunning) {
            EXPECT_FALSE(picture->superview()) << c.change;
            EXPECT_TRUE(picture->layer().animationKeys().empty()) << c.change;
            EXPECT_TRUE(label->needsDisplay()) << "the label shows its own text again: " << c.change;
            // Stopping also forgets the measurement, so the label has to be drawn again before it
            // can run.
            EXPECT_FALSE(label->needsAnimation()) << c.change;
        }
        // Takes the label out so that it is no sibling of the one in the next round.
        label->removeFromSuperview();
    }
}

TEST_F(GVMarqueeLabelTest, RunningAgainRestartsAndTheNoDelayFlagStays)
{
    auto label = addLabel(150);
    window->layoutAndDisplay();
    label->runOnce();
    auto first = label->marquee();
    pf::Clock::advance(1);
    // Running a label that is already running builds a new picture and begins again at the present
    // time, 1.
    label->setRunning(true);
    EXPECT_NE(label->marquee(), first);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(scroll(*label)->beginTime(), 1);

    label->runOnceWithoutDelay();
    EXPECT_TRUE(label->noDelay());
    EXPECT_EQ(scroll(*label)->keyTimes()[1], 0);
    // Without the pause the duration is just the way of 150 + 40 points at 30 a second.
    EXPECT_DOUBLE_EQ(scroll(*label)->duration(), 190.0 / 30);
    label->setRunning(false);
    EXPECT_FALSE(label->isRunning());
    label->runOnce();
    EXPECT_EQ(scroll(*label)->keyTimes()[1], 0) << "no pause for every later scroll";
}

TEST_F(GVMarqueeLabelTest, ALabelWithoutASuperviewIsItsOwnWidestSibling)
{
    auto label = std::make_shared<MeasuredMarqueeLabel>(150, Rect(0, 0, 80, 30));
    label->setText("Some text");
    // There is no window to draw the label, so it is displayed directly to have its text measured.
    label->displayIfNeeded();
    ASSERT_TRUE(label->needsAnimation());
    label->runOnce();
    auto animation = scroll(*label);
    ASSERT_TRUE(animation);
    EXPECT_DOUBLE_EQ(animation->duration(), 1.5 + 190.0 / 30);
    EXPECT_EQ(animation->keyTimes().back(), 1);
    // With no wider sibling the arrival falls on the very end, so the third key time must be
    // exactly 1 and not slightly past it.
    EXPECT_EQ(animation->keyTimes()[2], 1) << "no pad: the key times stay inside the scroll";
}

TEST_F(GVMarqueeLabelTest, TheLineCountStaysOneAndOtherCountsAreLogged)
{
    testsupport::TemporaryFolder folder;
    pf::String logPath(folder.file("marquee.log"));
    auto label = GVMarqueeLabel::create(Rect(0, 0, 80, 30));
    EXPECT_EQ(label->lineBreakMode(), pf::TextAttributes::LineBreak::Clip);
    GVLogger::sharedLogger()->setAuxPath(logPath);
    label->setNumberOfLines(3);
    label->setNumberOfLines(1);
    // The logger is shared, so its path is cleared before the file is read and before later tests
    // can write to it.
    GVLogger::sharedLogger()->setAuxPath(pf::String());
    EXPECT_EQ(label->numberOfLines(), 1);
    std::ifstream in(logPath.utf8());
    std::string log((std::istreambuf_iterator<char>(in)), {});
    // The expected text holds the source line of the log call, so moving that call within
    // GVMarqueeLabel.cpp means changing the number here.
    std::string line = "[GVMarqueeLabel.cpp:65] Can only have 1 line for marquee";
    size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // Starts one character past the first hit to find a second one. If there was no first hit, at
    // + 1 wraps to 0 and just the check above fails.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged once: " << log;
}

} // namespace
