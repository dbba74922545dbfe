/*
 * Tests the library container, which shows its items as a shelf or a list and handles switching
 * between the two, searching, editing, selection, the toolbar and rotation. The fixture gives it
 * three items, a temporary resource bundle and a virtual clock, then show() puts a container in a
 * key window and drains the main queue. Most tests use FakeLibrary, whose factory methods supply
 * fake item controllers that count or record calls, so a test can drive the container and then
 * read the effect from the fake, the toolbar or the data source. The later tests run the real list
 * and bookshelf controllers through the same fixture. Stored view type, device idiom, main bundle
 * and clock are process-wide state, so set-up and tear-down have to put them back between tests.
 */
#include "framework/Bookshelf/GVLibraryBooksListViewController.h"
#include "framework/Bookshelf/GVLibraryBookshelfViewController.h"
#include "framework/Bookshelf/GVLibraryViewController.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Views/GVSearchField.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using pf::Rect;

// An in-memory data source with a single section. The two counters let a test tell a reload
// request from a table that really came back to ask for its rows.
class ItemsDataSource : public GVLibraryBooksDataSource {
public:
    void reloadData() override { ++reloads; }
    std::optional<std::vector<pf::ManagedObjectRef>> allObjects() override { return items; }
    // Counts the call before looking at the section, so a query for a section other than 0 is
    // counted too, although it yields no rows.
    uint64_t numberOfObjectsInSection(int64_t section) override
    {
        ++rowCounts;
        return section == 0 ? items.size() : 0;
    }
    uint64_t sectionsCount() override { return 1; }
    int rowCounts { 0 };
    // Tests may change this directly, but should do so before show() if the container has to start
    // from the changed content.
    std::vector<pf::ManagedObjectRef> items;
    int reloads { 0 };
};

// An item controller as the real ones behave towards the container: its own search field, and an editing change
// announced to observers of "editing".
class FakeItemController : public GVLibraryBooksViewController {
public:
    explicit FakeItemController(const char* kind)
        : kind(kind)
    {
        // Many fakes are made in one test run, but the class registry is shared by the whole
        // process. The once flag limits the registration to the first fake constructed.
        static std::once_flag once;
        std::call_once(once, [] {
            pf::ClassRegistry::shared().registerClass<FakeItemController>(
                "TestFakeItemController", "GVLibraryBooksViewController");
        });
    }
    // The field is made on first request and then kept, so text set through one call is still
    // there for the next. A new field per call would lose it.
    std::shared_ptr<pf::TextField> searchField() override
    {
        if (!field)
            field = GVSearchField::create(Rect(0, 0, 178, 31));
        return field;
    }
    void setEditing(bool editing, bool animated) override
    {
        // Setting the state it already has returns before any announcement, so observers of
        // "editing" hear of real changes and not of repeats. This also ends the round trip if an
        // observer sets the same value back.
        if (editing == isEditing())
            return;
        // The two announcements have to enclose the base call, because that call is what changes
        // the value between them.
        pf::willChangeValueForKey(*this, "editing");
        GVLibraryBooksViewController::setEditing(editing, animated);
        pf::didChangeValueForKey(*this, "editing");
    }
    void searchTextDidChange(const pf::ObjectRef& sender) override
    {
        // Counts searches that really start. Handing over the text without searching must leave
        // this at 0.
        ++searches;
        GVLibraryBooksViewController::searchTextDidChange(sender);
    }
    void viewWillAppear(bool animated) override
    {
        ++appearances;
        GVLibraryBooksViewController::viewWillAppear(animated);
    }
    void willRotateToInterfaceOrientation(pf::InterfaceOrientation orientation, double duration) override
    {
        // std::to_string prints a double with six decimals, so a duration of 0.3 is recorded as
        // "0.300000". Expected strings must be built with the same function.
        rotations.push_back("will " + std::to_string(int(orientation)) + " " + std::to_string(duration));
        GVLibraryBooksViewController::willRotateToInterfaceOrientation(orientation, duration);
    }
    // Records the new orientation without passing the call to the base class, unlike the "will"
    // and "did" steps around it.
    void willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation orientation, double duration) override
    {
        rotations.push_back("animate " + std::to_string(int(orientation)));
    }
    void didRotateFromInterfaceOrientation(pf::InterfaceOrientation orientation) override
    {
        rotations.push_back("did " + std::to_string(int(orientation)));
        GVLibraryBooksViewController::didRotateFromInterfaceOrientation(orientation);
    }
    std::string kind;
    std::vector<std::string> rotations;
    std::shared_ptr<GVSearchField> field;
    int searches { 0 };
    int appearances { 0 };
};

