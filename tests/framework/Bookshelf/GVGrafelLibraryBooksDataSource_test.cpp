/*
 * Runs the fetched-results data source against a real SQLite store in a temporary folder. Setting
 * a context makes the source fetch, asking its delegate for sort order, section key path and
 * predicate; later saves in that context come back to the delegate as a batch of section and
 * object reports between a start and an end call. Recording delegates turn those calls into text
 * lines, so a test compares a whole batch at once. Objects therefore have to be saved before the
 * context is set if they are not meant to show up as changes.
 */
#include "framework/Bookshelf/GVGrafelLibraryBooksDataSource.h"
#include "platform/log/LogCapture.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/PersistentStore.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using pf::Value;

// Section and item as "[0,2]", or "-" for a path that is absent, such as the old place of an
// inserted object.
std::string pathText(const std::optional<pf::IndexPath>& path)
{
    return path ? "[" + std::to_string(path->section()) + "," + std::to_string(path->item()) + "]" : "-";
}

// An item controller that writes down every report as a line.
class RecordingDelegate : public GVLibraryBooksDataSourceDelegate {
public:
    std::vector<pf::SortDescriptor> sortDescriptorsForDataSource(GVLibraryBooksDataSource&) override
    {
        // The sort order is asked for on each fetch setup, so this count shows whether the source
        // got as far as asking.
        ++probes;
        return sort;
    }
    pf::String sectionNameKeyPathForDataSource(GVLibraryBooksDataSource&) override { return sectionKeyPath; }
    pf::PredicateRef predicateForDataSource(GVLibraryBooksDataSource&) override { return predicate; }

    void dataSourceWillChangeContent(GVLibraryBooksDataSource&) override { calls.push_back("will"); }
    void dataSourceDidChangeSection(GVLibraryBooksDataSource&, uint64_t index, GVLibraryBooksChangeType type) override
    {
        calls.push_back("section " + std::to_string(index) + " type " + std::to_string(type));
    }
    void dataSourceDidChangeObject(GVLibraryBooksDataSource&, const pf::ManagedObjectRef& object,
        const std::optional<pf::IndexPath>& from, GVLibraryBooksChangeType type,
        const std::optional<pf::IndexPath>& to) override
    {
        // A null object is written as "?", which lets a test pass none. The line reads title,
        // numeric change type, old path, new path.
        calls.push_back("object " + (object ? object->valueForKey("title").description().utf8() : "?") + " type "
            + std::to_string(type) + " " + pathText(from) + " " + pathText(to));
    }
    void dataSourceDidChangeContent(GVLibraryBooksDataSource&) override { calls.push_back("did"); }

    // Tests change these three answers in place; the source sees the new values at its next
    // reload.
    std::vector<pf::SortDescriptor> sort { pf::SortDescriptor("position", true) };
    pf::String sectionKeyPath;
    pf::PredicateRef predicate;
    std::vector<std::string> calls;
    int probes { 0 };
};

// Implements only the end of a batch.
class EndOnlyDelegate : public GVLibraryBooksDataSourceDelegate {
public:
    // The three questions have to be answered for a fetch to work; the other notifications keep
    // what the base class does with them.
    std::vector<pf::SortDescriptor> sortDescriptorsForDataSource(GVLibraryBooksDataSource&) override
    {
        return { pf::SortDescriptor("position", true) };
    }
    pf::String sectionNameKeyPathForDataSource(GVLibraryBooksDataSource&) override { return pf::String(); }
    pf::PredicateRef predicateForDataSource(GVLibraryBooksDataSource&) override { return nullptr; }
    void dataSourceDidChangeContent(GVLibraryBooksDataSource&) override { ++ends; }
    int ends { 0 };
};

class LibraryBooksDataSourceTest : public ::testing::Test {
protected:
    // Builds model, store and context from the bottom up. The context is deliberately not handed
    // to the data source, since that starts the fetch and each test picks its own moment.
    void SetUp() override
    {
        auto model = pf::ManagedObjectModel::create();
        auto& book = model->addEntity("Book");
        book.addAttribute("title", pf::AttributeType::String);
        book.addAttribute("shelf", pf::AttributeType::String);
        book.addAttribute("position", pf::AttributeType::Integer64);
        coordinator = pf::PersistentStoreCoordinator::create(model);
        pf::ErrorRef error;
        // The error is streamed into the failure message, with an empty string standing in when
        // none was set.
        ASSERT_TRUE(coordinator->addPersistentStore(
            pf::SQLiteStoreType, pf::String(), pf::URL::fileURL(pf::String(folder.file("Library.sqlite"))), {}, &error))
            << (error ? error->description() : pf::String());
        context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);

