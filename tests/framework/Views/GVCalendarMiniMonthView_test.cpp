/*
 * Checks the month grid of a small calendar view: where days are laid out, which day a point hits,
 * what a drag reports and when the view redraws. The fixture fixes locale, preferences, clock and
 * home folder so that the first weekday is known, then puts the view into a window with a
 * recording delegate. Most expectations follow from the column in which the month starts, and the
 * two months used, with start columns 0 and 6, cover both ends of the week.
 */
#include "framework/Views/GVCalendarMiniMonthView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/StandardFolders.h"
#include "platform/text/Locale.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using pf::Point;
using pf::Rect;

struct Listener : GVCalendarMiniMonthViewDelegate {
    void caldendarViewDidTouchDate(GVCalendarMiniMonthView&, const CalGregorianDate& date) override
    {
        touched.push_back(date);
    }
    std::vector<CalGregorianDate> touched;
};

CalGregorianDate date(int32_t year, int8_t month, int8_t day)
{
    // The time fields are zero, so a touched date with other values shows that the view filled
    // them in itself.
    return { year, month, day, 0, 0, 0 };
}

// US English (weeks start on Sunday) in a home of its own, so that no stored calendar preference counts. February
// 2026 starts on a Sunday (28 days); August 2026 on a Saturday (31 days).
class GVCalendarMiniMonthViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/mini-month-XXXXXX";
        m_home = mkdtemp(pattern);
        // Home folder, defaults and locale are set before the shared instances are reset and the
        // view is created, so that whatever is built from here on meets these settings.
        pf::StandardFolders::setHome(pf::String(m_home));
        pf::UserDefaults::resetAll();
        pf::Locale::setCurrent(pf::Locale("en_US"));
        pf::testing::resetSharedInstances();
        pf::Clock::setVirtual();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        view = GVCalendarMiniMonthView::create(Rect(0, 0, 266, 230));
        listener = std::make_shared<Listener>();
        view->setDelegate(listener);
        window->addSubview(view);
    }
    void TearDown() override
    {
        // Queued main-thread work runs while window and view still exist. The folder is deleted
        // last, once the home no longer points to it.
        pf::testing::runMainUntilIdle();
        window.reset();
        view.reset();
        pf::testing::resetSharedInstances();
        pf::UserDefaults::resetAll();
        pf::StandardFolders::setHome(pf::String());
        pf::Locale::resetCurrent();
        pf::Clock::setReal();
        std::filesystem::remove_all(m_home);
    }
    void show(const CalGregorianDate& shown)
    {
        view->setDisplayedDate(shown);
        // Displaying at once also clears the pending redraw, which the redraw tests rely on as
        // their starting point.
        window->layoutAndDisplay();
    }

    ScopedMainScreen screen;
    std::string m_home;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVCalendarMiniMonthView> view;
    std::shared_ptr<Listener> listener;
};

TEST_F(GVCalendarMiniMonthViewTest, TheGridStartsInTheColumnOfTheFirstOfTheMonth)
{
    show(date(2026, 2, 10));
    EXPECT_EQ(view->currentStartIndex(), 0);
    EXPECT_EQ(view->rowsNeededForCurrentMonth(), 4);
    // Day indexes count from zero. Columns are 38 wide from x -8 and rows 33 high from y 30, so
    // index 7 with start column 0 lands in column 0 of row 1, at (-8, 63).
    EXPECT_EQ(view->rectForDay(0), Rect(-8, 30, 38, 33));
    EXPECT_EQ(view->rectForDay(7), Rect(-8, 63, 38, 33));
    EXPECT_EQ(view->highlightRectForDayRect(view->rectForDay(7)), Rect(10, 61, 25, 25));

    show(date(2026, 8, 15));
    EXPECT_EQ(view->currentStartIndex(), 6);
    EXPECT_EQ(view->rowsNeededForCurrentMonth(), 6);
    EXPECT_EQ(view->rectForDay(0), Rect(220, 30, 38, 33));
    EXPECT_EQ(view->rectForDay(1), Rect(-8, 63, 38, 33));
    // Index 30 plus start column 6 is cell 36, which is row 5, column 1: x is -8 + 38 = 30 and y
    // is 30 + 5 * 33 = 195.
    EXPECT_EQ(view->rectForDay(30), Rect(30, 195, 38, 33));
}

TEST_F(GVCalendarMiniMonthViewTest, RowsNeededCountTheWeeksTheMonthTouches)
{
    // The rows are start column plus days, divided by seven and rounded up: 0 + 28 gives 4, 6 + 31
    // gives 6, 0 + 31 gives 5 and 4 + 29 gives 5. The day within the passed date plays no part.
    struct Case {
        CalGregorianDate month;
        int32_t rows;
    } cases[] = {
        { date(2026, 2, 1), 4 }, // common February from the week start
        { date(2026, 8, 1), 6 }, // 31 days from the last column
        { date(2026, 3, 20), 5 }, // 31 days from Sunday
        { date(2024, 2, 1), 5 }, // leap February from Thursday
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->RowsNeededForMiniMonth(c.month), c.rows) << c.month.year << "-" << int(c.month.month);
}

