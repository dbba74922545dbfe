/*
 * Exercises an editable text view in a window: typing through a delegate that implements only some
 * operations, the place of the caret, the fitting size, and the tracking of the view's size by its
 * container. The fixture runs on a virtual clock and sends taps and keys through a touch driver,
 * while the caret and size tests call the view directly. One view serves all cases of a table, so
 * each case sets again whatever it depends on. The interface's layout direction belongs to the
 * shared application and is put back after each test.
 */
#include "platform/ui/TextView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using pf::Rect;
using pf::TextViewDelegate;

// Implements only the operations it is given, and logs the calls it gets.
class PartialDelegate : public TextViewDelegate {
public:
    explicit PartialDelegate(std::set<std::string> implemented)
        : m_implemented(std::move(implemented))
    {
    }
    // The view is expected to ask this before it calls an operation. The overrides below exist in
    // any case, so an operation left out of the set must show up as a missing log entry.
    bool respondsToSelector(const pf::String& selector) const override
    {
        return m_implemented.count(selector.utf8()) != 0;
    }
    bool textViewShouldBeginEditing(pf::TextView&) override
    {
        log.push_back("should-begin");
        return true;
    }
    bool textViewShouldChangeTextInRange(pf::TextView& view, pf::Range range, const pf::String& text) override
    {
        // Logs the text as it stands before the change, whereas textViewDidChange logs it
        // afterwards; the pair shows on which side of the change each call falls.
        log.push_back("should-change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '"
            + text.utf8() + "' over '" + view.text().utf8() + "'");
        // Refuses the single text x. Deletions come with an empty text and are allowed.
        return text != pf::String("x");
    }
    void textViewDidChange(pf::TextView& view) override { log.push_back("did-change '" + view.text().utf8() + "'"); }
    std::vector<std::string> log;

private:
    std::set<std::string> m_implemented;
};

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        view = pf::TextView::create(Rect(10, 10, 200, 100));
        window->addSubview(view);
        driver = std::make_unique<pf::testing::TouchDriver>(window);
    }
    void TearDown() override
    {
        driver.reset();
        // The application object is shared, so a right-to-left setting left behind would move the
        // carets of later tests.
        pf::Application::sharedApplication()->setUserInterfaceLayoutDirection(pf::LayoutDirection::LeftToRight);
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::TextView> view;
    std::unique_ptr<pf::testing::TouchDriver> driver;
};

TEST_F(TextViewTest, TypingAsksShouldChangeThenTellsDidChangeOnlyForImplementedOperations)
{
    struct Case {
        const char* name;
        std::set<std::string> implemented;
        std::vector<std::string> log;
        const char* text;
    };
    // With both operations, x is refused: there is no did-change for it, and the deletion removes
    // the a. Without should-change nobody can refuse, so the text runs a, ax, a and ends as "a".
    const Case cases[] = {
        { "both",
            { TextViewDelegate::shouldChangeTextSelector, TextViewDelegate::didChangeSelector,
                TextViewDelegate::shouldBeginEditingSelector },
            { "should-begin", "should-change 0+0 'a' over ''", "did-change 'a'", "should-change 1+0 'x' over 'a'",
                "should-change 0+1 '' over 'a'", "did-change ''" },
            "" },
        { "did-change only", { TextViewDelegate::didChangeSelector },
            { "did-change 'a'", "did-change 'ax'", "did-change 'a'" }, "a" },
        { "nothing", {}, {}, "a" },
    };
    for (const auto& c : cases) {
        auto delegate = std::make_shared<PartialDelegate>(c.implemented);
        // Emptied before the new delegate is set, so that the reset cannot appear in the new log.
        view->setText("");
        view->setDelegate(delegate);
        // The view keeps its focus from the case before; without giving it up, the tap would not
        // begin editing again and should-begin would be missing.
        view->resignFirstResponder();
        driver->tap({ 50, 50 });
        ASSERT_TRUE(view->isFirstResponder()) << c.name;
        driver->typeText("a");
        driver->typeText("x");
        driver->deleteBackward();
        EXPECT_EQ(delegate->log, c.log) << c.name;
        EXPECT_EQ(view->text(), pf::String(c.text)) << c.name;
    }
}

TEST_F(TextViewTest, ATextViewThatIsNotEditableTakesNoFocusAndNoTyping)
{
    view->setEditable(false);
    driver->tap({ 50, 50 });
    EXPECT_FALSE(view->isFirstResponder());
    // Called on the view itself, past the focus, to show that the insertion is refused as well as
    // the tap.
    view->insertText("a");
    EXPECT_EQ(view->text(), pf::String(""));
}