        dataSource = GVGrafelLibraryBooksDataSource::create();
        delegate = std::make_shared<RecordingDelegate>();
        dataSource->setDelegate(delegate);
        dataSource->setEntityName("Book");
    }

    // Adds a book to the context alone; it reaches the store, and the tests look for reports,
    // after save().
    pf::ManagedObjectRef insert(const char* title, const char* shelf, int64_t position)
    {
        auto object = context->insertNewObjectForEntityForName("Book");
        object->setValueForKey(Value(title), "title");
        object->setValueForKey(Value(shelf), "shelf");
        object->setValueForKey(Value(position), "position");
        return object;
    }

    void save()
    {
        pf::ErrorRef error;
        ASSERT_TRUE(context->save(&error)) << (error ? error->description() : pf::String());
    }

    std::vector<std::string> titles(int64_t section)
    {
        std::vector<std::string> result;
        // value_or returns a vector by value, so the loop runs over a temporary that stays alive
        // until it ends. A section out of range gives an empty list rather than a failure.
        for (auto& object : dataSource->objectsInSection(section).value_or(std::vector<pf::ManagedObjectRef> {}))
            result.push_back(object->valueForKey("title").description().utf8());
        return result;
    }

    testsupport::TemporaryFolder folder;
    pf::PersistentStoreCoordinatorRef coordinator;
    pf::ManagedObjectContextRef context;
    // The source does not own its delegate, so the fixture's pointer below is what keeps the
    // delegate alive.
    std::shared_ptr<GVGrafelLibraryBooksDataSource> dataSource;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(LibraryBooksDataSourceTest, NothingIsFetchedBeforeAContextIsSet)
{
    dataSource->reloadData();
    // Without a context the reload ends before the delegate is asked anything.
    EXPECT_EQ(delegate->probes, 0);
    EXPECT_EQ(dataSource->fetchedResultsController(), nullptr);
    EXPECT_EQ(dataSource->sectionsCount(), 0u);
    EXPECT_FALSE(dataSource->allObjects());
}

// Starts from A, B, C at positions 1, 2, 3 and changes all of them in one save. D at 0 goes first,
// B leaves, C keeps position 3 and A at 10 goes last, so the new order is D, C2, A. Old paths
// count in the list before the save and new paths in the list after it.
TEST_F(LibraryBooksDataSourceTest, AScriptedSaveReachesTheDelegateAsOneBatch)
{
    auto a = insert("A", "x", 1);
    auto b = insert("B", "x", 2);
    auto c = insert("C", "x", 3);
    save();
    dataSource->setMoc(context);
    ASSERT_TRUE(dataSource->fetchedResultsController());
    EXPECT_EQ(titles(0), (std::vector<std::string> { "A", "B", "C" }));

    insert("D", "x", 0);
    context->deleteObject(b);
    c->setValueForKey(Value("C2"), "title");
    a->setValueForKey(Value(10), "position");
    save();

    // Guards the front and back calls and the iterator range below, which cuts off the first and
    // the last line.
    ASSERT_GE(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls.front(), "will");
    EXPECT_EQ(delegate->calls.back(), "did");
    std::vector<std::string> objects(delegate->calls.begin() + 1, delegate->calls.end() - 1);
    // The order of reports inside a batch is not part of the check. Each line starts with the
    // title, so sorting puts them in title order.
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(objects,
        (std::vector<std::string> {
            "object A type 3 [0,0] [0,2]", // moved to the end
            "object B type 2 [0,1] -", // deleted
            "object C2 type 4 [0,2] [0,1]", // updated, and so shifted
            "object D type 1 - [0,0]", // inserted first
        }));
    EXPECT_EQ(titles(0), (std::vector<std::string> { "D", "C2", "A" }));
    EXPECT_EQ(dataSource->indexPathForObject(a), pf::IndexPath({ 0, 2 }));
    EXPECT_EQ(dataSource->objectAtIndexPath(pf::IndexPath({ 0, 0 }))->valueForKey("title"), Value("D"));
}

TEST_F(LibraryBooksDataSourceTest, SectionChangesCarryTheirType)
{
    delegate->sectionKeyPath = "shelf";
    // The section key leads the sort order, so that the items of one section stand next to each
    // other.
    delegate->sort = { pf::SortDescriptor("shelf", true), pf::SortDescriptor("position", true) };
    insert("A", "x", 1);
    save();
    dataSource->setMoc(context);
    ASSERT_EQ(dataSource->sectionsCount(), 1u);

    insert("B", "y", 2);
    save();
    // B opens shelf "y", which sorts after "x" and becomes section 1. The new section is reported
    // before the object inside it, so a listener knows the section by the time it hears of the
    // path [1,0].
    EXPECT_EQ(
        delegate->calls, (std::vector<std::string> { "will", "section 1 type 1", "object B type 1 - [1,0]", "did" }));
    EXPECT_EQ(dataSource->nameForSection(1), pf::String("y"));
}

