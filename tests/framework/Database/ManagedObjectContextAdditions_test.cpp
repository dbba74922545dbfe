/*
 * Exercises the helpers layered on a managed object context: merging predicates, counting,
 * fetching properties, ids or objects, creating by class name, deleting in batches, and refetching
 * updated objects. Tests share a fixture whose context writes down the requests it runs, so a test
 * can check both the answer and the request that produced it. Most tests insert numbered shows,
 * call one helper and then look at the newest recorded request. The record is cleared after the
 * inserts are saved, so indexes into it count from the operation under test.
 */
#include "framework/Database/ExpressionDescription+GVAdditions.h"
#include "framework/Database/ManagedObject+GVAdditions.h"
#include "framework/Database/ManagedObjectContext+BatchDelete.h"
#include "framework/Database/ManagedObjectContext+GVAdditions.h"
#include "framework/Database/ManagedObjectContext+GVWorkaround.h"
#include "platform/notifications/NotificationCenter.h"
#include "tests/platform/persistence/PersistenceFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ManagedObjectContext_GVAdditions;

// Records every fetch request it runs, so tests can see which fetches an operation made.
class RecordingContext : public pf::ManagedObjectContext {
public:
    RecordingContext()
        : pf::ManagedObjectContext(pf::ConcurrencyType::MainQueue)
    {
    }
    // The request is copied before it runs, so the record keeps its settings even if the caller
    // changes the request afterwards. A fetch that answers nothing is stored as SIZE_MAX, which
    // keeps a failure apart from a successful fetch of 0 objects. Entry i of answerSizes belongs
    // to entry i of requests.
    std::optional<pf::Array> executeFetchRequest(
        const pf::FetchRequest& request, pf::ErrorRef* error = nullptr) override
    {
        requests.push_back(std::make_shared<pf::FetchRequest>(request));
        auto answer = pf::ManagedObjectContext::executeFetchRequest(request, error);
        answerSizes.push_back(answer ? answer->size() : SIZE_MAX);
        return answer;
    }
    std::vector<std::shared_ptr<pf::FetchRequest>> requests;
    std::vector<size_t> answerSizes;
};

class ContextAdditionsTest : public persistence_test::StoreFixture {
protected:
    // The base fixture is set up first, because makeCoordinator comes from it. The context is new
    // for each test, so no recorded request carries over.
    void SetUp() override
    {
        StoreFixture::SetUp();
        context = std::make_shared<RecordingContext>();
        context->setPersistentStoreCoordinator(makeCoordinator());
    }

    // Numbers start at 1 and go into all three values: the third show has uuid "u3", title "Show
    // 3" and sortOrder 3. Expected counts in the tests follow from this, for example sortOrder > 4
    // among 7 shows matches 5, 6 and 7.
    void insertShows(int count)
    {
        for (int i = 1; i <= count; ++i) {
            auto uuid = "u" + std::to_string(i);
            auto title = "Show " + std::to_string(i);
            insertShow(*context, uuid.c_str(), title.c_str(), i);
        }
        saveOrFail(*context);
        // Both vectors are emptied together, otherwise their indexes would no longer match.
        context->requests.clear();
        context->answerSizes.clear();
    }

    // Saves of the context while the block runs.
    int savesDuring(const std::function<void()>& block)
    {
        // The observer writes to this local through a reference, so it has to be removed before
        // the method returns. It is registered for this context, so saves posted by another
        // context are not counted.
        int saves = 0;
        auto token = pf::NotificationCenter::defaultCenter()->addObserver(
            pf::ManagedObjectContextDidSaveNotification, context, nullptr, [&](const pf::Notification&) { ++saves; });
        block();
        pf::NotificationCenter::defaultCenter()->removeObserver(token);
        return saves;
    }

    std::shared_ptr<RecordingContext> context;
};

