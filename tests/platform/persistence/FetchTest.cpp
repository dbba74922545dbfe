/*
 * Checks what fetch requests return, from predicates, sorting and windows through result types and
 * grouping to unsaved changes laid over the stored rows. A small saved library of shows and
 * episodes is set up before each test, with values picked so that each order and condition gives a
 * recognisable answer. Most tests go through a context and compare titles, while one locks the
 * coordinator and asks the store directly, comparing a combined scan with separate fetches. Where
 * a result must come from the store, a new context is used, so objects registered earlier cannot
 * supply it.
 */
#include "PersistenceFixture.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sqlite3.h>

using namespace pf;
using persistence_test::StoreFixture;

namespace {

// Three shows with episodes: Alpha (2 episodes), Beta (1), Gamma (none, unsubscribed).
class PersistenceFetchTest : public StoreFixture {
protected:
    // The base set-up has to run first, as makeContext depends on it. The final save matters too:
    // later tests tell stored rows from pending changes, so nothing may be left pending here.
    void SetUp() override
    {
        StoreFixture::SetUp();
        context = makeContext();
        // The sort orders 3, 1 and 2 differ from both the title order and the insertion order, so
        // a fetch that ignores its sort descriptor gives a visibly wrong list.
        auto alpha = insertShow(*context, "a", "Alpha", 3);
        auto beta = insertShow(*context, "b", "Beta", 1);
        auto gamma = insertShow(*context, "c", "Gamma", 2);
        alpha->setBool("subscribed", true);
        beta->setBool("subscribed", true);
        // Plays is optional so that an episode can have no count at all: a2 has none while b1 has
        // 0, and the null tests depend on telling these apart.
        auto episode = [&](const char* title, const ManagedObjectRef& show, double date, std::optional<int64_t> plays) {
            auto object = context->insertNewObjectForEntityForName("Episode");
            object->setString("title", title);
            object->setObjectForKey(show, "show");
            object->setDate("pubDate", Date(date));
            object->setInteger("playCount", plays);
        };
        episode("a1", alpha, 10, 5);
        episode("a2", alpha, 30, std::nullopt);
        episode("b1", beta, 20, 0);
        saveOrFail(*context);
        (void)gamma;
    }

    // Sorting by title unless told otherwise gives the expected lists a fixed order, since a fetch
    // without descriptors promises none.
    std::vector<std::string> showTitles(
        PredicateRef predicate, std::vector<SortDescriptor> sort = { SortDescriptor("title") })
    {
        return titles(fetch(*context, "Show", std::move(predicate), std::move(sort)));
    }

