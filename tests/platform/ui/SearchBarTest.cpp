/*
 * Runs a search bar through one editing session with simulated taps and typing, and checks its
 * layout before, during and after. The delegate logs each call and also acts: it shows the cancel
 * button when editing begins, hides it when editing ends, and gives up focus when cancel is
 * tapped. The log's order therefore shows how the calls lead to one another. The clock is virtual,
 * so the button's animation finishes only when a test advances it.
 */
#include "platform/ui/SearchBar.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

class BarLog : public pf::SearchBarDelegate {
public:
    std::optional<bool> searchBarShouldBeginEditing(pf::SearchBar& bar) override
    {
        log.push_back("should-begin");
        // Changes the bar from inside the question itself, so the bar must cope with a new layout
        // before it has the answer.
        bar.setShowsCancelButton(true, true);
        return true;
    }
    std::optional<bool> searchBarShouldEndEditing(pf::SearchBar& bar) override
    {
        log.push_back("should-end");
        bar.setShowsCancelButton(false, true);
        return true;
    }
    void searchBarTextDidChange(pf::SearchBar&, const pf::String& text) override
    {
        log.push_back("changed '" + text.utf8() + "'");
    }
    void searchBarSearchButtonClicked(pf::SearchBar&) override { log.push_back("search"); }
    void searchBarCancelButtonClicked(pf::SearchBar& bar) override
    {
        log.push_back("cancel");
        // Ending the editing here is what brings the "should-end" entry after "cancel" in the log.
        bar.resignFirstResponder();
    }
    std::vector<std::string> log;
};

class SearchBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        bar = pf::SearchBar::create();
        bar->sizeToFit();
        // Keeps the height that sizeToFit() chose and stretches the bar across the window.
        bar->setFrame(Rect(0, 0, 320, bar->frame().size.height));
        bar->setDelegate(delegate);
        window->addSubview(bar);
        // Subviews need their frames before the driver sends touches to points inside them.
        window->layoutIfNeeded();
        driver = std::make_unique<pf::testing::TouchDriver>(window);
    }
    void TearDown() override
    {
        driver.reset();
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }

    ScopedMainScreen screen;
    std::shared_ptr<BarLog> delegate = std::make_shared<BarLog>();
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::SearchBar> bar;
    std::unique_ptr<pf::testing::TouchDriver> driver;
};

TEST_F(SearchBarTest, SizesToFortyFourPointsAndHidesItsCancelButtonAtFirst)
{
    EXPECT_EQ(pf::SearchBar::create()->sizeThatFits({ 0, 0 }).height, 44);
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 44));
    EXPECT_FALSE(bar->showsCancelButton());
    // Margins of 8 on each side: 320 - 16 = 304 wide and 44 - 16 = 28 high.
    EXPECT_EQ(bar->searchField()->frame(), Rect(8, 8, 304, 28));
    EXPECT_EQ(bar->cancelButton()->alpha(), 0);
}

TEST_F(SearchBarTest, EditingShowsTheCancelButtonAnimatedAndTheCancelButtonEndsIt)
{
    driver->tap({ 100, 22 });
    EXPECT_TRUE(bar->searchField()->isFirstResponder());
    ASSERT_TRUE(bar->showsCancelButton());
    // The model values change at once; the layer animates towards them over the duration.
    Rect narrowed = bar->searchField()->frame();
    // The cancel button takes x from 252 to 312, so the field ends 8 points before it: 8 + 236 =
    // 244.
    EXPECT_EQ(narrowed, Rect(8, 8, 236, 28));
    EXPECT_FALSE(bar->searchField()->layer().animationKeys().empty());
    pf::Clock::advance(pf::SearchBar::cancelAnimationDuration + 0.01);
    EXPECT_TRUE(bar->searchField()->layer().animationKeys().empty());

    // The line break acts as the search key: it logs "search" and is not added to the text.
    driver->typeText("ab\n");
    EXPECT_EQ(bar->text(), pf::String("ab"));

    Rect cancel = bar->cancelButton()->frame();
    EXPECT_EQ(cancel, Rect(252, 7, 60, 30));
    driver->tap({ cancel.midX(), cancel.midY() });
    // Lets the hiding animation finish before the final state is read.
    pf::Clock::advance(pf::SearchBar::cancelAnimationDuration + 0.01);
    EXPECT_FALSE(bar->searchField()->isFirstResponder());
    EXPECT_FALSE(bar->showsCancelButton());
    EXPECT_EQ(bar->searchField()->frame(), Rect(8, 8, 304, 28));
    std::vector<std::string> expected { "should-begin", "changed 'a'", "changed 'ab'", "search", "cancel",
        "should-end" };
    EXPECT_EQ(delegate->log, expected);
}

} // namespace