// Replaces just the two factory methods. Choosing, storing and switching the view type remain the
// container's own code, so that is what the tests exercise.
class FakeLibrary : public GVLibraryViewController {
public:
    using GVLibraryViewController::GVLibraryViewController;

protected:
    std::shared_ptr<GVLibraryBooksViewController> makeListViewController() override
    {
        return std::make_shared<FakeItemController>("list");
    }
    std::shared_ptr<GVLibraryBooksViewController> makeShelfViewController() override
    {
        return std::make_shared<FakeItemController>("shelf");
    }
};

// Gives "none" for a null pointer as well as for a controller that is not a fake, so a comparison
// fails with a readable word instead of crashing.
std::string kindOf(const std::shared_ptr<GVLibraryBooksViewController>& controller)
{
    auto fake = std::dynamic_pointer_cast<FakeItemController>(controller);
    return fake ? fake->kind : "none";
}

class LibraryViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time stands still from here until a test advances it, so animations and delays do not
        // depend on the speed of the machine.
        pf::Clock::setVirtual();
        savedScreen = pf::Device::current().mainScreen();
        // Without this, a view type stored earlier would decide which controller the container
        // starts with.
        pf::UserDefaults::standard()->removeObject(GVLibraryViewControllerObjectViewTypeKey);
        auto resources = std::filesystem::path(folder.path()) / "Resources";
        std::filesystem::create_directories(resources);
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is therefore complete before the bundle is created over the folder below.
        std::ofstream(resources / "Localizable.strings") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Library_Edit</key><string>Edit</string>