TEST_F(ContextAdditionsTest, MergePredicateAnswersTheOtherSideItselfWhenOneIsMissing)
{
    auto a = pf::Predicate::withFormat("sortOrder > 1");
    auto b = pf::Predicate::withFormat("sortOrder < 5");
    EXPECT_EQ(mergePredicate(nullptr, nullptr), nullptr);
    EXPECT_EQ(mergePredicate(a, nullptr), a);
    EXPECT_EQ(mergePredicate(nullptr, b), b);
    auto both = mergePredicate(a, b);
    ASSERT_EQ(both->kind(), pf::Predicate::Kind::Compound);
    EXPECT_EQ(both->compoundPredicateType(), pf::CompoundPredicateType::And);
    ASSERT_EQ(both->subpredicates().size(), 2u);
    // The subpredicates keep the argument order and are the very objects passed in.
    EXPECT_EQ(both->subpredicates()[0], a);
    EXPECT_EQ(both->subpredicates()[1], b);
}

TEST_F(ContextAdditionsTest, CountsMatchingObjects)
{
    insertShows(7);
    EXPECT_EQ(countEntity(*context, "Show", nullptr), 7u);
    EXPECT_EQ(countEntity(*context, "Show", pf::Predicate::withFormat("sortOrder > %d", 4)), 3u);
}

TEST_F(ContextAdditionsTest, PropertyFetchAnswersIdsForTheObjectIDNameAloneAndDictionariesOtherwise)
{
    insertShows(3);
    // With "objectID" as the one name, the helper asks for plain ids, so the rows are
    // ManagedObjectID objects and not dictionaries with one key.
    auto ids = copyEntityPropertiesArray(*context, { "objectID" }, "Show", nullptr, "sortOrder", true);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 3u);
    EXPECT_EQ(context->requests.back()->resultType(), pf::FetchRequestResultType::ManagedObjectID);
    for (auto& id : *ids)
        EXPECT_TRUE(id.objectAs<pf::ManagedObjectID>());

    // "objectID" beside another name is a property list like any other; the id comes from the expression.
    pf::FetchRequest request("Show");
    request.setResultType(pf::FetchRequestResultType::Dictionary);
    request.setPropertiesToFetch({ ExpressionDescription_GVAdditions::GVGrafelObjectIDExpression(), "title" });
    request.setSortDescriptors({ pf::SortDescriptor("sortOrder") });
    auto rows = context->executeFetchRequest(request);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    auto first = (*rows)[0].dictionaryValue();
    EXPECT_EQ(first["title"].stringValue(), "Show 1");
    EXPECT_TRUE(first["objectID"].objectAs<pf::ManagedObjectID>());

    // The last argument asks for descending order, so the row with sortOrder 3 comes first.
    auto titles = copyEntityPropertiesArray(*context, { "objectID", "title" }, "Show", nullptr, "sortOrder", false);
    ASSERT_TRUE(titles);
    EXPECT_EQ(context->requests.back()->resultType(), pf::FetchRequestResultType::Dictionary);
    ASSERT_EQ(titles->size(), 3u);
    EXPECT_EQ((*titles)[0].dictionaryValue()["title"].stringValue(), "Show 3");
}

TEST_F(ContextAdditionsTest, DistinctPropertyFetchAndLastSingleValue)
{
    // Titles are "Repeated" for 0, 1 and 2 and "Alone" for 3. A distinct fetch of the title
    // therefore gives 2 rows, a plain one 4.
    for (int i = 0; i < 4; ++i)
        insertShow(*context, "same", i < 3 ? "Repeated" : "Alone", i);
    saveOrFail(*context);
    auto distinct = copyEntityPropertiesArray(*context, { "title" }, "Show", nullptr, "title", true, true);
    ASSERT_TRUE(distinct);
    EXPECT_EQ(distinct->size(), 2u);
    auto all = copyEntityPropertiesArray(*context, { "title" }, "Show", nullptr, "title", true, false);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 4u);

    // Three matches: the third (last) comes back.
    auto last = copyEntityProperty(*context, "title", "Show", pf::Predicate::withFormat("title == 'Repeated'"));
    EXPECT_EQ(last.dictionaryValue()["title"].stringValue(), "Repeated");
    // Ascending by title puts "Alone" first, which leaves a "Repeated" row at the back.
    EXPECT_EQ(all->back().dictionaryValue()["title"].stringValue(), "Repeated");
    EXPECT_TRUE(copyEntityProperty(*context, "title", "Show", pf::Predicate::withFormat("title == 'none'")).isNone());
}

