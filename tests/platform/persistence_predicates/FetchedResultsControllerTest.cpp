/*
 * Drives a fetched results controller through saves and merges and checks that its reports to the
 * delegate are enough to rebuild its sections. The fixture saves a fixed set of episodes, fetches
 * them and gives the consumer a copy of the resulting sections. From then on the consumer changes
 * that copy only from the reports of each batch, so comparing it with a new snapshot shows whether
 * the index paths were right. Parameterised cases also count content rebuilds, and a random run
 * repeats the comparison over many mixed batches.
 */
#include "platform/persistence/FetchedResultsController.h"

#include "StoreFixture.h"
#include "platform/foundation/Exception.h"
#include "platform/persistence/Predicate.h"

#include <algorithm>
#include <functional>

using namespace pf;

namespace {

// Equality compares the name and then the object pointers in order, so two snapshots match only if
// the same objects stand in the same rows. The pointers do not keep the objects alive.
struct Section {
    String name;
    std::vector<const ManagedObject*> objects;
    bool operator==(const Section&) const = default;
};

// Copies names and pointers out of the controller, so a later change to the controller's results
// does not alter a snapshot already taken.
std::vector<Section> snapshot(const FetchedResultsController& controller)
{
    std::vector<Section> sections;
    for (auto& info : controller.sections()) {
        Section section { info.name(), {} };
        for (auto& object : info.objects())
            section.objects.push_back(object.get());
        sections.push_back(section);
    }
    return sections;
}

// One delegate call kept for later: the positions can only be applied together with the rest of
// the batch, once the controller says it is done.
struct ObjectReport {
    const ManagedObject* object;
    std::optional<IndexPath> indexPath;
    FetchedResultsChangeType type;
    std::optional<IndexPath> newIndexPath;
};

// A list view's model: it keeps its own copy of the sections and applies each batch as a batch update does.
class Consumer : public FetchedResultsControllerDelegate {
public:
    // Filled once by the fixture after the first fetch, then changed by apply() alone.
    std::vector<Section> state;
    // Grows over all batches, unlike the report lists, so an empty list means that the delegate
    // was not called at all since the fixture was set up.
    std::vector<std::string> calls;
    std::vector<ObjectReport> objectReports;
    std::vector<std::pair<uint64_t, FetchedResultsChangeType>> sectionReports;
    std::vector<std::pair<uint64_t, String>> sectionNames;

    void controllerWillChangeContent(FetchedResultsController&) override
    {
        calls.push_back("will");
        // Reports belong to one batch. Left in place, those of the last batch would be applied a
        // second time.
        objectReports.clear();
        sectionReports.clear();
        sectionNames.clear();
    }
    void controller(FetchedResultsController&, const FetchedResultsSectionInfo& info, uint64_t index,
        FetchedResultsChangeType type) override
    {
        calls.push_back("section");
        sectionReports.push_back({ index, type });
        sectionNames.push_back({ index, info.name() });
    }
    void controller(FetchedResultsController&, const ManagedObjectRef& object,
        const std::optional<IndexPath>& indexPath, FetchedResultsChangeType type,
        const std::optional<IndexPath>& newIndexPath) override
    {
        calls.push_back("object");
        objectReports.push_back({ object.get(), indexPath, type, newIndexPath });
    }
    // Nothing is applied before this call, because the removals and insertions of a batch have to
    // be sorted as a whole first.
    void controllerDidChangeContent(FetchedResultsController& controller) override
    {
        calls.push_back("did");
        apply();
    }