<key>Library_Done</key><string>Done</string>
<key>Library_Delete</key><string>Delete</string>
<key>Library_Select_Items</key><string>Select Items</string>
<key>Library_Single_Selected_Item_Count</key><string>%@ Item Selected</string>
<key>Library_Multiple_Selected_Item_Count</key><string>%@ Items Selected</string>
<key>Library_Search_Results</key><string>Search Results</string>
</dict></plist>)";
        // This name is what the title label shows on a tablet when there is neither a search nor
        // editing.
        pf::Dictionary info;
        info.set(pf::Bundle::NameKey, pf::Value("Library"));
        pf::Bundle::setMainBundle(pf::Bundle::create(pf::String(folder.path()), info));
        dataSource = std::make_shared<ItemsDataSource>();
        // Three items are enough to reach the singular and the plural title. Tests index them from
        // 0 to 2 and expect "3 Items Selected" when all are chosen.
        for (int i = 0; i < 3; ++i)
            dataSource->items.push_back(std::make_shared<pf::ManagedObject>());
    }
    void TearDown() override
    {
        // Queued work runs while the container, window and bundle still exist. Resetting them
        // first would let that work run against a half dismantled environment.
        pf::testing::runMainUntilIdle();
        window.reset();
        library.reset();
        pf::Bundle::setMainBundle(nullptr);
        pf::UserDefaults::standard()->removeObject(GVLibraryViewControllerObjectViewTypeKey);
        auto& device = pf::Device::current();
        device.setMainScreen(savedScreen);
        device.setStatusBarOrientation(pf::InterfaceOrientation::Portrait);
        pf::Application::sharedApplication()->setStatusBarOrientation(pf::InterfaceOrientation::Portrait);
        device.setIdiom(pf::UserInterfaceIdiom::Phone);
        // Comes after the idiom is back to Phone, so that values cached for a tablet test do not
        // reach the next test.
        GVResetPlatformCaches();
        pf::Clock::setReal();
    }
    // A container on screen in a window of the device's width.
    void show(bool pad, bool realControllers = false)
    {
        // The idiom is set and the caches are dropped before the container is created, since it
        // would otherwise be built with answers remembered for the previous device. A second call
        // within a test replaces the container and window but leaves the stored view type alone,
        // which is how tests imitate a new start.
        pf::Device::current().setIdiom(pad ? pf::UserInterfaceIdiom::Pad : pf::UserInterfaceIdiom::Phone);
        GVResetPlatformCaches();
        library = realControllers ? GVLibraryViewController::create(dataSource)
                                  : GVLibraryViewController::create<FakeLibrary>(dataSource);
        window = pf::Window::create(pad ? Rect(0, 0, 768, 1024) : Rect(0, 0, 320, 480));
        window->setRootViewController(library);
        window->makeKeyAndVisible();
        // Lets work queued by the first appearance finish, so tests begin from a settled toolbar.
        pf::testing::runMainUntilIdle();
    }
    // Gives null when show() was asked for real controllers. Tests of those cast the container's
    // top controller themselves.
    std::shared_ptr<FakeItemController> top() const
    {
        return std::dynamic_pointer_cast<FakeItemController>(library->topViewController());
    }
    // Starts editing and then toggles the first items in order. The count must not exceed the
    // number of items, as there is no bounds check.
    void selectAndEdit(size_t count)
    {
        library->editButtonPressed(nullptr);
        for (size_t i = 0; i < count; ++i)
            library->toggleBookEditing(dataSource->items[i]);
    }

    pf::ScreenFacts savedScreen;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<ItemsDataSource> dataSource;
    std::shared_ptr<GVLibraryViewController> library;
    std::shared_ptr<pf::Window> window;
};

TEST_F(LibraryViewControllerTest, TheChosenViewTypeOutlivesTheContainer)
{
    show(false);
    EXPECT_EQ(library->viewType(), 0);
    EXPECT_EQ(kindOf(library->topViewController()), "shelf");
    EXPECT_EQ(dataSource->delegate(), library->topViewController());

    // Moves from type 0, the shelf, to type 1, the list. The data source's delegate has to move
    // along, or reload results would go to the controller that has left.
    library->toggleViewType(nullptr);
    EXPECT_EQ(kindOf(library->topViewController()), "list");
    EXPECT_EQ(dataSource->delegate(), library->topViewController());
    EXPECT_EQ(library->topViewController()->view()->superview(), library->contentView());

    // A fresh container with nothing carried over but the stored setting. It has to come up as the
    // list without being told.
    show(false);
    EXPECT_EQ(library->viewType(), 1);
    EXPECT_EQ(kindOf(library->topViewController()), "list");
}

TEST_F(LibraryViewControllerTest, AStoredValueOutsideTheTypesShowsTheShelf)
{
    // The valid types are 0 and 1, so 2 is the nearest value above the range and -1 the nearest
    // below. 7 is well outside.
    for (int64_t stored : { 7, -1, 2 }) {
        pf::UserDefaults::standard()->setInteger(stored, GVLibraryViewControllerObjectViewTypeKey);
        show(false);
        EXPECT_EQ(library->viewType(), 0) << stored;
        EXPECT_EQ(kindOf(library->topViewController()), "shelf") << stored;
        // The first appearance builds the toolbar, which needs an item controller.
        EXPECT_NE(top()->embeddedToolbarItems(), nullptr) << stored;
    }
}

TEST_F(LibraryViewControllerTest, OnlyTheTwoTypesCanBeChosen)
{
    show(false);
    // A refused type must leave both the stored setting and the visible controller as they were.
    // Checking just one would miss a bad value that takes effect in the next container.
    for (int64_t asked : { 7, -1 }) {
        library->setViewType(asked);
        EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(GVLibraryViewControllerObjectViewTypeKey), 0) << asked;
        EXPECT_EQ(kindOf(library->topViewController()), "shelf") << asked;
    }
}

