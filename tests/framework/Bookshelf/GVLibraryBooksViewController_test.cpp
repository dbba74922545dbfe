/*
 * Exercises the base books screen with a counting data source and a minimal controller, then
 * checks the record that describes collection changes. The fixture joins a fresh data source and
 * controller before a test begins; the test acts on the controller and reads the two counters. A
 * search or a change of filter is expected to give one data source reload and one repopulation,
 * while a step that changes nothing leaves both alone. Rules for predicates are a parameter table,
 * and the last two tests use the change record without a controller.
 */
#include "framework/Bookshelf/GVCollectionChangeParameters.h"
#include "framework/Bookshelf/GVGridViewCell.h"
#include "framework/Bookshelf/GVLibraryBooksViewController.h"
#include "framework/Views/GVSearchField.h"
#include "platform/graphics/ImageContext.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Control.h"

#include <gtest/gtest.h>
#include <mutex>
#include <ostream>

namespace {

using pf::Point;
using pf::Rect;

// Counts reloads and answers a section key path the test sets.
class CountingDataSource : public GVLibraryBooksDataSource {
public:
    void reloadData() override { ++reloads; }
    pf::String currentSectionNameKeyPath() override { return keyPath; }
    int reloads { 0 };
    pf::String keyPath;
};

// The smallest concrete screen: a search field of its own, a section key path the test sets, and a count of
// repopulations.
class ItemController : public GVLibraryBooksViewController {
public:
    // The fixture makes a new controller for each test, so the once flag keeps the runtime name
    // from being registered again.
    ItemController()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            pf::ClassRegistry::shared().registerClass<ItemController>(
                "TestItemController", "GVLibraryBooksViewController");
        });
    }
    // Builds the field on the first request and hands back the same one afterwards. It calls
    // shared_from_this, so the controller must already be owned by a shared_ptr, as it is after
    // make_shared in SetUp.
    std::shared_ptr<pf::TextField> searchField() override
    {
        if (withField && !field) {
            field = GVSearchField::create(Rect(0, 0, 178, 31));
            // Routes editing events to the controller's search action, which lets a test start a
            // search by sending the event to the field.
            field->addTarget(shared_from_this(), "searchTextDidChange:", pf::ControlEventEditingChanged);
        }
        return field;
    }
    pf::String sectionNameKeyPathForDataSource(GVLibraryBooksDataSource&) override { return keyPath; }
    void repopulateDisplay() override
    {
        // The base version runs too, so the count is added to the real behaviour and does not
        // replace it.
        GVLibraryBooksViewController::repopulateDisplay();
        ++repopulations;
    }
    // Clear this before the first call of searchField; a field that already exists is still
    // returned.
    bool withField { true };
    std::shared_ptr<GVSearchField> field;
    pf::String keyPath;
    int repopulations { 0 };
};

class LibraryBooksViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataSource = std::make_shared<CountingDataSource>();
        controller = std::make_shared<ItemController>();
        // Joining the two causes no reload or repopulation, so tests can expect exact counts from
        // zero.
        controller->setDataSource(dataSource);
    }
    std::shared_ptr<CountingDataSource> dataSource;
    std::shared_ptr<ItemController> controller;
};

// Two calls with one title stand for equal but separate predicates, which the table needs to tell
// equality from identity.
pf::PredicateRef titleIs(const char* title)
{
    return pf::Predicate::withFormat("title == %@", pf::String(title));
}

struct PredicateCase {
    const char* name;
    pf::PredicateRef before;
    // Null: the very object of `before`.
    pf::PredicateRef after;
    // Needed because a null `after` has two uses: with this flag set, `before` is passed again;
    // without it, null itself is passed and clears the filter.
    bool afterIsBefore;
    const char* controllerKeyPath; // null for none
    const char* sourceKeyPath;
    bool reloads;
    bool storedIsNull;
};

// Lets googletest print a row by its name in a failure message. It has to sit in the namespace of
// PredicateCase to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const PredicateCase& c)
{
    return out << c.name;
}

class MainPredicateTest : public LibraryBooksViewControllerTest,
                          public ::testing::WithParamInterface<PredicateCase> { };

TEST_P(MainPredicateTest, ReloadsOnlyWhenTheFilterOrTheSectionsChange)
{
    const auto& c = GetParam();
    // This first call just sets the starting state. The key paths are set and the counters zeroed
    // after it, so the checks measure the second call alone.
    controller->setMainPredicate(c.before);
    controller->keyPath = c.controllerKeyPath ? pf::String(c.controllerKeyPath) : pf::String();
    dataSource->keyPath = c.sourceKeyPath ? pf::String(c.sourceKeyPath) : pf::String();
    dataSource->reloads = 0;
    controller->repopulations = 0;

    auto after = c.afterIsBefore ? c.before : c.after;
    controller->setMainPredicate(after);

    EXPECT_EQ(dataSource->reloads, c.reloads ? 1 : 0);
    EXPECT_EQ(controller->repopulations, c.reloads ? 1 : 0);
    EXPECT_EQ(controller->mainPredicate() == nullptr, c.storedIsNull);
    // A reload is expected to leave the controller as the source's delegate; rows without a reload
    // make no claim about it.
    if (c.reloads)
        EXPECT_EQ(dataSource->delegate().get(), controller.get());
}