    // Old index paths count positions before the batch and new ones positions after it, so the
    // steps keep a fixed order: check updates, take objects out, delete sections, insert sections,
    // put objects in. The function returns void because the ASSERT macros leave it with a plain
    // return; a failed one stops the batch half applied.
    void apply()
    {
        std::vector<IndexPath> removals;
        std::vector<std::pair<IndexPath, const ManagedObject*>> insertions;
        for (auto& report : objectReports) {
            switch (report.type) {
            case FetchedResultsChangeType::Delete:
                ASSERT_TRUE(report.indexPath && !report.newIndexPath);
                removals.push_back(*report.indexPath);
                break;
            case FetchedResultsChangeType::Insert:
                ASSERT_TRUE(!report.indexPath && report.newIndexPath);
                insertions.push_back({ *report.newIndexPath, report.object });
                break;
            // A move is split into a removal at the old place and an insertion at the new one, so
            // it also works between sections and next to sections that come or go.
            case FetchedResultsChangeType::Move:
                ASSERT_TRUE(report.indexPath && report.newIndexPath);
                removals.push_back(*report.indexPath);
                insertions.push_back({ *report.newIndexPath, report.object });
                break;
            // An update changes no position. Its old path is looked up now, while the state still
            // has the layout from before the batch, and must lead to the reported object.
            case FetchedResultsChangeType::Update:
                ASSERT_TRUE(report.indexPath && report.newIndexPath);
                ASSERT_LT(report.indexPath->section(), state.size());
                ASSERT_LT(report.indexPath->row(), state[report.indexPath->section()].objects.size());
                EXPECT_EQ(state[report.indexPath->section()].objects[report.indexPath->row()], report.object);
                break;
            }
        }
        // Sorting through reverse iterators gives descending order, so an erase never shifts a
        // position still to be erased. With rows 1 and 3 to go, row 3 goes first; the other way
        // round, the old row 3 would by then be at row 2.
        std::sort(removals.rbegin(), removals.rend());
        for (auto& path : removals) {
            ASSERT_LT(path.section(), state.size());
            auto& objects = state[path.section()].objects;
            ASSERT_LT(path.row(), objects.size());
            objects.erase(objects.begin() + static_cast<long>(path.row()));
        }
        // Sections are deleted only after the objects are out, since the removal paths use the old
        // section numbers. By then a deleted section must be empty: each object it had was
        // reported as deleted or moved.
        std::vector<uint64_t> deletedSections, insertedSections;
        for (auto& [index, type] : sectionReports)
            (type == FetchedResultsChangeType::Delete ? deletedSections : insertedSections).push_back(index);
        // Highest index first, for the same reason as with the rows.
        std::sort(deletedSections.rbegin(), deletedSections.rend());
        for (auto index : deletedSections) {
            ASSERT_LT(index, state.size());
            EXPECT_TRUE(state[index].objects.empty()) << "a deleted section keeps objects";
            state.erase(state.begin() + static_cast<long>(index));
        }
        // Inserted indexes are final positions, so they are filled from the lowest up. An index
        // equal to the current size is allowed and appends the section.
        std::sort(insertedSections.begin(), insertedSections.end());
        for (auto index : insertedSections) {
            ASSERT_LE(index, state.size());
            // The last name reported for this index is taken. The list holds deleted sections too,
            // so where one index is both deleted and inserted, the insertion must be reported
            // after the deletion.
            String name;
            for (auto& [at, sectionName] : sectionNames) {
                if (at == index)
                    name = sectionName;
            }
            state.insert(state.begin() + static_cast<long>(index), Section { name, {} });
        }
        // Ascending order makes each path valid when its turn comes: for a new section that gets
        // rows 0 and 1, row 1 would be past the end if it came first. Only the paths are compared,
        // as the pointers carry no order of interest.
        std::sort(insertions.begin(), insertions.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [path, object] : insertions) {
            ASSERT_LT(path.section(), state.size());
            auto& objects = state[path.section()].objects;
            ASSERT_LE(path.row(), objects.size());
            objects.insert(objects.begin() + static_cast<long>(path.row()), object);
        }
    }