TEST_F(LibraryViewControllerTest, TheSearchTextFollowsASwitchWithoutSearching)
{
    show(false);
    auto shelf = top();
    // The fake's text and the report to the container are two separate steps here. The second is
    // the delegate call through which the container learns the text it later hands to the new
    // controller.
    shelf->setSearchText("abc");
    library->libraryBooksViewControllerSearchTextDidChange(*shelf, "abc");
    EXPECT_EQ(library->searchText(), pf::String("abc"));

    library->setViewType(1);
    auto list = top();
    ASSERT_EQ(list->kind, "list");
    EXPECT_EQ(list->searchText(), pf::String("abc"));
    // The text arrived, yet no search was started by its arrival.
    EXPECT_EQ(list->searches, 0);
}

TEST_F(LibraryViewControllerTest, ASwitchWhileVisibleHandsOverTheAppearance)
{
    show(false);
    auto shelf = top();
    library->setViewType(1);
    auto list = top();
    // Exactly one appearance: none would leave the new controller without its set-up, and two
    // would mean that both the container and the view insertion had triggered it.
    EXPECT_EQ(list->appearances, 1);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(shelf->isVisible());
    // Being invisible is not enough. The old view must also be out of the hierarchy, or it would
    // stay beneath the new one.
    EXPECT_EQ(shelf->view()->superview(), nullptr);
}

TEST_F(LibraryViewControllerTest, EditModeTitlesCountTheSelectionOnATablet)
{
    struct Case {
        size_t selected;
        const char* title;
    };
    // Covers the three wordings: none selected gives the prompt, 1 uses the singular string and 3
    // the plural one, with the number put in place of %@. Each round shows a new container, so the
    // selection starts empty again.
    for (auto c : { Case { 0, "Select Items" }, Case { 1, "1 Item Selected" }, Case { 3, "3 Items Selected" } }) {
        show(true);
        selectAndEdit(c.selected);
        EXPECT_TRUE(library->shouldShowEditingControls());
        EXPECT_EQ(library->_editModeTitleBarText(), pf::String(c.title)) << c.selected;
        EXPECT_EQ(library->_appTitleLabel()->text(), pf::String(c.title)) << c.selected;
    }
}

TEST_F(LibraryViewControllerTest, APhoneHasNoEditModeTitle)
{
    show(false);
    selectAndEdit(3);
    // The text is null, not an empty string, even with three items selected, so callers can tell
    // "no title" from "a blank title".
    EXPECT_TRUE(library->_editModeTitleBarText().isNull());
}

TEST_F(LibraryViewControllerTest, TheTitleShowsASearch)
{
    show(true);
    EXPECT_EQ(library->_appTitleLabel()->text(), pf::String("Library"));
    EXPECT_EQ(library->toolbar()->titleView(), library->_appTitleLabel());
    // Filling the field is enough to change the title. No search has to run first.
    top()->setSearchTextWithoutSearching("abc");
    EXPECT_EQ(library->_appTitleLabel()->text(), pf::String("Search Results"));
}

TEST_F(LibraryViewControllerTest, DeletingNeedsASelection)
{
    show(false);
    library->editButtonPressed(nullptr);
    EXPECT_FALSE(library->_deleteBarButtonItem()->isEnabled());
    // With nothing selected there is no subset at all, which differs from a subset of size 0. Code
    // that uses the result has to test for a value before reading it.
    EXPECT_FALSE(library->bookDeletingSubset().has_value());
    library->toggleBookEditing(dataSource->items[0]);
    EXPECT_TRUE(library->_deleteBarButtonItem()->isEnabled());
    EXPECT_EQ(library->bookDeletingSubset()->size(), 1u);
    // Toggling the same item again takes it out, and the button must follow the selection back to
    // disabled.
    library->toggleBookEditing(dataSource->items[0]);
    EXPECT_FALSE(library->_deleteBarButtonItem()->isEnabled());
}