    ManagedObjectContextRef context;
};

TEST_F(PersistenceFetchTest, PredicatesBuiltInCodeSelectTheRightObjects)
{
    using Op = PredicateOperatorType;
    struct Case {
        const char* what;
        const char* entity;
        PredicateRef predicate;
        std::vector<std::string> expected;
    };
    // Expected titles are in title order. The or / not case takes Alpha by uuid and Gamma because
    // it was never subscribed. The not null case keeps b1, whose count is 0 and not missing. The
    // date case matches 20 and 30, which are b1 and a2, listed as a2, b1.
    const Case cases[] = {
        { "equality", "Show", Predicate::comparison("uuid", Op::EqualTo, "b"), { "Beta" } },
        { "boolean", "Show", Predicate::comparison("subscribed", Op::EqualTo, true), { "Alpha", "Beta" } },
        { "greater", "Show", Predicate::comparison("sortOrder", Op::GreaterThan, 1), { "Alpha", "Gamma" } },
        { "in", "Show", Predicate::comparison("uuid", Op::In, Array { "a", "c", "zzz" }), { "Alpha", "Gamma" } },
        { "and", "Show",
            Predicate::andPredicate({ Predicate::comparison("subscribed", Op::EqualTo, true),
                Predicate::comparison("sortOrder", Op::LessThan, 2) }),
            { "Beta" } },
        { "or / not", "Show",
            Predicate::orPredicate({ Predicate::comparison("uuid", Op::EqualTo, "a"),
                Predicate::notPredicate(Predicate::comparison("subscribed", Op::EqualTo, true)) }),
            { "Alpha", "Gamma" } },
        { "null", "Episode", Predicate::comparison("playCount", Op::EqualTo, Value()), { "a2" } },
        { "not null", "Episode", Predicate::comparison("playCount", Op::NotEqualTo, Value()), { "a1", "b1" } },
        { "to-one key path", "Episode", Predicate::comparison("show.title", Op::EqualTo, "Alpha"), { "a1", "a2" } },
        { "date", "Episode", Predicate::comparison("pubDate", Op::GreaterThanOrEqualTo, Date(20)), { "a2", "b1" } },
        { "to-many ANY", "Show", Predicate::withFormat("ANY episodes.title == %@", "b1"), { "Beta" } },
        { "false", "Show", Predicate::falsePredicate(), {} },
        { "true", "Show", Predicate::truePredicate(), { "Alpha", "Beta", "Gamma" } },
    };
    for (auto& testCase : cases) {
        EXPECT_EQ(titles(fetch(*context, testCase.entity, testCase.predicate, { SortDescriptor("title") })),
            testCase.expected)
            << testCase.what;
    }
    // An object as the value of a to-one comparison.
    auto alpha = fetch(*context, "Show", Predicate::comparison("uuid", Op::EqualTo, "a")).front();
    // The object itself is the value to compare with, so the predicate matches by identity of the
    // related show and not by one of its attributes.
    EXPECT_EQ(titles(fetch(*context, "Episode", Predicate::comparison("show", Op::EqualTo, Value(alpha)),
                  { SortDescriptor("title") })),
        (std::vector<std::string> { "a1", "a2" }));
}

TEST_F(PersistenceFetchTest, SortLimitAndOffset)
{
    EXPECT_EQ(showTitles(nullptr, { SortDescriptor("sortOrder", false) }),
        (std::vector<std::string> { "Alpha", "Gamma", "Beta" }));
    // The first key goes through the relationship, descending, and puts Beta's b1 ahead; the
    // second orders Alpha's two episodes by date, 10 before 30.
    EXPECT_EQ(
        titles(fetch(*context, "Episode", nullptr, { SortDescriptor("show.title", false), SortDescriptor("pubDate") })),
        (std::vector<std::string> { "b1", "a1", "a2" }));
    // None sorts first, as NULL does in the store.
    EXPECT_EQ(titles(fetch(*context, "Episode", nullptr, { SortDescriptor("playCount") })),
        (std::vector<std::string> { "a2", "b1", "a1" }));

    FetchRequest request("Show");
    request.setSortDescriptors({ SortDescriptor("title") });
    request.setFetchLimit(2);
    EXPECT_EQ(titles(objects(context->executeFetchRequest(request))), (std::vector<std::string> { "Alpha", "Beta" }));
    // The offset is applied before the limit: skipping Alpha leaves Beta and Gamma, and both fit
    // the limit of 2.
    request.setFetchOffset(1);
    EXPECT_EQ(titles(objects(context->executeFetchRequest(request))), (std::vector<std::string> { "Beta", "Gamma" }));
    // An offset beyond the three shows gives an empty result, not a failure.
    request.setFetchOffset(5);
    EXPECT_TRUE(objects(context->executeFetchRequest(request)).empty());
    request.setFetchOffset(1);
    // Counting keeps to the same window as fetching: three shows less one skipped, at most two,
    // makes 2 and not 3.
    EXPECT_EQ(context->countForFetchRequest(request), 2u);
}

// A sorted fetch reads its rows in batches after sorting the keys: every object keeps its own values and its place,
// whether it was already registered in the context or not.
TEST_F(PersistenceFetchTest, SortedFetchOfManyRowsKeepsEachObjectsValuesInOrder)
{
    auto show = fetch(*context, "Show", Predicate::comparison("uuid", PredicateOperatorType::EqualTo, "b")).front();
    // 257 is prime, so multiplying by 101 and taking the remainder reaches each value from 0 to
    // 256 once. The dates therefore run from 100 to 356 without repeats, in the order 100, 201,
    // 302, 146 and so on.
    constexpr int count = 257;
    for (int i = 0; i < count; ++i) {
        auto object = context->insertNewObjectForEntityForName("Episode");
        int date = (i * 101) % count + 100; // a scrambled insertion order
        object->setString("title", "e" + std::to_string(date));
        object->setObjectForKey(show, "show");
        object->setDate("pubDate", Date(date));
    }
    saveOrFail(*context);

    // A context that has registered nothing yet is needed; the one that inserted the rows already
    // holds all of them.
    auto fresh = makeContext();
    // Some of the rows are registered before the sorted fetch, with their values.
    auto early = fetch(*fresh, "Episode", Predicate::comparison("pubDate", PredicateOperatorType::LessThan, Date(150)));
    ASSERT_EQ(early.size(), 50u + 3); // and the fixture's three
    FetchRequest request("Episode");
    // The fixture's dates 10, 20 and 30 fall below 100, so this condition leaves exactly the 257
    // new episodes.
    request.setPredicate(Predicate::comparison("pubDate", PredicateOperatorType::GreaterThanOrEqualTo, Date(100)));
    request.setSortDescriptors({ SortDescriptor("pubDate", false) });
    // In descending order the offset drops 356, 355 and 354, which leaves 254 rows. The 50
    // registered early, dates 100 to 149, come at the end, so both kinds of object occur in one
    // result.
    request.setFetchOffset(3);
    auto sorted = objects(fresh->executeFetchRequest(request));
    ASSERT_EQ(sorted.size(), size_t(count - 3));
    for (size_t i = 0; i < sorted.size(); ++i) {
        // The expected date falls by one per place: index 0 gives 257 + 99 - 3 = 353, and the last
        // index, 253, gives 100. Title and date are both derived from it, so values attached to
        // the wrong row would be noticed.
        int date = count + 99 - 3 - int(i);
        EXPECT_EQ(sorted[i]->stringForKey("title").utf8(), "e" + std::to_string(date)) << i;
        EXPECT_EQ(sorted[i]->dateForKey("pubDate"), std::optional<Date>(Date(date))) << i;
    }
}

// The first object of a sorted fetch is found by its key alone: it is the first of the whole sorted fetch, with its
// values, through joins in the predicate and the sort, after an offset, and nothing when nothing matches.
TEST_F(PersistenceFetchTest, SortedFetchOfOneObjectIsTheFirstOfTheWholeSort)
{
    using Op = PredicateOperatorType;
    struct Case {
        const char* what;
        PredicateRef predicate;
        std::vector<SortDescriptor> sort;
        uint64_t offset;
    };
    // With dates 10, 20 and 30 for a1, b1 and a2, the oldest after one is b1, and the joined sort
    // starts with b1 because Beta sorts last by title. Offset 3 points just past the three
    // episodes and must find nothing.
    const Case cases[] = {
        { "newest", nullptr, { SortDescriptor("pubDate", false) }, 0 },
        { "oldest after one", nullptr, { SortDescriptor("pubDate") }, 1 },
        { "none sorts first", nullptr, { SortDescriptor("playCount") }, 0 },
        { "joined sort", nullptr, { SortDescriptor("show.title", false), SortDescriptor("pubDate") }, 0 },
        { "joined predicate", Predicate::comparison("show.title", Op::EqualTo, "Alpha"),
            { SortDescriptor("pubDate", false) }, 0 },
        { "nothing matches", Predicate::comparison("title", Op::EqualTo, "zzz"), { SortDescriptor("pubDate") }, 0 },
        { "offset past the end", nullptr, { SortDescriptor("pubDate") }, 3 },
    };
    for (auto& testCase : cases) {
        auto fresh = makeContext();
        FetchRequest whole("Episode");
        whole.setPredicate(testCase.predicate);
        whole.setSortDescriptors(testCase.sort);
        // The unlimited fetch supplies the expected answer, so each case compares two ways of
        // fetching instead of a list written by hand.
        auto all = titles(objects(fresh->executeFetchRequest(whole)));
        std::vector<std::string> expected;
        if (testCase.offset < all.size())
            expected.push_back(all[testCase.offset]);

        // The limited fetch gets another context; in the first one the episodes are already
        // registered and could hide an object that came back without its values.
        auto other = makeContext();
        FetchRequest first("Episode");
        first.setPredicate(testCase.predicate);
        first.setSortDescriptors(testCase.sort);
        first.setFetchLimit(1);
        first.setFetchOffset(testCase.offset);
        auto found = objects(other->executeFetchRequest(first));
        EXPECT_EQ(titles(found), expected) << testCase.what;
        // Each fixture episode has a date, so a missing one would mean that the object was found
        // by its key but its values were not loaded.
        if (!found.empty())
            EXPECT_TRUE(found.front()->dateForKey("pubDate").has_value()) << testCase.what;
    }
}

TEST_F(PersistenceFetchTest, OneScanReadsStoredValuesAndDecidesConditionsAsTheirFetches)
{
    using Op = PredicateOperatorType;
    auto coordinator = context->persistentStoreCoordinator();
    // The store is used directly from here on, without a context in between, so the test itself
    // holds the coordinator's mutex until it ends.
    std::lock_guard guard(coordinator->mutex());
    auto store = coordinator->persistentStores().front();
    auto& entity = *coordinator->managedObjectModel()->entity("Episode");
    // Turns a predicate into a plan for episodes without running it; the same plan can then serve
    // as the rows to scan, as a condition to decide, or as a fetch of its own.
    auto planOf = [&](PredicateRef predicate) {
        FetchRequest request("Episode");
        request.setPredicate(std::move(predicate));
        return store->planFetch(request, entity);
    };
    // Comparisons with NULL, string functions and a negation, each decided per row as its own fetch decides it.
    const PredicateRef conditions[] = {
        Predicate::comparison("playCount", Op::GreaterThan, Value(int64_t(1))),
        Predicate::notPredicate(Predicate::comparison("playCount", Op::GreaterThan, Value(int64_t(1)))),
        Predicate::comparison("title", Op::BeginsWith, "a"),
        Predicate::comparison("pubDate", Op::LessThan, Value(Date(25))),
    };
    std::vector<PersistentStore::FetchPlan> plans;
    for (auto& condition : conditions)
        plans.push_back(planOf(condition));
    // No title is zzz and none is missing, so this plan covers all three episodes and leaves the
    // deciding to the conditions.
    auto all = planOf(Predicate::comparison("title", Op::NotEqualTo, "zzz"));
    std::vector<const AttributeDescription*> attributes { entity.attribute("title"), entity.attribute("playCount"),
        entity.attribute("pubDate") };
    ErrorRef error;
    // One pass returns each row's key, the raw values of the attributes in the order asked for,
    // and one bit for each condition plan.
    auto rows = store->scanRows(all, attributes, plans, &error);
    ASSERT_TRUE(rows) << (error ? error->description() : String());
    ASSERT_EQ(rows->size(), 3u);
    for (size_t i = 0; i < plans.size(); ++i) {
        // Running each condition as a fetch of its own gives the keys it selects. This is the
        // reference for the scan, and it matters most for a2, where the comparison and its
        // negation both meet a missing count.
        auto keys = store->fetchKeys(plans[i], 0, 0, nullptr);
        ASSERT_TRUE(keys);
        for (auto& row : *rows) {
            bool fetched = std::find(keys->begin(), keys->end(), row.primaryKey) != keys->end();
            // Bit i belongs to plans[i], so the order of the plans must not change between scan
            // and check. For a1, with count 5 and date 10, conditions 0, 2 and 3 hold, giving 1 +
            // 4 + 8 = 13; for b1, with count 0 and date 20, conditions 1 and 3 give 2 + 8 = 10.
            EXPECT_EQ(bool(row.conditions >> i & 1), fetched) << "condition " << i << ", row " << row.primaryKey;
        }
    }
    // The scan was given no sort, so rows are looked up by title rather than by position. The map
    // points into rows, which must stay unchanged while it is used.
    std::map<std::string, const PersistentStore::ScannedRow*> byTitle;
    for (auto& row : *rows) {
        ASSERT_EQ(row.values.size(), 3u);
        EXPECT_EQ(row.values[0].storageClass, SQLITE_TEXT);
        byTitle[row.values[0].bytes] = &row;
    }
    ASSERT_EQ(byTitle.size(), 3u);
    // Index 1 is playCount and index 2 is pubDate, following the attribute list. The raw storage
    // classes show that a missing count arrives as NULL rather than 0, and that a date is kept as
    // a floating-point number.
    EXPECT_EQ(byTitle["a1"]->values[1].storageClass, SQLITE_INTEGER);
    EXPECT_EQ(byTitle["a1"]->values[1].integer, 5);
    EXPECT_EQ(byTitle["a2"]->values[1].storageClass, SQLITE_NULL);
    EXPECT_EQ(byTitle["b1"]->values[2].storageClass, SQLITE_FLOAT);
    EXPECT_EQ(byTitle["b1"]->values[2].real, 20.0);

    // What one statement over the table cannot decide is not read at all, and is no failure.
    error = nullptr;
    // This predicate needs the show's table as well as the episode's, which rules it out both as
    // the rows to scan and as a condition. The third refusal comes from one condition more than
    // the maximum.
    auto joined = planOf(Predicate::comparison("show.title", Op::EqualTo, "Alpha"));
    EXPECT_FALSE(store->scanRows(joined, attributes, {}, &error));
    EXPECT_FALSE(store->scanRows(all, attributes, { joined }, &error));
    EXPECT_FALSE(store->scanRows(all, attributes,
        std::vector<PersistentStore::FetchPlan>(PersistentStore::maximumScanConditions + 1, plans[0]), &error));
    // The error stays unset after all three refusals, so a caller can tell "not possible in one
    // scan" from a real failure and run separate fetches instead.
    EXPECT_FALSE(error);
    // No conditions and no predicate: every row, keys only.
    auto plain = store->scanRows(planOf(nullptr), {}, {}, &error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 3u);
}

TEST_F(PersistenceFetchTest, ResultTypesObjectIdsDictionariesAndCounts)
{
    FetchRequest request("Show");
    request.setSortDescriptors({ SortDescriptor("title") });
    request.setResultType(FetchRequestResultType::ManagedObjectID);
    auto ids = context->executeFetchRequest(request);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 3u);
    // The id leads back to a registered object without another fetch, and its title shows that the
    // sort applies to ids as well.
    EXPECT_EQ(
        context->objectRegisteredForID((*ids)[0].objectAs<ManagedObjectID>())->stringForKey("title"), String("Alpha"));

