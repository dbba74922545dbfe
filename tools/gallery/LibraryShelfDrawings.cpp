// The library screen's pieces: the bookshelf with books on wooden shelves, and the bar views.

#include "framework/Bookshelf/GVLibraryBookshelfViewController.h"
#include "framework/Bookshelf/GVTopShelf.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Views/GVSearchBar.h"
#include "framework/Views/GVToolbar.h"
#include "framework/Views/GVToolbarItemBackground.h"
#include "platform/device/Device.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/graphics/ImageContext.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "tools/gallery/GalleryDrawings.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // A few books held in memory, in one section.
    class BookList : public GVLibraryBooksDataSource {
    public:
        explicit BookList(std::vector<pf::ManagedObjectRef> books)
            : m_books(std::move(books))
        {
        }
        uint64_t sectionsCount() override { return 1; }
        uint64_t numberOfObjectsInSection(int64_t section) override { return section == 0 ? m_books.size() : 0; }
        std::optional<std::vector<pf::ManagedObjectRef>> objectsInSection(int64_t section) override
        {
            // An unknown section gives no value rather than an empty vector, so a caller can tell
            // it from a section without books.
            return section == 0 ? std::optional(m_books) : std::nullopt;
        }
        std::optional<std::vector<pf::ManagedObjectRef>> allObjects() override { return m_books; }
        // With seven books, items 0 to 6 are found; item 7 or a section other than 0 gives null.
        pf::ManagedObjectRef objectAtIndexPath(const pf::IndexPath& path) override
        {
            return path.section() == 0 && path.item() < m_books.size() ? m_books[path.item()] : nullptr;
        }
        // Compares the references, not the titles: two books with equal titles stay distinct, and
        // a book that is not in the list gives no path. The search is linear, which is enough for
        // a handful of books.
        std::optional<pf::IndexPath> indexPathForObject(const pf::ManagedObjectRef& object) override
        {
            for (size_t i = 0; i < m_books.size(); ++i) {
                if (m_books[i] == object)
                    return pf::IndexPath::forRow(i, 0);
            }
            return std::nullopt;
        }

    private:
        std::vector<pf::ManagedObjectRef> m_books;
    };

    // A bookshelf whose cells show each book's cover and title.
    class CoverShelf : public GVLibraryBookshelfViewController {
    public:
        using GVLibraryBookshelfViewController::GVLibraryBookshelfViewController;
        // Fills a cell from the data source by way of assetAtIndex. The cover is drawn from the
        // index alone, so it appears even when there is no book, in which case the title is empty.
        void configureCell(const std::shared_ptr<GVGridViewCell>& cell, int64_t index) override
        {
            auto book = assetAtIndex(index);
            // Of the seven books, indexes 1 and 4 get a cover 70 high and the others one of 80.
            // The shorter ones show how the shelf places a cover that does not fill the 60 by 80
            // size asked for below.
            cell->imageView()->setImage(cover(index, index % 3 == 1 ? pf::Size(60, 70) : pf::Size(60, 80)));
            cell->setTitle(book ? book->valueForKey("title").stringValue() : pf::String());
            // The image and title may have changed the space the content needs, so the cell is
            // marked for a new layout.
            cell->setNeedsLayout();
        }
        pf::String className() const override { return "GalleryCoverShelf"; }

    protected:
        pf::Size coverArtDesiredSizeOfClass() const override { return { 60, 80 }; }
    };

    std::shared_ptr<GVBookshelfImageConfiguration> woodenShelves()
    {
        auto configuration = std::make_shared<GVBookshelfImageConfiguration>();
        configuration->setShelfBackgroundImage(pf::Image::named("ShelfWood.png"));
        configuration->setVornelLogoImage(pf::Image::named("ShelfLogo.png"));
        // The same board image serves portrait and landscape, as this drawing is made in portrait
        // only.
        configuration->setShelfImage(pf::Image::named("ShelfBoard.png"));
        configuration->setLandscapeShelfImage(pf::Image::named("ShelfBoard.png"));
        configuration->setShelfShadingImage(pf::Image::named("ShelfShading.png"));
        return configuration;
    }

    // A phone bookshelf of seven books, three to a shelf, as it first appears: the embedded toolbar scrolled out
    // of view above the first shelf.
    std::shared_ptr<const pf::BitmapImage> bookshelfWithBooks()
    {
        // mkdtemp writes the unique name over the six X characters, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "gallery-bookshelf-XXXXXX").string();
        std::string home = mkdtemp(pattern.data());
        pf::StandardFolders::setHome(pf::String(home));
        // The caches path is asked for only after the home has been set, so that it lies in the
        // temporary folder and not in the user's own.
        pf::FileManager::defaultManager().createDirectory(pf::StandardFolders::caches(), true);
        auto& device = pf::Device::current();
        // The device is shared by the whole process, so its idiom and orientation are kept here
        // and restored after the render.
        auto idiom = device.idiom();
        auto orientation = device.statusBarOrientation();
        device.setIdiom(pf::UserInterfaceIdiom::Phone);
        device.setStatusBarOrientation(pf::InterfaceOrientation::Portrait);
        // Has to follow the change of device, here and again after the restore, so that values
        // cached for one idiom are not used with the other.
        GVResetPlatformCaches();

        auto model = pf::ManagedObjectModel::create();
        // The attribute must exist in the model before a book is inserted, and its name must match
        // the key that configureCell reads.
        model->addEntity("Book").addAttribute("title", pf::AttributeType::String);
        auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        // No store is added to the coordinator and nothing is saved, so the books live only in
        // this context, which lasts until the function returns.
        context->setPersistentStoreCoordinator(pf::PersistentStoreCoordinator::create(model));
        std::vector<pf::ManagedObjectRef> books;
        // Titles count from 1 while cell indexes count from 0: index 0 shows "Book 1" and index 6
        // shows "Book 7". At three to a shelf the rows hold 3, 3 and 1.
        for (int i = 1; i <= 7; ++i) {
            auto book = context->insertNewObjectForEntityForName("Book");
            book->setValueForKey(pf::Value(pf::String("Book " + std::to_string(i))), "title");
            books.push_back(book);
        }
        auto dataSource = std::make_shared<BookList>(std::move(books));
        auto shelf = std::make_shared<CoverShelf>(GVLibraryBookshelfViewController::defaultShelfHeight());
        shelf->initCommon();
        shelf->setDataSource(dataSource);
        // The link goes both ways: the shelf asks the source for books, and the source knows the
        // shelf as its delegate. Both are set before the shelf enters a window, so its first
        // layout already finds the books.
        dataSource->setDelegate(shelf);
        shelf->setBookshelfImageConfiguration(woodenShelves());

        auto render = renderInWindow({ 320, 440 }, [&](pf::Window& window) {
            window.setRootViewController(shelf);
            window.layoutIfNeeded();
            // Layout can put work on this queue. Waiting for it between the two layout passes lets
            // the second one use the finished results, so the image does not depend on thread
            // timing.
            GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30);
            // Without this mark the next layoutIfNeeded could find nothing to do and leave the
            // first layout as it was.
            window.setNeedsLayout();
            window.layoutIfNeeded();
        });
        // The views go while the phone settings and the temporary home are still in force. The
        // wait after it lets work queued until then finish before the folder is deleted.
        shelf->releaseViews();
        GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30);
        device.setIdiom(idiom);
        device.setStatusBarOrientation(orientation);
        GVResetPlatformCaches();
        // The home is moved off the temporary folder before that folder is removed.
        pf::StandardFolders::setHome(pf::String());
        std::error_code ignored;
        // With an error code passed in, a failed removal does not throw: the folder stays behind
        // and the finished image is still returned.
        std::filesystem::remove_all(home, ignored);
        return render;
    }

    // Above, a bar with the item background in its normal and its mini artwork; below, the search bar with its
    // placeholder and with text.
    std::shared_ptr<const pf::BitmapImage> barViews()
    {
        return renderInWindow({ 240, 130 }, [](pf::Window& window) {
            window.setBackgroundColor(Color::rgb(0.55, 0.35, 0.2));
            for (bool mini : { false, true }) {
                auto background = GVToolbarItemBackground::create();
                // The normal background covers x 20 to 110 and the mini one 130 to 220, so both
                // have the same size and differ only in artwork.
                background->setFrame(Rect(mini ? 130 : 20, 10, 90, 30));
                background->GVToolbarUpdateForMiniBarState(mini);
                window.addSubview(background);
            }
            double y = 50;
            for (const char* text : { "", "Moby" }) {
                auto bar = GVSearchBar::create(Rect(20, y, 200, 31));
                bar->setPlaceholder("Search");
                bar->setText(text);
                window.addSubview(bar);
                // The bars start at y 50 and 88. At 31 high they leave a gap of 7, and the second
                // ends at 119, inside the 130-point window.
                y += 38;
            }
            window.layoutIfNeeded();
        });
    }

} // namespace

std::vector<Drawing> libraryShelfDrawings()
{
    return {
        { "library_bookshelf_with_books",
            "GVLibraryBookshelfViewController: seven covers on wooden phone shelves, the toolbar out of view",
            [] { return onVirtualClock(bookshelfWithBooks); } },
        { "library_bar_views",
            "GVToolbarItemBackground normal and mini; GVSearchBar with its placeholder and with text", barViews },
    };
}

} // namespace Gallery