    size_t count(FetchedResultsChangeType type) const
    {
        return std::count_if(
            objectReports.begin(), objectReports.end(), [&](auto& report) { return report.type == type; });
    }
};

// After set-up, section 0 "bonus" holds a1, section 1 "full" holds b1 to b4 in rows 0 to 3, and
// section 2 "trailer" holds t1. The index paths expected in the tests rest on this layout.
class FetchedResultsControllerTest : public PredicateStoreFixture {
protected:
    void SetUp() override
    {
        PredicateStoreFixture::SetUp();
        auto add = [&](const char* uuid, const char* type, const char* title, int playState) {
            return insert(*context, "Episode",
                { { "uuid", uuid }, { "episodeType", type }, { "title", title }, { "playState", playState } });
        };
        a1 = add("a1", "bonus", "A", 0);
        b1 = add("b1", "full", "B", 0);
        b2 = add("b2", "full", "C", 0);
        b3 = add("b3", "full", "D", 0);
        b4 = add("b4", "full", "E", 0);
        t1 = add("t1", "trailer", "F", 0);
        // The value 9 fails the predicate below, so this episode is saved but not among the
        // results; tests bring it in by setting 0.
        hidden = add("h1", "full", "G", 9);
        save(*context);

        auto request = FetchRequest::fetchRequestWithEntityName("Episode");
        request->setPredicate(Predicate::withFormat("playState != 9"));
        // The section key sorts first, which keeps the objects of a section next to each other;
        // the title then gives the row.
        request->setSortDescriptors({ SortDescriptor("episodeType"), SortDescriptor("title") });
        controller = std::make_shared<FetchedResultsController>(request, context, "episodeType");
        consumer = std::make_shared<Consumer>();
        controller->setDelegate(consumer);
        ErrorRef error;
        ASSERT_TRUE(controller->performFetch(&error));
        // The first fetch makes no delegate calls, so the consumer has to be given its starting
        // state by hand.
        consumer->state = snapshot(*controller);
    }

    ManagedObjectRef a1, b1, b2, b3, b4, t1, hidden;
    std::shared_ptr<FetchedResultsController> controller;
    std::shared_ptr<Consumer> consumer;
};

}

TEST_F(FetchedResultsControllerTest, SectionsAndPositions)
{
    ASSERT_EQ(controller->sections().size(), 3u);
    EXPECT_EQ(controller->sections()[0].name(), String("bonus"));
    EXPECT_EQ(controller->sections()[1].name(), String("full"));
    EXPECT_EQ(controller->sections()[1].numberOfObjects(), 4u);
    // Row 2 of section 1 is the third "full" episode by title: B, C, D.
    EXPECT_EQ(controller->objectAtIndexPath(IndexPath::forRow(2, 1)), b3);
    EXPECT_EQ(controller->indexPathForObject(t1), IndexPath::forRow(0, 2));
    EXPECT_EQ(controller->indexPathForObject(hidden), std::nullopt);
    EXPECT_EQ(controller->fetchedObjects()->size(), 6u);
    // Both paths are one past the end: section 1 has rows 0 to 3, and the sections run from 0 to
    // 2.
    EXPECT_THROW(controller->objectAtIndexPath(IndexPath::forRow(4, 1)), Exception);
    EXPECT_THROW(controller->objectAtIndexPath(IndexPath::forRow(0, 3)), Exception);

    // Without a section key path: one section named "".
    auto flat = std::make_shared<FetchedResultsController>(controller->fetchRequest(), context);
    // Before the first fetch there is no result list at all, which is not the same as an empty
    // one.
    EXPECT_FALSE(flat->fetchedObjects());
    ASSERT_TRUE(flat->performFetch());
    ASSERT_EQ(flat->sections().size(), 1u);
    EXPECT_EQ(flat->sections()[0].name(), String(""));
    // The sort order is unchanged, so the trailer is the last of the six objects, now counted
    // through one section.
    EXPECT_EQ(flat->objectAtIndexPath(IndexPath::forRow(5, 0)), t1);
}