    request.setResultType(FetchRequestResultType::Count);
    auto count = context->executeFetchRequest(request);
    ASSERT_TRUE(count);
    // A count comes back through the same array type as other results, as a single number in the
    // first place.
    EXPECT_EQ((*count)[0], Value(3));
    request.setPredicate(Predicate::comparison("subscribed", PredicateOperatorType::EqualTo, true));
    EXPECT_EQ(context->countForFetchRequest(request), 2u);

    FetchRequest dictionaries("Episode");
    dictionaries.setResultType(FetchRequestResultType::Dictionary);
    dictionaries.setPropertiesToFetch({ "title", "playCount", "show" });
    dictionaries.setSortDescriptors({ SortDescriptor("title") });
    auto rows = context->executeFetchRequest(dictionaries);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    // This refers into rows, so it must not be used after rows is assigned again further down.
    auto& first = (*rows)[0].dictionaryValue();
    EXPECT_EQ(first["title"], Value("a1"));
    EXPECT_EQ(first["playCount"], Value(5));
    // In a dictionary a to-one relationship appears as the id of the related object, not as the
    // object itself.
    auto showID = first["show"].objectAs<ManagedObjectID>();
    ASSERT_TRUE(showID);
    EXPECT_EQ(context->objectRegisteredForID(showID)->stringForKey("title"), String("Alpha"));
    EXPECT_FALSE((*rows)[1].dictionaryValue().contains("playCount")); // none is left out

