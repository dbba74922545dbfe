/*
 * Draws a sixty-row table twice, once at rest and once with a finger held on its quick scroller.
 * Both pictures come from one helper, which shrinks the main screen, fills the table from a small
 * data source, renders the window and puts the screen facts back. The entries hold callables, so
 * the work happens when a caller invokes one, and the virtual clock is in place around the whole
 * run.
 */
#include "framework/Views/GVTableView.h"
#include "platform/device/Device.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    using pf::Rect;

    // Sixty labelled rows of 30 points.
    class LabelledRows : public pf::TableViewDataSource {
    public:
        int64_t numberOfRowsInSection(pf::TableView&, int64_t) override { return 60; }
        std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(
            pf::TableView& table, const pf::IndexPath& path) override
        {
            // A reused cell still carries the text of its former row, so the text is set on each
            // call, while the background is set just once, when the cell is made.
            auto cell = table.dequeueReusableCellWithIdentifier("row");
            if (!cell) {
                cell = pf::TableViewCell::create("row");
                cell->setBackgroundColor(pf::Color::white());
            }
            cell->textLabel()->setText(pf::String("Row ") + pf::String::number((long long)path.row()));
            return cell;
        }
    };

    // The table in a 320 × 400 window scrolled to `offset`; with `touchY` a finger rests on the scroller there.
    std::shared_ptr<const pf::BitmapImage> tableWithQuickScroller(double offset, std::optional<double> touchY)
    {
        auto& device = pf::Device::current();
        // The device is shared by the whole process, so the old facts are copied here and put back
        // after rendering; a return in between would leave later drawings with a 320 × 400 screen.
        pf::ScreenFacts saved = device.mainScreen();
        pf::ScreenFacts screen = saved;
        screen.boundsWidth = 320;
        screen.boundsHeight = 400;
        device.setMainScreen(screen);

        auto rows = std::make_shared<LabelledRows>();
        auto window = pf::Window::create(Rect(0, 0, 320, 400));
        window->setBackgroundColor(pf::Color::white());
        auto table = GVTableView::create(Rect(0, 0, 320, 400));
        table->setRowHeight(30);
        table->setDataSource(rows);
        // Sixty rows lie above this minimum of 50; a data source with fewer rows than that would
        // defeat the purpose of the picture.
        table->setQuickScrollerMinimumDisplayRowCount(50);
        window->addSubview(table);
        table->reloadData();
        table->setContentOffset({ 0, offset });
        // The touch at x = 305 lands 15 points from the right edge. The finger stays down until
        // the render is made, since lifting it earlier would end the tracking that the second
        // drawing is meant to show.
        pf::testing::TouchDriver driver(window);
        if (touchY)
            driver.down(0, { 305, *touchY });
        auto render = pf::testing::renderWindow(*window);
        if (touchY)
            driver.up(0);
        device.setMainScreen(saved);
        return render;
    }

} // namespace

std::vector<Drawing> tableDrawings()
{
    return {
        { "table_quick_scroller",
            "A table of sixty rows with its quick scroller: two large dots and a column of small ones",
            [] { return onVirtualClock([] { return tableWithQuickScroller(0, std::nullopt); }); } },
        { "table_quick_scroller_tracking",
            "The same table while a finger rests on the scroller half way down: the track shows, the rows jumped half "
            "way",
            [] { return onVirtualClock([] { return tableWithQuickScroller(0, 200.0); }); } },
    };
}

} // namespace Gallery