// Traced through apply(): a1, b1, b2 and b3 come out, which leaves b4 in "full" and t1 in
// "trailer". The empty "bonus" is deleted at 0 and "new" is inserted at 1. Then "full" takes
// hidden and b1 behind b4 (titles E, G, Z), "new" takes n1, and "trailer" takes b3 before t1 (D,
// F).
TEST_F(FetchedResultsControllerTest, OneSaveWithEveryKindOfChangeAppliesInOrder)
{
    a1->setValueForKey(9, "playState"); // leaves the results: its section goes too
    context->deleteObject(b2); // deleted
    b1->setValueForKey("Z", "title"); // moves to the end of its section
    b3->setValueForKey("trailer", "episodeType"); // moves to another section
    b4->setValueForKey(1, "playState"); // changes in place
    hidden->setValueForKey(0, "playState"); // enters the results
    insert(*context, "Episode",
        { { "uuid", "n1" }, { "episodeType", "new" }, { "title", "N" }, { "playState", 0 } }); // new section
    save(*context);

    EXPECT_EQ(consumer->calls.front(), "will");
    EXPECT_EQ(consumer->calls.back(), "did");
    EXPECT_EQ(std::count(consumer->calls.begin(), consumer->calls.end(), "will"), 1);
    EXPECT_EQ(consumer->state, snapshot(*controller));
    EXPECT_EQ(consumer->count(FetchedResultsChangeType::Delete), 2u);
    EXPECT_EQ(consumer->count(FetchedResultsChangeType::Insert), 2u);
    EXPECT_EQ(consumer->count(FetchedResultsChangeType::Update), 1u);
    // b1 and b3 have to be moves. The bound is a lower one, so further objects may be reported as
    // moved without failing the test.
    EXPECT_GE(consumer->count(FetchedResultsChangeType::Move), 2u);
    ASSERT_EQ(consumer->sectionReports.size(), 2u);
    for (auto& report : consumer->objectReports) {
        if (report.type == FetchedResultsChangeType::Update) {
            EXPECT_EQ(report.object, b4.get());
            // The new path counts in the layout after the batch: b4 goes from row 3 of section 1
            // to row 0 of section 0 and is still an update, because only the things around it
            // changed.
            EXPECT_EQ(report.newIndexPath, controller->indexPathForObject(b4));
        }
    }
    std::vector<String> names;
    for (auto& section : controller->sections())
        names.push_back(section.name());
    EXPECT_EQ(names, (std::vector<String> { "full", "new", "trailer" }));
}

TEST_F(FetchedResultsControllerTest, MergesAndUnrelatedChanges)
{
    // Another entity's changes report nothing.
    insert(*context, "Podcast", { { "uuid", "P" } });
    save(*context);
    EXPECT_TRUE(consumer->calls.empty());

    // A save in another context reaches this one through a merge.
    auto other = makeContext();
    auto theirs = fetch(*other, "Episode", Predicate::withFormat("uuid == 'b1'"));
    ASSERT_EQ(theirs.size(), 1u);
    theirs.front()->setValueForKey("AA", "title");
    insert(*other, "Episode", { { "uuid", "m1" }, { "episodeType", "bonus" }, { "title", "B" }, { "playState", 0 } });
    // The observer must be in place before the save and is removed right after it, as its block
    // uses this fixture's context.
    auto observer = NotificationCenter::defaultCenter()->addObserver(ManagedObjectContextDidSaveNotification, other,
        nullptr,
        [&](const Notification& notification) { context->mergeChangesFromContextDidSaveNotification(notification); });
    save(*other);
    NotificationCenter::defaultCenter()->removeObserver(observer);
    ASSERT_FALSE(consumer->calls.empty());
    EXPECT_EQ(consumer->state, snapshot(*controller));
    // The merge adds m1 next to a1 in "bonus". In "full", b1 with its new title "AA" still sorts
    // before "C".
    EXPECT_EQ(controller->sections()[0].numberOfObjects(), 2u);
    EXPECT_EQ(controller->sections()[1].objects().front(), b1);
}

TEST_F(FetchedResultsControllerTest, ChangedRequestTakesEffectAtTheNextFetch)
{
    // The controller shares this request but keeps its results until it fetches again, hence still
    // six objects.
    controller->fetchRequest()->setPredicate(Predicate::withFormat("episodeType == 'full'"));
    EXPECT_EQ(controller->fetchedObjects()->size(), 6u);
    ASSERT_TRUE(controller->performFetch());
    // The new predicate does not look at the play state, so hidden joins b1 to b4, all in the one
    // section "full".
    EXPECT_EQ(controller->fetchedObjects()->size(), 5u);
    EXPECT_EQ(controller->sections().size(), 1u);
}

// Which changes make the controller rebuild its results: those that insert, delete or update one of the request's
// objects, an update that moves an object into the predicate included; the rest are skipped without a rebuild.
struct Fixed {
    // Passed to the change functions as arguments, because those are built with the parameter
    // list, before any fixture has created its objects.
    ManagedObjectRef b1, b4, t1, hidden;
};