    // Distinct values of one property, and the object id through an expression.
    dictionaries.setPropertiesToFetch({ "show" });
    // The three episodes belong to Alpha, Alpha and Beta, so dropping repeated values leaves two
    // rows.
    dictionaries.setReturnsDistinctResults(true);
    dictionaries.setSortDescriptors({});
    EXPECT_EQ(context->executeFetchRequest(dictionaries)->size(), 2u);
    dictionaries.setReturnsDistinctResults(false);
    dictionaries.setPropertiesToFetch(
        { "title", PropertyToFetch("objectID", Expression::evaluatedObject(), AttributeType::ObjectID) });
    dictionaries.setPredicate(Predicate::comparison("title", PredicateOperatorType::EqualTo, "b1"));
    rows = context->executeFetchRequest(dictionaries);
    ASSERT_EQ(rows->size(), 1u);
    // The same predicate fetches the episode as an object, which gives the id that the expression
    // column has to match.
    auto episode = fetch(*context, "Episode", dictionaries.predicate()).front();
    EXPECT_EQ((*rows)[0].dictionaryValue()["objectID"], Value(episode->objectID()));
}

TEST_F(PersistenceFetchTest, GroupedAggregatesInDictionaries)
{
    FetchRequest request("Episode");
    request.setResultType(FetchRequestResultType::Dictionary);
    // Grouping by show makes one row per show that has episodes. Alpha's dates 10 and 30 give 30
    // and Beta's single date gives 20; Gamma has no episodes and so no row.
    request.setPropertiesToGroupBy({ "show" });
    request.setPropertiesToFetch({ "show",
        PropertyToFetch(
            "latest", Expression::function("max:", { Expression::keyPath("pubDate") }), AttributeType::Date) });
    // The groups are sorted through the relationship, by the title of the show, which is not among
    // the fetched properties; this makes Alpha's row the first.
    request.setSortDescriptors({ SortDescriptor("show.title") });
    auto rows = context->executeFetchRequest(request);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].dictionaryValue()["latest"], Value(Date(30)));
    EXPECT_EQ((*rows)[1].dictionaryValue()["latest"], Value(Date(20)));
}