TEST_F(LibraryBooksDataSourceTest, ANewSectionKeyPathRebuildsTheController)
{
    insert("A", "x", 1);
    insert("B", "y", 2);
    insert("C", "x", 3);
    save();
    dataSource->setMoc(context);
    // Holding the old controller keeps its address in use, so the later inequality proves that a
    // new one was built.
    auto first = dataSource->fetchedResultsController();
    EXPECT_EQ(dataSource->sectionsCount(), 1u);
    EXPECT_TRUE(dataSource->currentSectionNameKeyPath().isNull());

    delegate->sectionKeyPath = "shelf";
    delegate->sort = { pf::SortDescriptor("shelf", true), pf::SortDescriptor("position", true) };
    dataSource->reloadData();
    EXPECT_NE(dataSource->fetchedResultsController(), first);
    EXPECT_EQ(dataSource->currentSectionNameKeyPath(), pf::String("shelf"));
    EXPECT_EQ(dataSource->sectionsCount(), 2u);
    // Grouping changes the order: by position alone it was A, B, C, while now C at 3 joins A in
    // section "x" and B stands alone in "y".
    EXPECT_EQ(titles(0), (std::vector<std::string> { "A", "C" }));
    EXPECT_EQ(titles(1), (std::vector<std::string> { "B" }));

    // The same key path again keeps the controller.
    auto second = dataSource->fetchedResultsController();
    dataSource->reloadData();
    EXPECT_EQ(dataSource->fetchedResultsController(), second);
}

TEST_F(LibraryBooksDataSourceTest, PredicateAndSortAreReadAtEachReload)
{
    insert("A", "x", 1);
    insert("B", "y", 2);
    save();
    dataSource->setMoc(context);
    EXPECT_EQ(titles(0), (std::vector<std::string> { "A", "B" }));
    delegate->sort = { pf::SortDescriptor("position", false) };
    // The predicate matches just B. Storing it on the delegate has no effect by itself, because
    // the source reads it during reloadData.
    delegate->predicate = pf::Predicate::withFormat("shelf == %@", Value("y"));
    EXPECT_EQ(titles(0), (std::vector<std::string> { "A", "B" })) << "nothing changes before a reload";
    dataSource->reloadData();
    EXPECT_EQ(titles(0), (std::vector<std::string> { "B" }));
}

TEST_F(LibraryBooksDataSourceTest, OutOfRangeSectionsAnswerNothing)
{
    insert("A", "x", 1);
    save();
    dataSource->setMoc(context);
    uint64_t count = dataSource->sectionsCount();
    ASSERT_EQ(count, 1u);
    // The three values cover a negative index, the first index past the end (1 with one section)
    // and one far beyond it. The count is 0 there, while the list and the name are absent rather
    // than empty.
    for (int64_t section : { int64_t(-1), int64_t(count), int64_t(5) }) {
        EXPECT_EQ(dataSource->numberOfObjectsInSection(section), 0u) << section;
        EXPECT_FALSE(dataSource->objectsInSection(section)) << section;
        EXPECT_TRUE(dataSource->nameForSection(section).isNull()) << section;
    }
    EXPECT_EQ(dataSource->numberOfObjectsInSection(0), 1u);
    EXPECT_EQ(dataSource->allObjects()->size(), 1u);
}

TEST_F(LibraryBooksDataSourceTest, WithoutAContextTheControllerIsLetGo)
{
    dataSource->setMoc(context);
    auto first = dataSource->fetchedResultsController();
    ASSERT_TRUE(first);
    std::weak_ptr<pf::FetchedResultsController> watch = first;
    // The local reference has to go first, or it would keep the controller alive and the weak
    // pointer could not tell whether the source let go.
    first.reset();
    dataSource->setMoc(nullptr);
    EXPECT_EQ(dataSource->fetchedResultsController(), nullptr);
    EXPECT_TRUE(watch.expired());
    // Dropping the context is not final: setting it again builds a controller anew.
    dataSource->setMoc(context);
    EXPECT_TRUE(dataSource->fetchedResultsController());
}