TEST_F(LibraryViewControllerTest, EndingEditingDropsTheSelectionAndMultiSelection)
{
    show(false);
    selectAndEdit(2);
    EXPECT_TRUE(top()->isMultiselectEnabled());
    EXPECT_TRUE(top()->isEditing());
    // Done has to clear four things together: the container's editing state, the item
    // controller's, multiple selection and the selected items. A selection left behind would
    // reappear the next time editing starts.
    library->doneButtonPressed(nullptr);
    EXPECT_FALSE(library->isEditing());
    EXPECT_FALSE(top()->isEditing());
    EXPECT_FALSE(top()->isMultiselectEnabled());
    EXPECT_FALSE(library->isBookSelected(dataSource->items[0]));
    EXPECT_FALSE(library->anyBooksDeletable());
}

TEST_F(LibraryViewControllerTest, TheItemControllersEditingStateBecomesTheContainers)
{
    show(false);
    // Here the change begins in the item controller and travels upward through the "editing"
    // announcement, the opposite direction to pressing the edit button.
    top()->setEditing(true, false);
    EXPECT_TRUE(library->isEditing());
    top()->setEditing(false, false);
    EXPECT_FALSE(library->isEditing());

    // The controller that left is no longer followed.
    auto shelf = top();
    // The local pointer keeps the shelf alive after the switch, so it can still announce a change.
    // The container must have stopped observing it by then.
    library->setViewType(1);
    shelf->setEditing(true, false);
    EXPECT_FALSE(library->isEditing());
}

TEST_F(LibraryViewControllerTest, ResigningActiveEndsEditing)
{
    show(false);
    library->editButtonPressed(nullptr);
    // The check follows without running the main queue, so editing has to end while the
    // notification is being delivered.
    pf::NotificationCenter::defaultCenter()->post(pf::ApplicationWillResignActiveNotification);
    EXPECT_FALSE(library->isEditing());
}

TEST_F(LibraryViewControllerTest, TappingAnItemWhileEditingTogglesIt)
{
    show(false);
    auto item = dataSource->items[1];
    // The first tap comes before editing starts and must not select anything. During editing the
    // same call selects the item, and a repeat deselects it.
    library->libraryBooksViewControllerDidSelectObject(*top(), item);
    EXPECT_FALSE(library->isBookSelected(item));
    library->editButtonPressed(nullptr);
    library->libraryBooksViewControllerDidSelectObject(*top(), item);
    EXPECT_TRUE(library->libraryBooksViewControllerIsObjectSelected(*top(), item));
    library->libraryBooksViewControllerDidSelectObject(*top(), item);
    EXPECT_FALSE(library->isBookSelected(item));
}

TEST_F(LibraryViewControllerTest, SelectAllSelectsEveryItem)
{
    show(true);
    library->editButtonPressed(nullptr);
    library->selectAllButtonPressed(nullptr);
    EXPECT_TRUE(library->isEveryBookSelected());
    EXPECT_EQ(library->_appTitleLabel()->text(), pf::String("3 Items Selected"));
    // Going back to an empty selection restores the prompt as well, so the title is updated by
    // both buttons.
    library->deselectAllButtonPressed(nullptr);
    EXPECT_FALSE(library->isEveryBookSelected());
    EXPECT_EQ(library->_appTitleLabel()->text(), pf::String("Select Items"));
}

TEST_F(LibraryViewControllerTest, SelectAllWithoutItemsLeavesTheToolbar)
{
    // Selecting all of nothing must not count as everything being selected. Otherwise an empty
    // library would offer to deselect items it does not have.
    dataSource->items.clear();
    show(false);
    library->editButtonPressed(nullptr);
    // Taken after editing has started, so the comparison isolates what the select-all button does
    // to the bar.
    auto left = library->toolbar()->leftItems();
    library->selectAllButtonPressed(nullptr);
    EXPECT_FALSE(library->isEveryBookSelected());
    EXPECT_EQ(library->toolbar()->leftItems(), left);
}