TEST_F(PersistenceFetchTest, PendingChangesAreIncludedUnlessTurnedOff)
{
    // From here until the end nothing is saved: Delta is new and subscribed, Beta loses its
    // subscription and Alpha is deleted, while the store still holds the original three shows.
    auto delta = insertShow(*context, "d", "Delta", 9);
    auto beta = fetch(*context, "Show", Predicate::comparison("uuid", PredicateOperatorType::EqualTo, "b")).front();
    beta->setBool("subscribed", false);
    auto alpha = fetch(*context, "Show", Predicate::comparison("uuid", PredicateOperatorType::EqualTo, "a")).front();
    context->deleteObject(alpha);
    delta->setBool("subscribed", true);

    auto subscribed = Predicate::comparison("subscribed", PredicateOperatorType::EqualTo, true);
    // The store alone would answer Alpha and Beta. The first is dropped as deleted, the second
    // because its pending value no longer matches, and Delta joins from memory.
    EXPECT_EQ(showTitles(subscribed), std::vector<std::string> { "Delta" });
    EXPECT_EQ(
        showTitles(nullptr, { SortDescriptor("sortOrder") }), (std::vector<std::string> { "Beta", "Gamma", "Delta" }));

    FetchRequest ids("Show");
    ids.setResultType(FetchRequestResultType::ManagedObjectID);
    ids.setPredicate(subscribed);
    auto found = context->executeFetchRequest(ids);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_TRUE((*found)[0].objectAs<ManagedObjectID>()->isTemporaryID()); // unsaved inserts have temporary ids
    EXPECT_EQ(context->countForFetchRequest(ids), 1u);

    FetchRequest storeOnly("Show");
    storeOnly.setPredicate(subscribed);
    // With pending changes left out, the count is that of the saved rows, where Alpha and Beta are
    // both still subscribed.
    storeOnly.setIncludesPendingChanges(false);
    storeOnly.setSortDescriptors({ SortDescriptor("title") });
    EXPECT_EQ(context->countForFetchRequest(storeOnly), 2u);

    FetchRequest limited("Show");
    limited.setSortDescriptors({ SortDescriptor("sortOrder", false) });
    // The limit has to apply after the pending changes are in. By stored rows alone the highest
    // sortOrder is Alpha's 3, but Alpha is deleted and the unsaved Delta, with 9, comes first.
    limited.setFetchLimit(1);
    EXPECT_EQ(titles(objects(context->executeFetchRequest(limited))), std::vector<std::string> { "Delta" });
}

