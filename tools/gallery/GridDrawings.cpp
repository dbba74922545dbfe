// The shelf grid and its cells: both layout directions, a cell in each of its states, and a rotation half way
// through its cross-fade.

#include "framework/Bookshelf/GVGridView.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

// A cover of its own colour with a darker spine, so that order and mirroring show.
std::shared_ptr<pf::Image> cover(int64_t index, pf::Size size)
{
    // No context was begun when this fails, so the early return skips end(); callers get null
    // instead of an image.
    if (!pf::ImageContext::begin(size, true, 2))
        return nullptr;
    auto* context = pf::ImageContext::current();
    // Steps of 37 modulo 100 keep neighbours apart and repeat no value within the first hundred
    // indexes: 0, 1, 2 and 3 give 0, 0.37, 0.74 and 0.11. Index 1 thus becomes roughly rgb(0.52,
    // 0.62, 0.69).
    double hue = static_cast<double>((index * 37) % 100) / 100.0;
    context->setFillColor(pf::Color::rgb(0.3 + 0.6 * hue, 0.8 - 0.5 * hue, 0.5 + 0.3 * (1 - hue)));
    context->fillRect(pf::Rect(0, 0, size.width, size.height));
    context->setFillColor(pf::Color::rgb(0.1, 0.1, 0.15).withAlpha(0.6));
    context->fillRect(pf::Rect(0, 0, size.width * 0.15, size.height));
    // Taken while the context is still current; after end() there would be nothing of this drawing
    // to read.
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

namespace {

    using pf::Color;
    using pf::Rect;

    // Feeds the grid a fixed number of numbered books, making each cover when its cell is asked
    // for.
    class Covers : public GVGridViewDataSource {
    public:
        explicit Covers(int64_t count)
            : m_count(count)
        {
        }
        int64_t numberOfCellsInGridView(GVGridView&) override { return m_count; }
        std::shared_ptr<GVGridViewCell> gridViewCellForIndex(GVGridView& grid, int64_t index) override
        {
            // A reused cell still belongs to an earlier index, so the image and title below are
            // set on both paths, not only on new cells.
            auto cell = grid.dequeueReusableCell();
            if (!cell)
                cell = GVGridViewCell::create();
            // Indexes 0, 3, 6 and 9 get upright covers and the rest wide ones; either shape fits
            // the 60 by 60 cell that shelf() sets.
            cell->imageView()->setImage(cover(index, index % 3 == 0 ? pf::Size(50, 60) : pf::Size(60, 50)));
            cell->setTitle(pf::String("Book " + std::to_string(index + 1)));
            cell->textLabel();
            cell->setNeedsLayout();
            return cell;
        }

    private:
        int64_t m_count;
    };

    // Shared ownership of all three parts, so the data source lives as long as the Shelf that the
    // drawing holds while it renders.
    struct Shelf {
        std::shared_ptr<pf::Window> window;
        std::shared_ptr<GVGridView> grid;
        std::shared_ptr<Covers> covers;
    };

    // Builds a window filled by one grid and lays it out once. Metrics, direction and data source
    // are all set before that first layout, so it already works with the final values.
    Shelf shelf(Rect bounds, int64_t count, int64_t direction)
    {
        Shelf s;
        s.window = pf::Window::create(bounds);
        s.window->setBackgroundColor(Color::rgb(0.93, 0.9, 0.84));
        s.grid = GVGridView::create(bounds);
        s.grid->setCellSize({ 60, 60 });
        s.grid->setMinimumGridSpacing({ 10, 24 });
        s.grid->setGridInset({ 8, 10, 8, 10 });
        s.grid->setLayoutDirection(direction);
        s.covers = std::make_shared<Covers>(count);
        s.grid->setDataSource(s.covers);
        s.window->addSubview(s.grid);
        s.window->layoutAndDisplay();
        return s;
    }

    std::shared_ptr<const pf::BitmapImage> grid(int64_t direction)
    {
        return onVirtualClock([&] {
            Shelf s = shelf(Rect(0, 0, 300, 180), 10, direction);
            // Lets work queued by the first layout run, then lays out again so that its results
            // are in the picture.
            pf::testing::runMainUntilIdle();
            s.window->layoutAndDisplay();
            return pf::renderLayerToImage(s.window->layer(), s.window->bounds(), 2, true);
        });
    }

    // Plain, highlighted, selected, badged, editing, working and open, left to right.
    std::shared_ptr<const pf::BitmapImage> cellStates()
    {
        return onVirtualClock([] {
            // Seven slots of 90 plus 10 make 640 points. The last cell starts at 20 + 90 * 6 = 560
            // and ends at 620, leaving the same margin of 20 as on the left. Another state needs a
            // wider window.
            auto window = pf::Window::create(Rect(0, 0, 7 * 90 + 10, 120));
            window->setBackgroundColor(Color::white());
            // The position in this list decides the slot, so its order must match the caption in
            // gridDrawings().
            std::vector<std::function<void(GVGridViewCell&)>> states {
                [](GVGridViewCell&) {},
                [](GVGridViewCell& cell) {
                    cell.setShowSelectionView(true);
                    cell.setHighlighted(true);
                },
                [](GVGridViewCell& cell) { cell.setSelected(true); },
                [](GVGridViewCell& cell) { cell.setBadgeText(pf::String("12")); },
                [](GVGridViewCell& cell) {
                    cell.setCanDelete(true);
                    cell.setEditing(true);
                },
                [](GVGridViewCell& cell) { cell.setWorking(true); },
                [](GVGridViewCell& cell) { cell.setEnlargedSelectedState(true); },
            };
            for (size_t i = 0; i < states.size(); ++i) {
                auto cell = GVGridViewCell::create(Rect(20 + 90 * static_cast<double>(i), 20, 60, 70));
                cell->imageView()->setImage(cover(static_cast<int64_t>(i), { 50, 60 }));
                cell->setTitle(pf::String("State " + std::to_string(i + 1)));
                cell->textLabel();
                window->addSubview(cell);
                // Applied once the cell has its image and title and is in the window, then
                // followed by a layout request.
                states[i](*cell);
                cell->setNeedsLayout();
            }
            pf::testing::runMainUntilIdle();
            // Gives animations started by the state changes a virtual second to run; the second
            // drain handles what has come due by then. The presentation tree is rendered below, so
            // an unfinished animation would show in its intermediate state.
            pf::Clock::advance(1);
            pf::testing::runMainUntilIdle();
            window->layoutAndDisplay();
            return pf::renderLayerToImage(*window->layer().presentation(), window->bounds(), 2, true);
        });
    }

    // Portrait columns cross-fading into the columns of a wider grid, 0.2 s into a 0.4 s rotation.
    std::shared_ptr<const pf::BitmapImage> rotationHalfway()
    {
        return onVirtualClock([] {
            Shelf s = shelf(Rect(0, 0, 300, 180), 12, 0);
            s.grid->prepareToRotateToInterfaceOrientation(4);
            // Outside the animation block, so the window takes its new width at once while the
            // grid's own frame change below belongs to the block.
            s.window->setFrame(Rect(0, 0, 380, 180));
            pf::View::beginAnimations("rotation");
            pf::View::setAnimationDuration(0.4);
            s.grid->setFrame(Rect(0, 0, 380, 180));
            s.grid->setOrientation(4);
            // The same 0.4 s as the block's duration; if the two differed, the frame change and
            // the cross-fade would no longer be half way at the same instant.
            s.grid->performRotationWithDuration(0.4);
            pf::View::commitAnimations();
            pf::testing::runMainUntilIdle();
            pf::Clock::advance(0.2);
            pf::testing::runMainUntilIdle();
            s.window->layoutAndDisplay();
            auto image = pf::renderLayerToImage(*s.window->layer().presentation(), s.window->bounds(), 2, true);
            // Moves the clock to 0.2 + 0.3 = 0.5 s, past the end at 0.4 s, so that cleanup follows
            // a finished rotation. The image is already taken and is not affected.
            pf::Clock::advance(0.3);
            pf::testing::runMainUntilIdle();
            s.grid->cleanupAfterRotation();
            return image;
        });
    }

} // namespace

// Each entry holds a function, so building the list renders nothing.
std::vector<Drawing> gridDrawings()
{
    return {
        { "grid_left_to_right", "GVGridView: ten covers left to right", [] { return grid(0); } },
        { "grid_right_to_left", "GVGridView: ten covers right to left", [] { return grid(1); } },
        { "grid_cell_states", "GVGridViewCell: plain, highlighted, selected, badged, editing, working, open",
            [] { return cellStates(); } },
        { "grid_rotation_halfway", "GVGridView: rotation half way through its cross-fade",
            [] { return rotationHalfway(); } },
    };
}

} // namespace Gallery