TEST_F(LibraryViewControllerTest, TheToolbarShadowIsMadeOnce)
{
    show(false);
    auto shadow = library->toolbar()->shadowImage();
    ASSERT_NE(shadow, nullptr);
    EXPECT_GT(shadow->size().width, 0);
    // Asking for an update again must keep the same image object. The comparison is by identity,
    // so an equal image drawn anew would fail.
    library->_updateToolbarShadowForViewType();
    EXPECT_EQ(library->toolbar()->shadowImage(), shadow);
}

TEST_F(LibraryViewControllerTest, ThePhoneSearchFieldTakesWhatTheBarLeaves)
{
    show(false);
    struct Case {
        double rootWidth;
        double searchWidth;
    };
    // The search field gets the root width less 143, and never less than 0: 320 gives 177, 480
    // gives 337 and 150 gives 7, while 100 would give -43 and ends at 0. The other three items
    // keep their widths of 14, 81 and 12 throughout.
    for (auto c : { Case { 320, 177 }, Case { 480, 337 }, Case { 150, 7 }, Case { 100, 0 }, Case { 0, 0 } }) {
        library->view()->setFrame(Rect(0, 0, c.rootWidth, 480));
        auto items = library->_embeddedToolbarItems();
        ASSERT_EQ(items->size(), 4u);
        EXPECT_EQ((*items)[0]->width(), 14);
        EXPECT_EQ((*items)[1], top()->searchBarItem());
        EXPECT_EQ((*items)[1]->width(), c.searchWidth) << c.rootWidth;
        EXPECT_EQ((*items)[2]->width(), 81);
        EXPECT_EQ((*items)[3]->width(), 12);
    }
}

TEST_F(LibraryViewControllerTest, TheTabletSearchFieldTakesAThird)
{
    show(true);
    auto items = library->_embeddedToolbarItems();
    ASSERT_EQ(items->size(), 3u);
    // The window is 768 wide, and 768 / 3 = 256. The tablet layout has three embedded items where
    // the phone has four.
    EXPECT_EQ((*items)[1]->width(), 256);
    EXPECT_EQ(top()->embeddedToolbarItems()->size(), 3u);
    EXPECT_EQ(library->toolbar()->rightItems()->size(), 2u);
}

TEST_F(LibraryViewControllerTest, EmbeddedItemsNeedAnItemController)
{
    // Built by hand instead of through show(), because the first appearance is what installs an
    // item controller. Loading the view alone leaves the container without one.
    library = GVLibraryViewController::create<FakeLibrary>(dataSource);
    library->loadView();
    try {
        library->_embeddedToolbarItems();
        // Reached if the call returns normally, in which case the test fails and ends here.
        FAIL() << "no exception";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.reason(), pf::String("topViewController is nil"));
    }
}

TEST_F(LibraryViewControllerTest, TheContentSitsBelowTheToolbar)
{
    show(false);
    EXPECT_EQ(library->toolbar()->frame(), Rect(0, 0, 320, 44));
    // The content starts where the 44 point toolbar ends and takes the rest of the window: 480 -
    // 44 = 436.
    EXPECT_EQ(library->contentView()->frame(), Rect(0, 44, 320, 436));
    // The container answers differently for its own toolbar and for the bar inside the item
    // controller, so it has to compare the bar it is given.
    EXPECT_EQ(library->positionForBar(library->toolbar().get()), 3);
    EXPECT_EQ(library->positionForBar(top()->embeddedToolbar().get()), 0);
}

TEST_F(LibraryViewControllerTest, ASaveOnAnotherThreadUpdatesTheToolbarOnTheMainThread)
{
    show(false);
    // Clearing the left items leaves a mark: they can be set again only by a toolbar update, which
    // makes that update visible to the test.
    library->toolbar()->setLeftItems(nullptr);
    std::thread saver(
        [] { pf::NotificationCenter::defaultCenter()->post(pf::ManagedObjectContextDidSaveNotification); });
    // After the join the notification has been fully posted, so an update made directly on the
    // saving thread would already show below.
    saver.join();
    // Queued, not run on the saving thread.
    EXPECT_EQ(library->toolbar()->leftItems(), nullptr);
    pf::testing::runMainUntilIdle();
    ASSERT_NE(library->toolbar()->leftItems(), nullptr);
    EXPECT_EQ((*library->toolbar()->leftItems())[0], library->_editBarButtonItem());
}