TEST_F(ContextAdditionsTest, ObjectFetchLimitsBatchesAndFaults)
{
    insertShows(12);
    // Reset lets go of the shows that were just inserted. Without it, objects already loaded in
    // the context could hide whether the fetch itself filled them.
    context->reset();
    struct Case {
        int32_t limit;
        size_t expectedCount;
        uint64_t expectedBatch;
        bool expectFaults;
    };
    // A limit below 1 means no limit: -3 becomes a fetchLimit of 0, all 12 shows come back, in
    // batches of 100 and as faults. A positive limit turns batching off. Limits 5 and 10 return
    // filled objects, while 11 returns faults again, so the cases pin the change between 10 and
    // 11.
    for (const Case& c : { Case { 0, 12, 100, true }, Case { -3, 12, 100, true }, Case { 5, 5, 0, false },
             Case { 10, 10, 0, false }, Case { 11, 11, 0, true } }) {
        context->reset();
        auto objects = entity(*context, "Show", nullptr, "sortOrder", true, c.limit);
        ASSERT_TRUE(objects) << "limit " << c.limit;
        EXPECT_EQ(objects->size(), c.expectedCount) << "limit " << c.limit;
        auto& request = *context->requests.back();
        EXPECT_EQ(request.fetchBatchSize(), c.expectedBatch) << "limit " << c.limit;
        EXPECT_EQ(request.returnsObjectsAsFaults(), c.expectFaults) << "limit " << c.limit;
        EXPECT_EQ(request.fetchLimit(), c.limit < 1 ? 0u : uint64_t(c.limit)) << "limit " << c.limit;
        if (!c.expectFaults) {
            for (auto& object : *objects)
                EXPECT_FALSE(object->isFault()) << "limit " << c.limit;
        }
        EXPECT_EQ((*objects)[0]->stringForKey("title"), "Show 1");
    }
}

TEST_F(ContextAdditionsTest, PrefetchIsPassedOnlyWhenListed)
{
    insertShows(2);
    // Writing out the vector type picks the overload that takes sort descriptors, not the one that
    // takes a key name and a direction.
    entity(*context, "Show", nullptr, std::vector<pf::SortDescriptor> {}, 0, { "episodes" });
    EXPECT_EQ(context->requests.back()->relationshipKeyPathsForPrefetching(), std::vector<pf::String> { "episodes" });
    entity(*context, "Show", nullptr);
    EXPECT_TRUE(context->requests.back()->relationshipKeyPathsForPrefetching().empty());
}

TEST_F(ContextAdditionsTest, IdsWithoutValuesAndUnbatchedObjects)
{
    insertShows(4);
    auto ids = objectIDsWithPredicate(*context, pf::Predicate::withFormat("sortOrder <= 2"), "Show");
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_FALSE(context->requests.back()->includesPropertyValues());
    // The context is emptied so that the objects below are filled by the unbatched fetch and not
    // left over from the insert.
    context->reset();
    auto objects = unbatchedObjectsWithPredicate(*context, nullptr, "Show");
    EXPECT_EQ(objects.size(), 4u);
    EXPECT_EQ(context->requests.back()->fetchBatchSize(), 0u);
    for (auto& object : objects)
        EXPECT_FALSE(object->isFault());
}