TEST_F(LibraryBooksDataSourceTest, AFailedFetchIsLoggedAndKeepsTheResults)
{
    insert("A", "x", 1);
    save();
    dataSource->setMoc(context);
    ASSERT_EQ(titles(0), (std::vector<std::string> { "A" }));
    // The capture starts after the successful fetch, so the message found below belongs to the
    // failing one.
    pf::testing::LogCapture log;
    // A store taken away under the context makes its next fetch fail.
    for (auto& store : coordinator->persistentStores())
        ASSERT_TRUE(coordinator->removePersistentStore(store));
    dataSource->reloadData();
    EXPECT_TRUE(log.contains("Unresolved error ")) << ::testing::PrintToString(log.messages());
    // The failed reload leaves the earlier results in place instead of emptying the list.
    EXPECT_EQ(titles(0), (std::vector<std::string> { "A" }));
}

TEST_F(LibraryBooksDataSourceTest, ADelegateWithOnlyTheEndOfABatchHearsOnlyThat)
{
    auto endOnly = std::make_shared<EndOnlyDelegate>();
    // Replaces the recording delegate before the context is set, so the latter must hear nothing
    // at all.
    dataSource->setDelegate(endOnly);
    dataSource->setMoc(context);
    ASSERT_TRUE(dataSource->fetchedResultsController());
    insert("A", "x", 1);
    save();
    insert("B", "x", 2);
    save();
    // Two saves make two batches, and each ends with one call.
    EXPECT_EQ(endOnly->ends, 2);
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(LibraryBooksDataSourceTest, TheDelegateIsNotOwned)
{
    std::weak_ptr<RecordingDelegate> watch = delegate;
    // The fixture held the one strong reference, so the delegate dies here and the source must
    // answer null instead of a stale pointer.
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(dataSource->delegate(), nullptr);
    dataSource->setMoc(context);
    insert("A", "x", 1);
    save();
    // With nobody to ask there is no predicate to narrow the fetch, and the insert made after the
    // context was set is still picked up.
    EXPECT_EQ(dataSource->allObjects()->size(), 1u) << "without a delegate every item is fetched";
}

// The values 1 to 4 map to insert, delete, move and update. 0, the first value past the range and
// the largest 64-bit value show that anything else falls back to the same answer.
TEST(GVGrafelLibraryBooksDataSource, ChangeTypes)
{
    const std::pair<uint64_t, GVLibraryBooksChangeType> cases[] = {
        { 0, GVLibraryBooksChangeOther },
        { 1, GVLibraryBooksChangeInsert },
        { 2, GVLibraryBooksChangeDelete },
        { 3, GVLibraryBooksChangeMove },
        { 4, GVLibraryBooksChangeUpdate },
        { 5, GVLibraryBooksChangeOther },
        { UINT64_MAX, GVLibraryBooksChangeOther },
    };
    for (auto [fetchType, expected] : cases)
        EXPECT_EQ(GVGrafelLibraryBooksDataSource::_changeTypeForFetchChangeType(fetchType), expected) << fetchType;
}

TEST_F(LibraryBooksDataSourceTest, AnUnknownChangeReachesTheDelegateAsOther)
{
    dataSource->setMoc(context);
    auto controller = dataSource->fetchedResultsController();
    ASSERT_TRUE(controller);
    // The controller's callbacks are called directly, since a real save would not produce type 9.
    // The argument types pick the overload: an object with paths here, a section with its index 2
    // below. No start or end line appears, as no batch surrounds the calls.
    dataSource->controller(
        *controller, nullptr, std::nullopt, static_cast<pf::FetchedResultsChangeType>(9), pf::IndexPath({ 0, 1 }));
    dataSource->controller(
        *controller, pf::FetchedResultsSectionInfo("s", {}), 2, static_cast<pf::FetchedResultsChangeType>(0));
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "object ? type 0 - [0,1]", "section 2 type 0" }));
}

// The base class can be used by itself: a reload does nothing harmful, counts are 0, and lists,
// names and objects are absent.
TEST(GVLibraryBooksDataSource, TheBaseAnswersEmpty)
{
    auto dataSource = std::make_shared<GVLibraryBooksDataSource>();
    dataSource->reloadData();
    EXPECT_EQ(dataSource->sectionsCount(), 0u);
    EXPECT_EQ(dataSource->numberOfObjectsInSection(0), 0u);
    EXPECT_FALSE(dataSource->objectsInSection(0));
    EXPECT_FALSE(dataSource->allObjects());
    EXPECT_TRUE(dataSource->nameForSection(0).isNull());
    EXPECT_TRUE(dataSource->currentSectionNameKeyPath().isNull());
    EXPECT_EQ(dataSource->objectAtIndexPath(pf::IndexPath({ 0, 0 })), nullptr);
}

} // namespace