// The last two rows separate the effects of null. Clearing "a" with matching sections stores null
// and reloads nothing, while null over null reloads once because "author" differs from no key
// path. Row names become test names, so they must stay unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, MainPredicateTest,
    ::testing::Values(
        PredicateCase { "sameObjectSameSections", titleIs("a"), nullptr, true, nullptr, nullptr, false, false },
        PredicateCase { "equalCopySameKeyPath", titleIs("a"), titleIs("a"), false, "author", "author", false, false },
        PredicateCase { "equalCopyChangedKeyPath", titleIs("a"), titleIs("a"), false, "author", "title", true, false },
        PredicateCase { "sameObjectKeyPathDropped", titleIs("a"), nullptr, true, nullptr, "title", true, false },
        PredicateCase { "otherPredicate", titleIs("a"), titleIs("b"), false, nullptr, nullptr, true, false },
        PredicateCase { "nilClearsWithoutReload", titleIs("a"), nullptr, false, nullptr, nullptr, false, true },
        PredicateCase { "nilOverNilChangedKeyPath", nullptr, nullptr, false, "author", nullptr, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryBooksViewControllerTest, APredicateWithoutADataSourceIsStoredOnly)
{
    // Detaches the source that SetUp attached; the predicate must be kept even though there is
    // nothing to reload.
    controller->setDataSource(nullptr);
    auto predicate = titleIs("a");
    controller->setMainPredicate(predicate);
    EXPECT_EQ(controller->mainPredicate(), predicate);
    EXPECT_EQ(controller->repopulations, 0);
}

TEST_F(LibraryBooksViewControllerTest, EmbeddedToolbarFollowsItsItems)
{
    // The frame is set before the toolbar is requested, because the bar takes its width of 320
    // from the view.
    controller->view()->setFrame(Rect(0, 0, 320, 480));
    auto item = pf::BarButtonItem::create("Edit");
    auto items = GVBarButtonItemsMake({ item });
    controller->setEmbeddedToolbarItems(items);
    ASSERT_NE(controller->embeddedToolbar(), nullptr);
    // A weak pointer lets the test see the bar destroyed; a shared one would keep it alive and
    // expired() could not become true.
    std::weak_ptr<GVToolbar> shown = controller->embeddedToolbar();
    EXPECT_EQ(controller->embeddedToolbar()->frame(), Rect(0, 0, 320, 62));
    EXPECT_TRUE(controller->embeddedToolbar()->isTranslucent());
    EXPECT_EQ(controller->embeddedToolbar()->items().size(), 1u);
    EXPECT_EQ(controller->contentOffsetForTop(), Point(0, 62));

    // An equal list is not taken.
    controller->setEmbeddedToolbarItems(GVBarButtonItemsMake({ item }));
    // Compares the list pointers, so it passes when the first list object is still the one held.
    EXPECT_EQ(controller->embeddedToolbarItems(), items);

    controller->setEmbeddedToolbarItems(GVBarButtonItemsMake({}));
    EXPECT_EQ(controller->contentOffsetForTop(), Point(0, 0));
    EXPECT_TRUE(shown.expired());
    // A later request makes a fresh, empty bar.
    auto fresh = controller->embeddedToolbar();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->items().empty());
    EXPECT_EQ(fresh->frame(), Rect(0, 0, 320, 62));
}

TEST_F(LibraryBooksViewControllerTest, AToolbarMadeBeforeTheViewLoadsHasNoWidth)
{
    // With no view there is no width to take, but the height of 62 is fixed. Asking for the bar
    // must not load the view as a side effect.
    EXPECT_EQ(controller->embeddedToolbar()->frame(), Rect(0, 0, 0, 62));
    EXPECT_FALSE(controller->isViewLoaded());
}

TEST_F(LibraryBooksViewControllerTest, ReleasingViewsDropsTheBarsAndTheSearchItem)
{
    controller->setEmbeddedToolbarItems(GVBarButtonItemsMake({ pf::BarButtonItem::create("Edit") }));
    auto searchItem = controller->searchBarItem();
    EXPECT_EQ(searchItem->customView(), controller->field);
    // The item is kept between calls, which gives the inequality after releaseViews its meaning:
    // the old item was dropped and a new one made.
    EXPECT_EQ(controller->searchBarItem(), searchItem);

    controller->releaseViews();
    EXPECT_EQ(controller->embeddedToolbarItems(), nullptr);
    EXPECT_EQ(controller->contentOffsetForTop(), Point(0, 0));
    EXPECT_NE(controller->searchBarItem(), searchItem);
}