struct ChangeCase {
    const char* name;
    std::function<void(ManagedObjectContext&, const Fixed&)> change;
    // True stands for exactly one rebuild for the save, false for none.
    bool rebuilds;
    // Without a value, the test expects no delegate call of any kind, not even the ones that open
    // and close a batch.
    std::optional<FetchedResultsChangeType> report; // the one object report expected, if any
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the bytes of the struct.
void PrintTo(const ChangeCase& change, std::ostream* out)
{
    *out << change.name;
}

// The play state alone decides whether the episode meets the fixture's predicate: 0 puts it in, 9
// leaves it out. The other values are fixed.
void insertEpisode(ManagedObjectContext& context, const char* uuid, int64_t playState)
{
    auto episode = context.insertNewObjectForEntityForName("Episode");
    episode->setValueForKey(uuid, "uuid");
    episode->setValueForKey("full", "episodeType");
    episode->setValueForKey("X", "title");
    episode->setValueForKey(playState, "playState");
}

class ControllerChangeTest : public FetchedResultsControllerTest, public ::testing::WithParamInterface<ChangeCase> { };

TEST_P(ControllerChangeTest, RebuildsOnlyForChangesOfItsObjects)
{
    const ChangeCase& change = GetParam();
    // The fetch in the fixture does not count as a rebuild, so the counts below come from the
    // change under test alone.
    ASSERT_EQ(controller->contentRebuilds(), 0u);
    change.change(*context, { b1, b4, t1, hidden });
    save(*context);
    EXPECT_EQ(controller->contentRebuilds(), change.rebuilds ? 1u : 0u);
    if (change.report) {
        ASSERT_EQ(consumer->objectReports.size(), 1u);
        EXPECT_EQ(consumer->objectReports.front().type, *change.report);
    } else {
        EXPECT_TRUE(consumer->calls.empty());
    }
    // Skipped or not, the results are those of a fresh fetch.
    auto fresh = fetch(
        *context, "Episode", controller->fetchRequest()->predicate(), controller->fetchRequest()->sortDescriptors());
    // This catches a change that was skipped wrongly: the held list would then lack an object or
    // keep one too many. The order counts here too, as the fetch uses the same sort descriptors.
    EXPECT_EQ(*controller->fetchedObjects(), fresh);
}

// Each case runs on a newly set-up fixture. The cases pair up around the predicate: a key it does
// not read is ignored on an outside object, but still reported as an update on a result. Deleting
// t1 also empties its section, yet that counts as a section report, so there is still one object
// report.
INSTANTIATE_TEST_SUITE_P(Changes, ControllerChangeTest,
    ::testing::Values(
        ChangeCase { "an outside object's key that the predicate does not read",
            [](ManagedObjectContext&, const Fixed& objects) { objects.hidden->setValueForKey("Z", "title"); }, false,
            std::nullopt },
        ChangeCase { "another entity's object",
            [](ManagedObjectContext& context, const Fixed&) {
                context.insertNewObjectForEntityForName("Podcast")->setValueForKey("P", "uuid");
            },
            false, std::nullopt },
        ChangeCase { "an inserted object outside the predicate",
            [](ManagedObjectContext& context, const Fixed&) { insertEpisode(context, "x1", 9); }, false, std::nullopt },
        ChangeCase { "an inserted object inside the predicate",
            [](ManagedObjectContext& context, const Fixed&) { insertEpisode(context, "x1", 0); }, true,
            FetchedResultsChangeType::Insert },
        ChangeCase { "an outside object that moves into the predicate",
            [](ManagedObjectContext&, const Fixed& objects) { objects.hidden->setValueForKey(0, "playState"); }, true,
            FetchedResultsChangeType::Insert },
        ChangeCase { "a result that leaves the predicate",
            [](ManagedObjectContext&, const Fixed& objects) { objects.b1->setValueForKey(9, "playState"); }, true,
            FetchedResultsChangeType::Delete },
        ChangeCase { "a result's key that the predicate does not read",
            [](ManagedObjectContext&, const Fixed& objects) { objects.b4->setValueForKey(1, "level"); }, true,
            FetchedResultsChangeType::Update },
        ChangeCase { "a deleted result",
            [](ManagedObjectContext& context, const Fixed& objects) { context.deleteObject(objects.t1); }, true,
            FetchedResultsChangeType::Delete }));

// A merge does not tell which keys changed: an outside object it brings into the predicate is still seen.
TEST_F(FetchedResultsControllerTest, MergedObjectMovingIntoThePredicateIsSeen)
{
    auto other = makeContext();
    auto theirs = fetch(*other, "Episode", Predicate::withFormat("uuid == 'h1'"));
    ASSERT_EQ(theirs.size(), 1u);
    // This is the other context's own object for the record "h1"; the fixture's object changes
    // only through the merge.
    theirs.front()->setValueForKey(0, "playState");
    auto observer = NotificationCenter::defaultCenter()->addObserver(ManagedObjectContextDidSaveNotification, other,
        nullptr,
        [&](const Notification& notification) { context->mergeChangesFromContextDidSaveNotification(notification); });
    save(*other);
    NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_EQ(controller->contentRebuilds(), 1u);
    // Title "G" sorts after B, C, D and E, so the episode lands in row 4 of "full".
    EXPECT_EQ(controller->indexPathForObject(hidden), IndexPath::forRow(4, 1));
    EXPECT_EQ(consumer->state, snapshot(*controller));
}

TEST_F(FetchedResultsControllerTest, RandomBatchesStayConsistent)
{
    // A fixed seed gives the same sequence in each run, so a failing round can be repeated.
    uint64_t seed = 12345;
    auto next = [&](uint64_t bound) {
        // The unsigned product wraps at 64 bits, as this kind of generator needs. The low bits of
        // such a sequence repeat after short periods, so the result is taken from the high ones.
        // The bound must not be zero.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % bound;
    };
    const char* types[] = { "bonus", "full", "trailer", "new" };
    const char* titles[] = { "A", "B", "C", "D", "E", "F", "G", "H" };
    int inserted = 0;
    for (int round = 0; round < 40; ++round) {
        // Fetched without a predicate, so episodes outside the results are picked too and can come
        // back in.
        auto objects = fetch(*context, "Episode", nullptr);
        for (int change = 0; change < 6; ++change) {
            auto& object = objects[next(objects.size())];
            // The list was fetched before the changes of this round, so an object may have been
            // deleted by an earlier one.
            if (object->isDeleted())
                continue;
            switch (next(5)) {
            case 0:
                object->setValueForKey(titles[next(8)], "title");
                break;
            case 1:
                object->setValueForKey(types[next(4)], "episodeType");
                break;
            case 2:
                object->setValueForKey(next(2) ? 9 : 0, "playState");
                break;
            case 3:
                context->deleteObject(object);
                break;
            default: {
                // The counter is never reset, so each inserted episode gets its own identifier:
                // r1, r2 and so on.
                String uuid = String("r") + String::number(static_cast<int64_t>(++inserted));
                // Values in braces are evaluated from left to right, so the type draws its random
                // number before the title and the sequence stays the same in each run.
                insert(*context, "Episode",
                    { { "uuid", uuid }, { "episodeType", types[next(4)] }, { "title", titles[next(8)] },
                        { "playState", 0 } });
            }
            }
        }
        // Up to six changes go into one save, so several of them can hit the same object or
        // section within one batch.
        save(*context);
        ASSERT_EQ(consumer->state, snapshot(*controller)) << "round " << round;
        // The same objects as a fresh fetch (equal sort keys may order differently).
        auto held = *controller->fetchedObjects();
        auto fresh = fetch(*context, "Episode", controller->fetchRequest()->predicate());
        // Sorting both lists by address makes them comparable as sets. It relies on the context
        // giving the same object for the same record in both.
        auto byAddress = [](const ManagedObjectRef& a, const ManagedObjectRef& b) { return a.get() < b.get(); };
        std::sort(held.begin(), held.end(), byAddress);
        std::sort(fresh.begin(), fresh.end(), byAddress);
        ASSERT_EQ(held, fresh) << "round " << round;
    }
}