// Unsaved updates of objects the store does not answer: an object enters through a change of a key the predicate
// reads, directly or through a relationship; a change of other keys leaves it where the store put it.
TEST_F(PersistenceFetchTest, PendingUpdatesEnterThroughTheKeysThePredicateReads)
{
    auto gamma = fetch(*context, "Show", Predicate::comparison("uuid", PredicateOperatorType::EqualTo, "c")).front();
    auto subscribed = Predicate::comparison("subscribed", PredicateOperatorType::EqualTo, true);
    // The predicate does not read the title, so this change must not bring Gamma in; its
    // subscription is still unset.
    gamma->setString("title", "Gamma Ray");
    EXPECT_EQ(showTitles(subscribed), (std::vector<std::string> { "Alpha", "Beta" }));
    // Now a key the predicate reads has changed, so Gamma enters although the store does not
    // return it, and it is listed under its unsaved title.
    gamma->setBool("subscribed", true);
    EXPECT_EQ(showTitles(subscribed), (std::vector<std::string> { "Alpha", "Beta", "Gamma Ray" }));

    // b1 moves to gamma: the episode's own relationship changed, and the key path through it now matches.
    auto b1 = fetch(*context, "Episode", Predicate::comparison("title", PredicateOperatorType::EqualTo, "b1")).front();
    // The stored row still points to Beta, so the match on the show's uuid can only come from the
    // pending relationship.
    b1->setObjectForKey(gamma, "show");
    auto onGamma = Predicate::comparison("show.uuid", PredicateOperatorType::EqualTo, "c");
    EXPECT_EQ(titles(fetch(*context, "Episode", onGamma)), std::vector<std::string> { "b1" });
}

