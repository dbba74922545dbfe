// Scrolling a grid of 10,000 items from top to bottom, one 40-point step at a time, beside a plain loop that computes
// the same frames for the same steps and writes them to a fixed pool of cells. The grid's step is the scroll (a
// bounds change that keeps and re-places its cells) and the layout pass after it (the visible range, recycling the
// cells that left it, installing the new ones from the reuse queue). Read the ratio of the pair.
#include "framework/Bookshelf/GVGridView.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr int64_t itemCount = 10000;
constexpr double width = 768, height = 1024, step = 40;

class Items : public GVGridViewDataSource {
public:
    int64_t numberOfCellsInGridView(GVGridView&) override { return itemCount; }
    std::shared_ptr<GVGridViewCell> gridViewCellForIndex(GVGridView& grid, int64_t) override
    {
        auto cell = grid.dequeueReusableCell();
        return cell ? cell : GVGridViewCell::create();
    }
};

std::shared_ptr<GVGridView> makeGrid(const std::shared_ptr<Items>& items)
{
    auto grid = GVGridView::create(pf::Rect(0, 0, width, height));
    grid->setCellSize({ 140, 180 });
    grid->setMinimumGridSpacing({ 10, 40 });
    grid->setGridInset({ 20, 20, 20, 20 });
    grid->setDataSource(items);
    grid->layoutIfNeeded();
    return grid;
}

void GridScrollsThroughTenThousandItems(benchmark::State& state)
{
    auto items = std::make_shared<Items>();
    auto grid = makeGrid(items);
    double end = grid->contentSize().height - height;
    int64_t steps = 0;
    for (auto _ : state) {
        for (double y = 0; y <= end; y += step) {
            grid->setContentOffset({ 0, y });
            grid->layoutIfNeeded();
            ++steps;
        }
        grid->setContentOffset({ 0, 0 });
        grid->layoutIfNeeded();
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(GridScrollsThroughTenThousandItems)->Unit(benchmark::kMillisecond);

// The same frames by hand: the rows that meet the view at each step, each cell's rectangle, set on a pool cell.
void PlainLoopComputesTheSameFrames(benchmark::State& state)
{
    auto items = std::make_shared<Items>();
    auto grid = makeGrid(items);
    int64_t columns = grid->numberOfColumns();
    double spacing = (width - 40 - 140.0 * static_cast<double>(columns)) / static_cast<double>(columns - 1);
    double pitch = 180 + 40;
    double end = grid->contentSize().height - height;
    std::vector<std::shared_ptr<GVGridViewCell>> pool;
    for (int i = 0; i < 64; ++i)
        pool.push_back(GVGridViewCell::create());
    auto canvas = pf::View::create(pf::Rect(0, 0, width, height));
    for (auto _ : state) {
        for (double y = 0; y <= end; y += step) {
            canvas->setBounds(pf::Rect(0, y, width, height));
            int64_t first = std::max<int64_t>(0, static_cast<int64_t>((y - 20) / pitch));
            int64_t last = static_cast<int64_t>((y - 20 + height) / pitch);
            int64_t stop = std::min<int64_t>(itemCount, (last + 1) * columns);
            for (int64_t index = first * columns; index < stop; ++index) {
                double x = 20 + std::round((spacing + 140) * static_cast<double>(index % columns));
                double top = 20 + std::round(pitch * static_cast<double>(index / columns));
                auto& cell = pool[static_cast<size_t>(index % 64)];
                cell->setFrame(pf::Rect(x, top, 140, 180));
                benchmark::DoNotOptimize(cell.get());
            }
        }
    }
}
BENCHMARK(PlainLoopComputesTheSameFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
