// Built twice, with GRID_SCALE 1 and 2: the grid snaps to the pixels of the screen scale it reads once per process.

#include "framework/Bookshelf/GVGridView.h"
#include "platform/device/Device.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using pf::EdgeInsets;
using pf::Rect;
using pf::Size;

// Each case carries the expected rectangle for both builds. The two right-to-left rows of the
// second column show the order of steps: the left-to-right position is snapped first and then
// mirrored, so 97.25 - 30 - 67 gives 0.25 at scale 1 and 97.25 - 30 - 67.5 gives -0.25 at scale 2.
struct GeometryCase {
    const char* name;
    double width;
    // Top, left, bottom, right. With { 6, 10, 0, 20 } row 2 starts at 6 + 2 * (50 + 4) = 114, and
    // from the right the cell starts at 100 - 20 - 50 = 30.
    EdgeInsets inset;
    Size cellSize;
    int64_t direction;
    int64_t index;
    int64_t columns;
    double horizontalSpacing;
    Rect atScale1;
    Rect atScale2;
};

void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Cells of 30 points in a 97.25-point grid sit 37.25 points apart: the second column starts at 67.25, which snaps
// to 67 at scale 1 and to 67.5 at scale 2.
const GeometryCase cases[] = {
    { "second_column_left_to_right", 97.25, {}, { 30, 30 }, 0, 1, 2, 37.25, Rect(67, 0, 30, 30),
        Rect(67.5, 0, 30, 30) },
    { "second_column_right_to_left", 97.25, {}, { 30, 30 }, 1, 1, 2, 37.25, Rect(0.25, 0, 30, 30),
        Rect(-0.25, 0, 30, 30) },
    { "second_row_of_four", 320, {}, { 75, 75 }, 0, 5, 4, 20.0 / 3, Rect(82, 79, 75, 75), Rect(81.5, 79, 75, 75) },
    { "one_column_sits_at_the_left_inset", 100, { 6, 10, 0, 20 }, { 50, 50 }, 0, 2, 1, 0, Rect(10, 114, 50, 50),
        Rect(10, 114, 50, 50) },
    { "one_column_sits_at_the_right_inset", 100, { 6, 10, 0, 20 }, { 50, 50 }, 1, 2, 1, 0, Rect(30, 114, 50, 50),
        Rect(30, 114, 50, 50) },
    { "no_column_fits", 20, {}, { 75, 75 }, 0, 0, 0, 0, Rect::null(), Rect::null() },
};

class GridGeometry : public ::testing::TestWithParam<GeometryCase> {
protected:
    static void SetUpTestSuite()
    {
        // The scale has to be in place before the first grid asks for it, since a later change
        // would not reach the grid.
        auto screen = pf::Device::current().mainScreen();
        screen.scale = GRID_SCALE;
        pf::Device::current().setMainScreen(screen);
    }
};

TEST_P(GridGeometry, PlacesTheCellOnThePixelGrid)
{
    const GeometryCase& c = GetParam();
    auto grid = GVGridView::create(Rect(0, 0, c.width, 300));
    grid->setCellSize(c.cellSize);
    grid->setGridInset(c.inset);
    grid->setLayoutDirection(c.direction);
    EXPECT_EQ(grid->numberOfColumns(), c.columns);
    EXPECT_DOUBLE_EQ(grid->cellSpacing().width, c.horizontalSpacing);
    // The gap between rows is 4 in every case, even when no column fits.
    EXPECT_EQ(grid->cellSpacing().height, 4);
    EXPECT_EQ(grid->rectForCellAtIndex(c.index), GRID_SCALE == 1 ? c.atScale1 : c.atScale2);
}

INSTANTIATE_TEST_SUITE_P(Table, GridGeometry, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

} // namespace