TEST_F(LibraryViewControllerTest, ASaveAfterTheContainerWentIsHarmless)
{
    show(false);
    // A weak pointer watches the container without prolonging its life. The update is still queued
    // when window and container are dropped, so expiry proves that the queued work does not own
    // the container.
    std::weak_ptr<GVLibraryViewController> gone = library;
    std::thread saver(
        [] { pf::NotificationCenter::defaultCenter()->post(pf::ManagedObjectContextDidSaveNotification); });
    saver.join();
    window.reset();
    library.reset();
    EXPECT_TRUE(gone.expired());
    // The queued work now runs with its container gone and must do nothing.
    pf::testing::runMainUntilIdle();
}

TEST_F(LibraryViewControllerTest, ARotationReachesTheItemControllerAndRelaysTheBars)
{
    show(false);
    ASSERT_TRUE(pf::testing::rotate(*window, pf::InterfaceOrientation::LandscapeLeft, 0.3));
    // Moves virtual time past the 0.3 of the rotation, so its completion can run and the "did"
    // step is recorded.
    pf::Clock::advance(0.5);
    pf::testing::runMainUntilIdle();
    auto landscape = std::to_string(int(pf::InterfaceOrientation::LandscapeLeft));
    auto portrait = std::to_string(int(pf::InterfaceOrientation::Portrait));
    // The order matters, and so does the argument: the first two steps carry the new orientation,
    // the last one the orientation that was left.
    EXPECT_EQ(top()->rotations,
        (std::vector<std::string> {
            "will " + landscape + " " + std::to_string(0.3), "animate " + landscape, "did " + portrait }));
    EXPECT_EQ(library->contentView()->frame().size.width, library->view()->bounds().size.width);
    // The same rule as in the phone layout test, width less 143, now applied to the rotated width.
    // A stale value would show that the bar was not laid out again.
    EXPECT_EQ((*top()->embeddedToolbarItems())[1]->width(), library->view()->bounds().size.width - 143);
}

// The same with the system's own item controllers.
TEST_F(LibraryViewControllerTest, TheListChosenOnceComesBackInANewContainer)
{
    show(false, true);
    EXPECT_NE(std::dynamic_pointer_cast<GVLibraryBookshelfViewController>(library->topViewController()), nullptr);
    // Stores type 1 as a side effect, which is what the second container below reads.
    library->setViewType(1);
    EXPECT_NE(std::dynamic_pointer_cast<GVLibraryBooksListViewController>(library->topViewController()), nullptr);

    show(false, true);
    EXPECT_NE(std::dynamic_pointer_cast<GVLibraryBooksListViewController>(library->topViewController()), nullptr);
    EXPECT_EQ(library->topViewController()->view()->superview(), library->contentView());
}

TEST_F(LibraryViewControllerTest, AStoredSevenShowsTheBookshelf)
{
    // Stored before show(), because the container picks its controller from this value when it
    // first appears.
    pf::UserDefaults::standard()->setInteger(7, GVLibraryViewControllerObjectViewTypeKey);
    show(true, true);
    auto shelf = std::dynamic_pointer_cast<GVLibraryBookshelfViewController>(library->topViewController());
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(shelf->gridView()->superview(), shelf->view());
    EXPECT_EQ(library->shelfViewController()->delegate().get(), library.get());
}

