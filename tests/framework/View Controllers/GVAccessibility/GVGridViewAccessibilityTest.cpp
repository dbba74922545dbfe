// Installing the decorations changes the shared class tables, so these tests run in a process of their own.

#include "framework/Bookshelf/GVGridView.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

// Supplies 20 cells, enough for five rows of four. The label is written on each request because a
// dequeued cell still carries the label of the index it showed before.
class Items : public GVGridViewDataSource {
public:
    int64_t numberOfCellsInGridView(GVGridView&) override { return 20; }
    std::shared_ptr<GVGridViewCell> gridViewCellForIndex(GVGridView& grid, int64_t index) override
    {
        auto cell = grid.dequeueReusableCell();
        if (!cell)
            cell = GVGridViewCell::create();
        cell->setAccessibilityLabel(pf::String("Book " + std::to_string(index)));
        return cell;
    }
};

// Returns the texts of the announcements in the order they were posted. Notices of other kinds,
// such as layout changes, are filtered out so that they cannot disturb an exact comparison.
std::vector<std::string> spoken()
{
    std::vector<std::string> texts;
    for (const auto& post : pf::testing::accessibilityNotices()) {
        if (post.notification == pf::AccessibilityNotification::Announcement)
            texts.push_back(post.argument.stringValue().utf8());
    }
    return texts;
}

class GridAccessibility : public ::testing::Test {
protected:
    // Runs once for the suite, because the decorations are installed in class tables that the
    // whole process shares. The string bundle is set first, so the spoken texts come from the
    // source tree.
    static void SetUpTestSuite()
    {
        GVAccessibilitySetFrameworkBundleForTesting(
            pf::Bundle::bundleWithPath(VOXLET_SOURCE_DIR "/framework/View Controllers"));
        GVAccessibilityInitialize();
    }
    static void TearDownTestSuite() { GVAccessibilitySetFrameworkBundleForTesting(nullptr); }
    // Recorded notices are global and are cleared before the grid is built. The layout pass at the
    // end creates the visible cells; without it the tests would have no cell to look up.
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        pf::testing::resetAccessibilityNotices();
        grid = GVGridView::create(Rect(0, 0, 320, 200));
        grid->setDataSource(items);
        grid->layoutIfNeeded();
    }
    // Work already queued may start animations or timers, so the queue is drained, the clock moved
    // 2 seconds and the queue drained again. All this happens while the grid still exists, and the
    // real clock returns last.
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(2);
        pf::testing::runMainUntilIdle();
        grid.reset();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<GVGridView> grid;
};

TEST_F(GridAccessibility, ACellCarriesTheSelectedTraitWhileSelected)
{
    auto cell = grid->visibleCellForIndex(1);
    // A trait of its own is given to the cell first, so the later check can show that selection
    // adds a bit and does not replace what was there.
    cell->setAccessibilityTraits(pf::AccessibilityTraitButton);
    EXPECT_TRUE(cell->isAccessibilityElement());
    EXPECT_EQ(cell->accessibilityTraits(), pf::AccessibilityTraitButton);
    cell->setSelected(true);
    EXPECT_EQ(cell->accessibilityTraits(), pf::AccessibilityTraitButton | pf::AccessibilityTraitSelected);
}

TEST_F(GridAccessibility, AGrabSpeaksOnceAndASwapSpeaksTheNewSlot)
{
    auto grabbed = grid->visibleCellForIndex(1);
    grid->setGrabbedCell(grabbed);
    grid->setGrabbedCell(grabbed);
    EXPECT_EQ(spoken(), (std::vector<std::string> { "Moving Book 1" })) << "the same cell twice speaks once";

    // Four columns: slot 6 is row 2, column 3.
    grid->_swapGrabbedCellWithOtherCell(grabbed, grid->visibleCellForIndex(6));
    // The tag follows the cell to its new slot: 10000 plus index 6.
    EXPECT_EQ(grabbed->tag(), 10006);
    // Slot 6 divided by four columns is row 1 with remainder 2, spoken counting from one as row 2,
    // column 3. The reorder sound is posted as an announcement as well, so it appears in the list,
    // ahead of the text.
    EXPECT_EQ(spoken(),
        (std::vector<std::string> { "Moving Book 1", "AXAnnouncementTypeReorderSound", "Moved to row 2, column 3" }));

    // Cleared so that the next check sees just what releasing the cell posts.
    pf::testing::resetAccessibilityNotices();
    grid->setGrabbedCell(nullptr);
    EXPECT_TRUE(spoken().empty()) << "letting go speaks nothing";
}

// One scroll position and the offset expected after the cell at the index is brought into view.
// The name becomes part of the test's name.
struct ScrollCase {
    const char* name;
    double offset;
    int64_t index;
    double expectedOffset;
};

// The test library finds this overload through the type's namespace and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ScrollCase& c, std::ostream* os)
{
    *os << c.name;
}

// Rows are 79 points apart in a 200-point grid.
const ScrollCase scrollCases[] = {
    // In view at y 79, its height 75 above: half its height as the pad.
    { "in_view_moves_to_half_a_cell_below_the_top", 0, 4, 79 - 37.5 },
    // In view at y 0, above its own height: a pad of 10.
    { "first_row_moves_to_ten_above", 0, 0, -10 },
    { "past_the_bottom_moves_just_beyond_it", 0, 8, 158 + 75 - 200 + 10 },
    { "above_the_top_moves_just_above_it", 100, 4, 79 - 10 },
};

class GridCellScroll : public GridAccessibility, public ::testing::WithParamInterface<ScrollCase> { };

TEST_P(GridCellScroll, MovesTheGridSoTheCellSitsClearOfItsEdges)
{
    const ScrollCase& c = GetParam();
    grid->setContentOffset({ 0, c.offset });
    // The layout pass makes the cells for the new offset, so it must come before the cell is
    // fetched.
    grid->layoutIfNeeded();
    auto cell = grid->cellForIndex(c.index);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->accessibilityScrollToVisible());
    // Slot 8 lies in the third row at y 158 and ends at 233. With a height of 200 it needs an
    // offset of 33, and the margin of 10 makes it 43. Slot 4 starts at 79, so from offset 100 the
    // grid moves up to 69. The values are whole or half numbers, so comparing them exactly works.
    EXPECT_EQ(grid->contentOffset().y, c.expectedOffset);
    // Taking the last element of an empty list would be undefined, so the test stops here if
    // nothing was posted.
    ASSERT_FALSE(pf::testing::accessibilityNotices().empty());
    EXPECT_EQ(
        pf::testing::accessibilityNotices().back().notification, pf::AccessibilityNotification::LayoutChanged);
}

// The names may hold only letters, digits and underscores, because the test library builds its
// test names from them.
INSTANTIATE_TEST_SUITE_P(Table, GridCellScroll, ::testing::ValuesIn(scrollCases),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

} // namespace
