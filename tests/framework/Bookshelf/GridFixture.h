/*
 * Sets up a grid view in a window for tests, feeds it from a model of named strings and keeps a
 * log of what it reports back. The grid pulls cells from the source by index and sends selections,
 * moves, grabs and deletions to the recorder. A test changes the model or the recorder's answers
 * through the fixture's shared pointers, lets time pass with advance(), and then compares the
 * visible cells with the model. Time is virtual from SetUp to the end of TearDown, so nothing
 * waits for real animations.
 */
#pragma once

#include "framework/Bookshelf/GVGridView.h"
#include "framework/Bookshelf/GVGridViewCell.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace grid_test {

// A model of named items. Every cell it hands out shows its item's name as its title, so a cell's tag can be checked
// against what it shows; it takes cells from the reuse queue first and records which indices it was asked for.
class ItemSource : public GVGridViewDataSource {
public:
    // The names count from zero: a count of 3 gives "item 0", "item 1" and "item 2". Zero or less
    // leaves the model empty.
    explicit ItemSource(int count = 0)
    {
        for (int i = 0; i < count; ++i)
            items.push_back("item " + std::to_string(i));
    }
    int64_t numberOfCellsInGridView(GVGridView&) override { return static_cast<int64_t>(items.size()); }
    std::shared_ptr<GVGridViewCell> gridViewCellForIndex(GVGridView& grid, int64_t index) override
    {
        // Noted before the null slot check, so a request answered with no cell is on record too.
        asked.push_back(index);
        // The presence of the key decides; the bool stored with it is not read.
        if (nullSlots.count(index))
            return nullptr;
        auto cell = grid.dequeueReusableCell();
        if (cell)
            ++reused;
        else
            cell = GVGridViewCell::create();
        // Checked before the cast, since a negative index would turn into a huge size_t. An index
        // outside the model still gets a cell, but no title is set on it.
        if (index >= 0 && index < static_cast<int64_t>(items.size()))
            cell->setTitle(pf::String(items[static_cast<size_t>(index)].c_str()));
        return cell;
    }

    std::vector<std::string> items;
    std::vector<int64_t> asked;
    std::map<int64_t, bool> nullSlots;
    int reused { 0 };
};

// Writes what the grid tells it, one line per call.
class Recorder : public GVGridViewDelegate {
public:
    bool gridViewDidSelectItemAtIndex(GVGridView&, int64_t index) override
    {
        log.push_back("select " + std::to_string(index));
        return true;
    }
    bool gridViewMoveCellAtIndex(GVGridView&, int64_t from, int64_t to) override
    {
        log.push_back("move " + std::to_string(from) + " to " + std::to_string(to));
        return true;
    }
    bool gridViewWillGrabCell(GVGridView&, GVGridViewCell& cell) override
    {
        // A cell's tag is its index plus the offset, so the log holds the plain index, such as
        // "grab 3".
        log.push_back("grab " + std::to_string(cell.tag() - GVGridViewCellTagOffset));
        return true;
    }
    bool gridViewShouldDeleteItemAtIndex(GVGridView&, uint64_t index) override
    {
        log.push_back("delete " + std::to_string(index));
        return true;
    }
    std::optional<int64_t> gridViewWillSelectItemAtIndex(GVGridView&, int64_t index) override
    {
        // Leaves no line in the log. With no redirect set, the index asked about is returned
        // unchanged, so the answer holds an index either way.
        return redirect ? redirect : std::optional<int64_t>(index);
    }
    std::optional<bool> gridViewCanDeleteCellAtIndex(GVGridView&, int64_t) override { return canDelete; }

    std::vector<std::string> log;
    std::optional<int64_t> redirect;
    bool canDelete { true };
};

// A 320 x 200 grid of 75-point cells (four columns, rows 79 points apart) in a window, on the virtual clock.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(pf::Rect(0, 0, 320, 480));
        grid = GVGridView::create(pf::Rect(0, 0, 320, 200));
        window->addSubview(grid);
        // Forty items in four columns make ten rows, far more than 200 points can show, so the
        // grid has content to scroll.
        source = std::make_shared<ItemSource>(40);
        recorder = std::make_shared<Recorder>();
        grid->setDataSource(source);
        grid->setDelegate(recorder);
    }
    void TearDown() override
    {
        // Runs what is still queued or animating while the grid and window exist; the real clock
        // comes back last.
        advance(5);
        grid.reset();
        window.reset();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    void advance(double seconds)
    {
        // Work already queued runs at the old time first; the second drain runs what the step in
        // time made due.
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(seconds);
        pf::testing::runMainUntilIdle();
    }
    // The indices of the visible cells, ascending.
    std::vector<int64_t> visibleIndices() const
    {
        std::vector<int64_t> indices;
        for (const auto& cell : grid->visibleCells())
            indices.push_back(grid->indexForCell(cell));
        // Sorted here so that tests do not depend on the order in which the grid lists its cells.
        std::sort(indices.begin(), indices.end());
        return indices;
    }
    // Whether every visible cell shows the model item of its index.
    ::testing::AssertionResult tagsMatchModel() const
    {
        for (const auto& cell : grid->visibleCells()) {
            int64_t index = grid->indexForCell(cell);
            if (index < 0 || index >= static_cast<int64_t>(source->items.size()))
                return ::testing::AssertionFailure() << "a cell is tagged " << index << " outside the model";
            std::string shown = cell->title().utf8();
            if (shown != source->items[static_cast<size_t>(index)])
                return ::testing::AssertionFailure()
                    << "index " << index << " shows " << shown << ", the model has " << source->items[index];
        }
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVGridView> grid;
    std::shared_ptr<ItemSource> source;
    std::shared_ptr<Recorder> recorder;
};

// The end is not included: indicesFrom(4, 8) gives 4, 5, 6, 7, and a first at or past the end
// gives an empty list.
inline std::vector<int64_t> indicesFrom(int64_t first, int64_t end)
{
    std::vector<int64_t> result;
    for (int64_t i = first; i < end; ++i)
        result.push_back(i);
    return result;
}

} // namespace grid_test
