/*
 * Runs a bookshelf controller against a real SQLite store, so tests can follow a change from the
 * managed objects to the cells on screen. Books go into the context and are saved; the data source
 * fetches them in the order the shelf asks for, and the shelf titles its cells from them. The
 * recording grid notes the changes the shelf requests, and the host notes what the shelf tells its
 * container. A test adds books, calls show(), changes something, calls advance() and compares the
 * shown titles with the model's. The shelf and window stay null until show() is called.
 */
#pragma once

#include "ShelfFixture.h"
#include "framework/Bookshelf/GVGrafelLibraryBooksDataSource.h"
#include "framework/Bookshelf/GVLibraryBookshelfViewController.h"
#include "framework/Bookshelf/GVTopShelf.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/StandardFolders.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/PersistentStore.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedDeviceFacts.h"
#include "tests/support/ScopedImageManifest.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace shelf_controller_test {

// A grid that writes down every change its owner asks of it, one line each, and then makes it.
class RecordingGrid : public GVGridView {
public:
    using GVGridView::GVGridView;
    void insertCellAtIndex(uint64_t index, bool animated) override
    {
        // Logged before the base class acts, so if that leads to further recorded calls, their
        // lines follow this one. A line reads "insert 3 animated" or "insert 3 at once".
        calls.push_back("insert " + std::to_string(index) + (animated ? " animated" : " at once"));
        GVGridView::insertCellAtIndex(index, animated);
    }
    void deleteCellAtIndex(uint64_t index, bool animated) override
    {
        calls.push_back("delete " + std::to_string(index) + (animated ? " animated" : " at once"));
        GVGridView::deleteCellAtIndex(index, animated);
    }
    void reloadCellAtIndex(uint64_t index) override
    {
        calls.push_back("reload " + std::to_string(index));
        GVGridView::reloadCellAtIndex(index);
    }
    std::vector<std::string> calls;
};

// The smallest concrete bookshelf: books ordered by position, each cell titled with its book, 60 x 80 covers.
class TestShelf : public GVLibraryBookshelfViewController {
public:
    static constexpr pf::Size coverSize { 60, 80 };

    static std::shared_ptr<TestShelf> create(std::optional<double> shelfHeight = std::nullopt)
    {
        static std::once_flag once;
        // Registration happens once per process, however many shelves the tests create. The base
        // class goes first because TestShelf names it as its parent.
        std::call_once(once, [] {
            GVLibraryBookshelfViewController::registerClass();
            pf::ClassRegistry::shared().registerClass<TestShelf>("TestShelf", "GVLibraryBookshelfViewController");
        });
        auto shelf = std::make_shared<TestShelf>(shelfHeight.value_or(defaultShelfHeight()));
        // Run after construction because a virtual call made inside the base constructor would not
        // reach the overrides here, such as makeGridView().
        shelf->initCommon();
        return shelf;
    }
    using GVLibraryBookshelfViewController::GVLibraryBookshelfViewController;

    std::vector<pf::SortDescriptor> sortDescriptorsForDataSource(GVLibraryBooksDataSource&) override
    {
        return { pf::SortDescriptor("position", true) };
    }
    void configureCell(const std::shared_ptr<GVGridViewCell>& cell, int64_t index) override
    {
        auto book = assetAtIndex(index);
        // An index without a book shows "?", which no "b0"-style title equals, so a comparison
        // fails visibly instead of reading through a null object.
        cell->setTitle(book ? book->valueForKey("title").stringValue() : pf::String("?"));
    }
    // The unchecked cast holds because makeGridView() below creates a RecordingGrid. If that
    // override returns another type, this must change with it.
    RecordingGrid& grid() { return static_cast<RecordingGrid&>(*gridView()); }
    pf::String className() const override { return "TestShelf"; }

protected:
    pf::Size coverArtDesiredSizeOfClass() const override { return coverSize; }
    std::shared_ptr<GVGridView> makeGridView(const pf::Rect& frame) override
    {
        return std::make_shared<RecordingGrid>(frame);
    }
};

// The container's part: it notes selections and, when asked to, writes a move into the model and saves, as a
// library that keeps the user's order does.
class Host : public GVLibraryBooksViewControllerDelegate {
public:
    void libraryBooksViewControllerDidSelectObject(
        GVLibraryBooksViewController&, const pf::ManagedObjectRef& object) override
    {
        selected.push_back(object);
    }
    bool libraryBooksViewControllerIsObjectSelected(GVLibraryBooksViewController&, const pf::ManagedObjectRef&) override
    {
        return false;
    }
    void libraryBooksViewControllerWasSwiped(GVLibraryBooksViewController&, uint64_t) override { }
    void libraryBooksViewControllerSearchTextDidChange(GVLibraryBooksViewController&, const pf::String&) override { }
    void libraryBooksViewControllerDidMoveItemAtIndexPathToIndexPath(
        GVLibraryBooksViewController&, const pf::IndexPath& from, const pf::IndexPath& to) override
    {
        // The move is noted whether or not the model is changed. With writeMove left empty, a test
        // sees a shelf whose container does not carry the move out.
        moves.push_back({ from.item(), to.item() });
        if (writeMove)
            writeMove(from.item(), to.item());
    }

    std::vector<pf::ManagedObjectRef> selected;
    std::vector<std::pair<uint64_t, uint64_t>> moves;
    std::function<void(uint64_t, uint64_t)> writeMove;
};