TEST_F(LibraryViewControllerTest, TheListTakesTheSearchTextWithoutAReload)
{
    // A switch reloads the data source for the new controller; the search text adds no reload of its own.
    std::vector<int> reloads;
    // The empty text is the baseline. Comparing the two counts avoids fixing how many reloads a
    // switch itself needs.
    for (const char* text : { "", "abc" }) {
        show(false, true);
        library->libraryBooksViewControllerSearchTextDidChange(*library->topViewController(), text);
        // Cleared after the text has been reported, so that just the reloads of the switch are
        // counted.
        dataSource->reloads = 0;
        library->setViewType(1);
        reloads.push_back(dataSource->reloads);
        auto list = std::dynamic_pointer_cast<GVLibraryBooksListViewController>(library->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->searchText(), pf::String(text));
        EXPECT_EQ(library->searchText(), pf::String(text));
        // Puts the stored type back to the shelf. Without this the next round would start with the
        // list, and setting type 1 would not be a switch.
        library->setViewType(0);
    }
    EXPECT_EQ(reloads[0], reloads[1]);
}

TEST_F(LibraryViewControllerTest, DoneReloadsTheListsTable)
{
    show(false, true);
    library->setViewType(1);
    library->editButtonPressed(nullptr);
    // Finishes layout that is still pending from the switch and from editing, so its row queries
    // fall before the counter is cleared.
    window->layoutIfNeeded();
    dataSource->rowCounts = 0;
    library->doneButtonPressed(nullptr);
    // Forces the table to lay out now, so rows are asked for again if Done caused a reload.
    window->layoutIfNeeded();
    EXPECT_GT(dataSource->rowCounts, 0);
    EXPECT_FALSE(library->isEditing());
}

TEST_F(LibraryViewControllerTest, TheLoadingItemSpinsWhereTheEditButtonIs)
{
    show(false);
    auto editView = library->_editBarButtonItem()->view();
    ASSERT_NE(editView, nullptr);
    auto item = library->_loadingBarButtonItem();
    // A second request returns the same item, so the spinner is not built anew on each call.
    EXPECT_EQ(library->_loadingBarButtonItem(), item);
    auto background = item->customView();
    ASSERT_NE(background, nullptr);
    // The loading item takes over the edit button's frame and width, so replacing one by the other
    // does not shift the neighbouring items.
    EXPECT_EQ(background->frame(), editView->frame());
    EXPECT_EQ(item->width(), editView->frame().size.width);
    EXPECT_EQ(item->style(), pf::BarButtonItemStyle::Bordered);
    ASSERT_EQ(background->subviews().size(), 1u);
    auto spinner = std::dynamic_pointer_cast<pf::ActivityIndicatorView>(background->subviews()[0]);
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    auto middle = [](pf::Rect r) { return pf::Point(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2); };
    // The spinner's frame is in the background's coordinates, so its middle is compared with half
    // the background's bounds. The half point of tolerance allows for a position rounded to whole
    // points.
    EXPECT_NEAR(middle(spinner->frame()).x, background->bounds().size.width / 2, 0.5);
    EXPECT_NEAR(middle(spinner->frame()).y, background->bounds().size.height / 2, 0.5);
}

TEST_F(LibraryViewControllerTest, TheViewSwitchNudgesItsTitlesPerDevice)
{
    struct Case {
        bool pad;
        pf::Size first, second;
    };
    // On a phone the two titles move apart by one point sideways, -1 and 1, and up by one. On a
    // tablet both move up only.
    for (auto c : { Case { false, { -1, -1 }, { 1, -1 } }, Case { true, { 0, -1 }, { 0, -1 } } }) {
        show(c.pad);
        library->_viewTypeBarButtonItem();
        auto viewSwitch = library->viewTypeSwitch();
        ASSERT_NE(viewSwitch, nullptr);
        EXPECT_EQ(viewSwitch->contentOffsetForSegmentAtIndex(0), c.first) << c.pad;
        EXPECT_EQ(viewSwitch->contentOffsetForSegmentAtIndex(1), c.second) << c.pad;
        EXPECT_TRUE(viewSwitch->isExclusiveTouch());
        // The same 81 that the phone layout reserves for its third item. Changing one without the
        // other would upset the search field's width.
        EXPECT_EQ(library->_viewTypeBarButtonItem()->width(), 81);
    }
}

} // namespace