// Fetches made one after another while the pending updates change between them: an object changed on several keys
// the predicate reads enters once; one whose changes are discarded leaves, and enters again, once, when it is
// changed anew.
TEST_F(PersistenceFetchTest, PendingUpdatesFoundAgainAfterOthersAreDiscarded)
{
    // Looks a show up by uuid, which these tests leave unchanged, so the lookup works whatever
    // else is pending.
    auto show = [&](const char* uuid) {
        return fetch(*context, "Show", Predicate::comparison("uuid", PredicateOperatorType::EqualTo, uuid)).front();
    };
    auto beta = show("b");
    auto gamma = show("c");
    beta->setInteger("sortOrder", 7);
    // Gamma is changed on both keys the coming predicate reads, so it could be found twice, once
    // for each key.
    gamma->setBool("subscribed", true);
    gamma->setInteger("sortOrder", 8);
    auto subscribedOrLate
        = Predicate::orPredicate({ Predicate::comparison("subscribed", PredicateOperatorType::EqualTo, true),
            Predicate::comparison("sortOrder", PredicateOperatorType::GreaterThan, 5) });
    EXPECT_EQ(showTitles(subscribedOrLate), (std::vector<std::string> { "Alpha", "Beta", "Gamma" }));
    // The same fetch without a sort must also give three objects, so a repeated Gamma would be
    // noticed there too.
    EXPECT_EQ(titles(fetch(*context, "Show", subscribedOrLate, {})).size(), 3u);

    // Refreshing without keeping changes throws away Beta's 7 and returns it to the stored 1, so
    // it must no longer be found among the pending updates; Gamma's 8 still matches.
    context->refreshObject(beta, false);
    auto late = Predicate::comparison("sortOrder", PredicateOperatorType::GreaterThan, 5);
    EXPECT_EQ(showTitles(late), std::vector<std::string> { "Gamma" });
    // Gamma stays a pending update, but 0 is not above 5, so being changed is not enough to be
    // included.
    gamma->setInteger("sortOrder", 0);
    EXPECT_TRUE(showTitles(late).empty());
    // A new change on the discarded object must be picked up again: 6 is above 5, and Beta appears
    // once.
    beta->setInteger("sortOrder", 6);
    EXPECT_EQ(showTitles(late), std::vector<std::string> { "Beta" });
}

TEST_F(PersistenceFetchTest, UnknownEntityIsAnError)
{
    FetchRequest request("Nothing");
    ErrorRef error;
    // A fetch reports the failure through an empty optional and the error, whereas the count below
    // has only its return value and uses NotFound, which must not be taken for a number of
    // objects.
    EXPECT_FALSE(context->executeFetchRequest(request, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), InvalidFetchRequestError);
    EXPECT_EQ(context->countForFetchRequest(request), ManagedObjectContext::NotFound);
}

TEST_F(PersistenceFetchTest, HostileValuesAreBoundNotSpliced)
{
    // The first two would change the statement if they were pasted into its text. The last two are
    // wildcards in an SQL LIKE pattern: taken as such, a prefix of % would match all three shows
    // instead of none.
    const char* hostile[] = { "x' OR '1'='1", "\"; DROP TABLE \"ent_Show\"; --", "%", "_" };
    for (const char* text : hostile) {
        EXPECT_TRUE(showTitles(Predicate::comparison("title", PredicateOperatorType::EqualTo, text)).empty()) << text;
        EXPECT_TRUE(showTitles(Predicate::withFormat("title BEGINSWITH %@", text)).empty()) << text;
    }
    // All three shows can still be fetched afterwards, so none of the texts ran as a statement
    // against the table.
    EXPECT_EQ(showTitles(nullptr).size(), 3u);
}

} // namespace