// A library of books "b0", "b1", ... at positions 0, 10, 20, ... in a store of its own, a bookshelf on it in a
// window, the bundled artwork and the virtual clock.
class ShelfControllerTest : public ::testing::Test {
protected:
    // When an ASSERT here fails, GoogleTest skips the test body but still calls TearDown, which
    // therefore has to cope with members that were not set.
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(pf::StandardFolders::caches(), true));
        auto model = pf::ManagedObjectModel::create();
        // The entity and attribute names are repeated as strings in addBook(), modelTitles(), the
        // data source's entity name and TestShelf, so a rename has to reach them all.
        auto& book = model->addEntity("Book");
        book.addAttribute("title", pf::AttributeType::String);
        book.addAttribute("position", pf::AttributeType::Integer64);
        coordinator = pf::PersistentStoreCoordinator::create(model);
        pf::ErrorRef error;
        ASSERT_TRUE(coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(),
            pf::URL::fileURL(pf::String(container.root() + "/Library.sqlite")), {}, &error))
            << (error ? error->description() : pf::String());
        // A main queue context keeps its work on the queue that advance() drains.
        context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        dataSource = GVGrafelLibraryBooksDataSource::create();
        dataSource->setMoc(context);
        dataSource->setEntityName("Book");
        host = std::make_shared<Host>();
    }
    void TearDown() override
    {
        // The window lets go of the controller while the shelf member still holds it, so the work
        // run by advance() below finds it alive. The window is null if the test did not call
        // show().
        if (window)
            window->setRootViewController(nullptr);
        advance(5);
        shelf.reset();
        window.reset();
        // Background writes must end before the fixture's members are destroyed, since the
        // temporary container goes with them.
        GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30);
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }

    void addBooks(int count)
    {
        // Title and position both come from the number of books so far, so calls continue each
        // other: addBooks(3) and then addBooks(2) adds "b3" at 30 and "b4" at 40. Books added
        // through addBook() count too.
        for (int i = 0; i < count; ++i)
            addBook(("b" + std::to_string(books.size())).c_str(), static_cast<int64_t>(books.size()) * 10);
        save();
    }
    // Inserts without saving; the caller decides when save() runs. The books list keeps insertion
    // order, not shelf order: a book added at position 15 after b0, b1 and b2 is books[3], yet
    // sorts between b1 and b2.
    pf::ManagedObjectRef addBook(const char* title, int64_t position)
    {
        auto object = context->insertNewObjectForEntityForName("Book");
        object->setValueForKey(pf::Value(title), "title");
        object->setValueForKey(pf::Value(position), "position");
        books.push_back(object);
        return object;
    }
    void save()
    {
        pf::ErrorRef error;
        // A failed ASSERT returns from this helper, not from the test that called it, so the test
        // continues with the failure recorded.
        ASSERT_TRUE(context->save(&error)) << (error ? error->description() : pf::String());
    }

    // A bookshelf on the library, shown in a window of the size.
    void show(pf::Size size, std::optional<double> shelfHeight = std::nullopt)
    {
        shelf = TestShelf::create(shelfHeight);
        shelf->setDataSource(dataSource);
        // As the container does before it shows an item controller.
        dataSource->setDelegate(shelf);
        // Follows setDelegate because the shelf supplies the sort descriptors for the fetch.
        dataSource->reloadData();
        shelf->setDelegate(host);
        shelf->setBookshelfImageConfiguration(shelf_test::modernConfiguration());
        window = pf::Window::create(pf::Rect(0, 0, size.width, size.height));
        window->setRootViewController(shelf);
        // Lays out at once, so a test can look at the cells right after show() without letting
        // time pass.
        window->layoutIfNeeded();
    }
    void advance(double seconds)
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(seconds);
        pf::testing::runMainUntilIdle();
        // Places whatever the drained work changed, so cells can be inspected as soon as this
        // returns.
        if (window)
            window->layoutIfNeeded();
    }

    // The titles the grid's cells show, by index, for the visible range.
    std::vector<std::string> shownTitles()
    {
        auto& grid = *shelf->gridView();
        // Pending layout is done first, so that the visible range and the cells belong to the
        // current state.
        grid.layoutIfNeeded();
        std::vector<std::string> titles;
        pf::Range range = grid.rangeOfVisibleCells();
        for (uint64_t i = range.location; i < range.location + range.length; ++i) {
            auto cell = grid.visibleCellForIndex(static_cast<int64_t>(i));
            // A missing cell adds "-" rather than being skipped, which keeps the list in step with
            // the range: if it starts at 4, element 2 is still index 6.
            titles.push_back(cell ? cell->title().utf8() : "-");
        }
        return titles;
    }
    std::vector<std::string> modelTitles(size_t count)
    {
        std::vector<std::string> titles;
        // Stops at whichever is smaller, the count or the number of books: asking for 8 of 3 gives
        // 3 titles. The list starts at index 0, so it lines up with shownTitles() while the shelf
        // is at its top.
        for (size_t i = 0; i < count && i < dataSource->numberOfObjectsInSection(0); ++i)
            titles.push_back(
                dataSource->objectAtIndexPath(pf::IndexPath::forRow(i, 0))->valueForKey("title").stringValue().utf8());
        return titles;
    }

    ScopedImageManifest manifest;
    ScopedDeviceFacts device;
    // Declared before the store objects because members are destroyed in reverse order: the
    // coordinator and context go before the folder that holds their file.
    testsupport::TemporaryContainer container;
    pf::PersistentStoreCoordinatorRef coordinator;
    pf::ManagedObjectContextRef context;
    std::shared_ptr<GVGrafelLibraryBooksDataSource> dataSource;
    std::vector<pf::ManagedObjectRef> books;
    std::shared_ptr<Host> host;
    std::shared_ptr<TestShelf> shelf;
    std::shared_ptr<pf::Window> window;
};

} // namespace shelf_controller_test