TEST_F(GVCalendarMiniMonthViewTest, DayForPointFindsTheCellOrAnswersBelowOne)
{
    show(date(2026, 8, 15)); // start column 6, six rows, 31 days
    // Hits use a grid of their own, starting at (6, 24) with the same 38 by 33 cells. Point (45,
    // 189) is in column 1 of row 5, cell 36, and 36 - 6 + 1 is day 31. The next cell would be day
    // 32 and answers -1.
    struct Case {
        Point point;
        int32_t day;
    } cases[] = {
        { { -1, 50 }, -1 }, // left of the view
        { { 10, 23 }, -1 }, // above the first row
        { { 10, 24 }, -5 }, // a blank cell before the first
        { { 5, 30 }, -5 }, // left of the hit grid's first column truncates to it
        { { 235, 40 }, 1 }, { { 272, 40 }, -1 }, // past the seventh column
        { { 20, 57 }, 2 }, { { 45, 57 }, 3 }, // the hit grid's columns start 6 points in
        { { 45, 222 }, -1 }, // below the last row
        { { 45, 189 }, 31 }, { { 83, 189 }, -1 }, // after the last day
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->dayForPoint(c.point), c.day) << c.point.x << "," << c.point.y;
}

TEST_F(GVCalendarMiniMonthViewTest, ADragTellsTheDelegateOnceForEachNewDay)
{
    show(date(2026, 8, 15));
    pf::testing::TouchDriver driver(window);
    driver.down(0, { 240, 40 }); // day 1
    EXPECT_EQ(view->touchDate(), 1);
    driver.move(0, { 250, 45 }); // still day 1
    driver.move(0, { 20, 70 }); // day 2
    driver.move(0, { 60, 70 }); // day 3
    // A blank cell counts as a change of the touched day without being reported, which is why
    // returning to day 3 afterwards tells the delegate again.
    driver.move(0, { 20, 40 }); // blank
    EXPECT_EQ(view->touchDate(), -5);
    driver.move(0, { 60, 70 }); // day 3 again
    driver.move(0, { 60, 10 }); // the header: no day
    EXPECT_EQ(view->touchDate(), -1);
    driver.up(0);
    std::vector<int> days;
    for (const auto& touched : listener->touched) {
        days.push_back(touched.day);
        EXPECT_EQ(touched.year, 2026);
        EXPECT_EQ(touched.month, 8);
        EXPECT_EQ(touched.hour, 1);
        EXPECT_EQ(touched.minute, 1);
        EXPECT_EQ(touched.second, 1.0);
    }
    // Day 1 appears once despite the move within its cell, and day 3 twice because the blank cell
    // came between.
    EXPECT_EQ(days, (std::vector<int> { 1, 2, 3, 3 }));
    EXPECT_EQ(view->touchDate(), -1) << "the end clears the touched day";
    EXPECT_FALSE(view->isTracking());
}

TEST_F(GVCalendarMiniMonthViewTest, TheTouchedDateComesFromTheShownMonth)
{
    show(date(2026, 8, 15));
    // Changes the month on show and leaves the displayed date in August. Row count and touches
    // have to follow the former, otherwise the tap would not give February 1.
    view->setDisplayedMonth(date(2026, 2, 3));
    window->layoutAndDisplay();
    EXPECT_EQ(view->displayedDate().month, 8);
    EXPECT_EQ(view->rowsNeededForCurrentMonth(), 4);
    pf::testing::TouchDriver(window).tap({ 20, 40 }); // February 1
    ASSERT_EQ(listener->touched.size(), 1u);
    EXPECT_EQ(listener->touched[0].month, 2);
    EXPECT_EQ(listener->touched[0].day, 1);
}

TEST_F(GVCalendarMiniMonthViewTest, SettingADateRedrawsOnlyForAnotherMonth)
{
    show(date(2026, 8, 15));
    view->setDisplayedDate(date(2026, 8, 20));
    // The new day is stored even though no redraw is requested.
    EXPECT_FALSE(view->needsDisplay()) << "the same month shown";
    EXPECT_EQ(view->displayedDate().day, 20);
    view->setDisplayedDate(date(2026, 2, 20));
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_EQ(view->rowsNeededForCurrentMonth(), 4);
    // The shown month is kept as its first day, whatever day was passed in.
    EXPECT_EQ(view->displayedMonth().day, 1);
}

TEST_F(GVCalendarMiniMonthViewTest, ALocaleChangeRedrawsTheView)
{
    show(date(2026, 8, 15));
    ASSERT_FALSE(view->needsDisplay());
    pf::testing::changeCurrentLocale(pf::Locale("en_GB"));
    EXPECT_TRUE(view->needsDisplay());
    std::weak_ptr<GVCalendarMiniMonthView> gone = view;
    // The window holds the view as well, so it must be taken out there before the fixture's
    // reference is dropped; only then can the weak pointer show that the locale listener does not
    // keep it alive.
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_NO_THROW(pf::testing::changeCurrentLocale(pf::Locale("en_US"))) << "a destroyed view no longer listens";
}

} // namespace