TEST_F(TextViewTest, TheCaretAtTheStartSitsOnTheAlignmentsSideForAnEmptyText)
{
    struct Case {
        const char* name;
        pf::TextAttributes::Alignment alignment;
        pf::WritingDirection direction;
        pf::LayoutDirection layout;
        double x;
    };
    using A = pf::TextAttributes::Alignment;
    using W = pf::WritingDirection;
    using L = pf::LayoutDirection;
    // Container: 200 wide, padding 5; the caret is 2 wide.
    const Case cases[] = {
        { "natural", A::Natural, W::Natural, L::LeftToRight, 5 },
        { "natural under a right-to-left interface", A::Natural, W::Natural, L::RightToLeft, 193 },
        { "right-to-left writing", A::Natural, W::RightToLeft, L::LeftToRight, 193 },
        { "left-to-right writing under a right-to-left interface", A::Natural, W::LeftToRight, L::RightToLeft, 5 },
        { "right", A::Right, W::Natural, L::LeftToRight, 193 },
        { "centre", A::Center, W::Natural, L::LeftToRight, 99 },
    };
    for (const auto& c : cases) {
        pf::Application::sharedApplication()->setUserInterfaceLayoutDirection(c.layout);
        view->setTextAlignment(c.alignment);
        view->setBaseWritingDirection(c.direction);
        Rect caret = view->caretRectForPosition(view->beginningOfDocument());
        EXPECT_DOUBLE_EQ(caret.origin.x, c.x) << c.name;
        // The text starts 8 down from the view's top, the default inset; the view's own origin
        // (10, 10) plays no part.
        EXPECT_DOUBLE_EQ(caret.origin.y, 8) << c.name;
        EXPECT_EQ(caret.size.width, 2) << c.name;
        EXPECT_GT(caret.size.height, 12) << c.name;
        // The direction comes back as it was set: natural stays natural and is not resolved to a
        // side.
        EXPECT_EQ(view->baseWritingDirectionForPosition(0), c.direction) << c.name;
    }
}

TEST_F(TextViewTest, TheCaretFollowsTheFirstLineAndItsExclusions)
{
    view->setText("Hello");
    Rect start = view->caretRectForPosition(0);
    EXPECT_DOUBLE_EQ(start.origin.x, 5);
    Rect end = view->caretRectForPosition(5);
    EXPECT_GT(end.origin.x, start.origin.x + 20);

    // The exclusion ends at 60, and the caret is expected there and not at 65, so the padding is
    // not added on top of an exclusion.
    view->textContainer()->setExclusionPaths({ pf::Path::rect(Rect(0, 0, 60, 30)) });
    EXPECT_NEAR(view->caretRectForPosition(0).origin.x, 60, 1e-6) << "the first line starts past the exclusion";
}

TEST_F(TextViewTest, SizeThatFitsGrowsWithTheLinesUpToTheMaximum)
{
    // An empty text measures one line plus the inset of 8 above and 8 below, so empty - 16 is the
    // height of a line. The height of 0 passed in does not limit the result.
    double empty = view->sizeThatFits({ 200, 0 }).height;
    EXPECT_EQ(view->sizeThatFits({ 0, 0 }).width, 200) << "no width given: the view's";
    view->setText("one\ntwo\nthree\nfour");
    double four = view->sizeThatFits({ 200, 0 }).height;
    // Four lines should come to about four line heights; 3.5 leaves slack for rounding and
    // spacing.
    EXPECT_GT(four, 3.5 * (empty - 16));
    view->textContainer()->setMaximumNumberOfLines(2);
    double two = view->sizeThatFits({ 200, 0 }).height;
    EXPECT_LT(two, four);
    EXPECT_GT(two, empty);
    EXPECT_EQ(view->textFrame().lines().size(), 2u);
    // The content size is read after a layout, and then has to match what sizeThatFits gave for
    // the same width.
    view->layoutIfNeeded();
    EXPECT_EQ(view->contentSize().height, two);
}

TEST_F(TextViewTest, TheContainerFollowsTheViewOnlyAlongTrackedDimensions)
{
    view->setTextContainerInset({ 8, 4, 8, 6 });
    // The width is 200 - 4 - 6 = 190. The height is not tracked yet and reads 0.
    EXPECT_EQ(view->textContainerSize(), (pf::Size { 190, 0 }));
    view->textContainer()->setHeightTracksTextView(true);
    view->setFrame(Rect(10, 10, 300, 150));
    // Both dimensions now follow the new frame: 300 - 10 = 290 and 150 - 16 = 134.
    EXPECT_EQ(view->textContainerSize(), (pf::Size { 290, 134 }));
    view->textContainer()->setWidthTracksTextView(false);
    view->setFrame(Rect(10, 10, 100, 150));
    // The view shrinks to 100, but the untracked width keeps its last value.
    EXPECT_EQ(view->textContainerSize().width, 290);
}

} // namespace