TEST_F(LibraryBooksViewControllerTest, SearchTextSearchesOnlyWhenItChanges)
{
    controller->setSearchText("abc");
    EXPECT_EQ(controller->searchText(), pf::String("abc"));
    EXPECT_EQ(dataSource->reloads, 1);
    EXPECT_EQ(controller->repopulations, 1);

    // The text equals the current one, so the reload count stays at 1.
    controller->setSearchText("abc");
    EXPECT_EQ(dataSource->reloads, 1);

    // Replaces the text but leaves both counters where the first search put them.
    controller->setSearchTextWithoutSearching("xyz");
    EXPECT_EQ(controller->searchText(), pf::String("xyz"));
    EXPECT_EQ(dataSource->reloads, 1);
    EXPECT_EQ(controller->repopulations, 1);
}

TEST_F(LibraryBooksViewControllerTest, EveryEditOfTheFieldSearches)
{
    auto field = controller->searchField();
    field->setText("a");
    // Setting the text sends no action by itself, so the event is sent by hand and accounts for
    // the single reload.
    field->sendActionsForControlEvents(pf::ControlEventEditingChanged);
    EXPECT_EQ(dataSource->reloads, 1);
    EXPECT_EQ(controller->repopulations, 1);
    EXPECT_EQ(dataSource->delegate().get(), controller.get());
}

TEST_F(LibraryBooksViewControllerTest, WithoutAFieldTheTextIsNull)
{
    // Set before anything asks for the field, so none is made and the text set below has nowhere
    // to be kept.
    controller->withField = false;
    EXPECT_TRUE(controller->searchText().isNull());
    controller->setSearchTextWithoutSearching("abc");
    EXPECT_TRUE(controller->searchText().isNull());
    EXPECT_EQ(dataSource->reloads, 0);
}

TEST_F(LibraryBooksViewControllerTest, AppearingReloadsTheDataSource)
{
    controller->viewWillAppear(false);
    EXPECT_EQ(dataSource->reloads, 1);
    EXPECT_TRUE(controller->isVisible());
}

// One class descends from the grid cell and the other just from a plain view, so the test can show
// that ancestry decides.
class GridCellSubclass : public GVGridViewCell { };
class NotACell : public pf::View { };

TEST_F(LibraryBooksViewControllerTest, OnlyGridCellClassesArePrototypes)
{
    // The base cell is registered first, because the subclass names it as its parent.
    GVGridViewCell::registerClass();
    auto& registry = pf::ClassRegistry::shared();
    auto cell = registry.registerClass<GridCellSubclass>("TestGridCellSubclass", GVGridViewCell::className_);
    auto other = registry.registerClass<NotACell>("TestNotACell", "View");

    controller->setCellPrototype(registry.classNamed(GVGridViewCell::className_));
    EXPECT_EQ(controller->cellPrototype()->name(), pf::String(GVGridViewCell::className_));
    controller->setCellPrototype(cell);
    EXPECT_EQ(controller->cellPrototype(), cell);
    // A class outside the cell family and null are both ignored, leaving the last accepted
    // prototype in place.
    controller->setCellPrototype(other);
    EXPECT_EQ(controller->cellPrototype(), cell);
    controller->setCellPrototype(nullptr);
    EXPECT_EQ(controller->cellPrototype(), cell);
}

// Draws an 8 by 6 image in one colour. Returns null when no drawing context can be started, which
// the caller asserts against.
std::shared_ptr<pf::Image> solidImage()
{
    if (!pf::ImageContext::begin(pf::Size(8, 6), true, 1))
        return nullptr;
    pf::ImageContext::current()->setFillColor(pf::Color::rgb(0.2, 0.4, 0.8));
    pf::ImageContext::current()->fillRect(Rect(0, 0, 8, 6));
    // The image is taken while the context is still open; end() then closes what begin() opened.
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

TEST(CollectionChangeParametersTest, ImageViewWaitsForAnImage)
{
    auto parameters = GVCollectionChangeParameters::create();
    // Without an image there is no view to make. Once an image is set, the view is built on
    // request and the same one is returned again.
    EXPECT_EQ(parameters->imageView(), nullptr);

    auto image = solidImage();
    ASSERT_NE(image, nullptr);
    parameters->setImage(image);
    auto imageView = parameters->imageView();
    ASSERT_NE(imageView, nullptr);
    EXPECT_EQ(imageView->image(), image);
    EXPECT_EQ(parameters->imageView(), imageView);
}

TEST(CollectionChangeParametersTest, DescriptionShowsTheFrameAndThePath)
{
    auto parameters = GVCollectionChangeParameters::create();
    // The fractional 20.5 and the whole 10 together show that coordinates print with one decimal,
    // as 20.5 and 10.0.
    parameters->setPrimaryView(pf::View::create(Rect(10, 20.5, 30, 40)));
    parameters->setIndexPath(pf::IndexPath { 0, 3 });
    auto text = parameters->description().utf8();
    // Just the prefix is compared, since the address after it differs from run to run.
    EXPECT_NE(text.find("<GVCollectionChangeParameters: 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("_image:[(null)]"), std::string::npos) << text;
    EXPECT_NE(text.find("_rect:[origin:[10.0,20.5], size:[30.0,40.0]]"), std::string::npos) << text;
    EXPECT_NE(text.find(parameters->indexPath()->description().utf8()), std::string::npos) << text;
}

} // namespace