TEST_F(ContextAdditionsTest, ClassOperationsUseTheEntityOfTheClassName)
{
    auto show = ManagedObject_GVAdditions::newObjectFromMOC("Show", *context);
    ASSERT_TRUE(show);
    EXPECT_EQ(show->entity().name(), "Show");
    EXPECT_TRUE(show->isInserted());
    // Both shows get the same uuid on purpose, so the query matches two objects. The single-object
    // fetch then has to give the last of them, and null when nothing matches.
    show->setString("uuid", "a");
    auto other = newByClass(*context, "Show");
    other->setString("uuid", "a");
    saveOrFail(*context);
    EXPECT_EQ(ManagedObject_GVAdditions::fetchObjectsFromMOC("Show", *context, "uuid == %@", { "a" }).size(), 2u);
    EXPECT_EQ(ManagedObject_GVAdditions::fetchObjectFromMOC("Show", *context, "uuid == %@", { "a" }),
        ManagedObject_GVAdditions::fetchObjectsFromMOC("Show", *context, "uuid == %@", { "a" }).back());
    EXPECT_EQ(ManagedObject_GVAdditions::fetchObjectFromMOC("Show", *context, "uuid == %@", { "b" }), nullptr);
}

TEST_F(ContextAdditionsTest, BatchDeleteSavesEveryHundredAndOnceForTheRest)
{
    struct Case {
        int objects;
        int saves;
    };
    // 250 objects are saved after 100, after 200 and once more for the remaining 50. 200 is an
    // exact multiple, so no further save follows the second, and 0 objects cause no save at all.
    for (const Case& c : { Case { 250, 3 }, Case { 200, 2 }, Case { 1, 1 }, Case { 0, 0 } }) {
        // Each round deletes everything it inserted, so the next starts from an empty store and
        // its counts stay exact. The save made here happens outside the counted block.
        insertShows(c.objects);
        int saves = savesDuring(
            [&] { ManagedObjectContext_BatchDelete::batchDeleteEntity(*context, "Show", nullptr, { "episodes" }); });
        EXPECT_EQ(saves, c.saves) << c.objects << " objects";
        EXPECT_EQ(countEntity(*context, "Show", nullptr), 0u) << c.objects << " objects";
    }
}

TEST_F(ContextAdditionsTest, BatchDeleteLeavesObjectsThatDoNotMatch)
{
    insertShows(150);
    // Of 150 shows, 21 to 150 match, which is 130 objects: one save after 100 and one for the
    // other 30. Shows 1 to 20 remain.
    int saves = savesDuring([&] {
        ManagedObjectContext_BatchDelete::batchDeleteEntity(
            *context, "Show", pf::Predicate::withFormat("sortOrder > 20"), {});
    });
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(countEntity(*context, "Show", nullptr), 20u);
}

TEST_F(ContextAdditionsTest, WorkaroundRefetchesPermanentObjectsPerEntityUnfaulted)
{
    insertShows(3);
    auto shows = fetch(*context, "Show", nullptr, { pf::SortDescriptor("sortOrder") });
    ASSERT_EQ(shows.size(), 3u);

    shows[1]->setInteger("sortOrder", 99); // an unsaved change of this context stays
    // This episode is never saved, so it still has a temporary id that no stored row can match.
    auto fresh = context->insertNewObjectForEntityForName("Episode");
    // The fetch that loaded the shows was recorded too. Clearing it makes index 0 the first
    // request of the workaround.
    context->requests.clear();
    context->answerSizes.clear();
    ManagedObjectContext_GVWorkaround::workaround11293869ForUpdatedSet(*context, { shows[0], shows[1], fresh });
    ASSERT_EQ(context->requests.size(), 2u);
    EXPECT_EQ(context->requests[0]->entityName(), "Show");
    EXPECT_FALSE(context->requests[0]->returnsObjectsAsFaults());
    // Two of the three shows were passed in, and the fetch is limited to those; the third is not
    // refetched.
    EXPECT_EQ(context->answerSizes[0], 2u);
    // The temporary episode leaves its entity a fetch that finds nothing.
    EXPECT_EQ(context->requests[1]->entityName(), "Episode");
    EXPECT_EQ(context->answerSizes[1], 0u);
    // The refetch must not overwrite pending edits: the store still holds 2 for this show, the
    // context keeps 99.
    EXPECT_EQ(shows[1]->integerForKey("sortOrder"), 99);
}

} // namespace
