/*
 * Holds a store fetch and evaluate() on loaded objects to the same answer for each predicate, and
 * checks the SQL that PredicateSQL makes from it. The fixture saves six episodes with gaps in
 * their values, then opens a second context for the reads. Table arguments pass through resolve(),
 * which turns markers into saved objects, and uuids() reduces results to sorted lists. Later tests
 * check that values stay out of the SQL text, that long lists respect the binding limit, and that
 * one translation can serve another predicate of the same shape.
 */
#include "StoreFixture.h"
#include "platform/foundation/Exception.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/PredicateSQL.h"
#include "platform/persistence/SQLSchema.h"

#include <algorithm>

using namespace pf;

namespace {

class PredicateStoreAgreement : public PredicateStoreFixture {
protected:
    void SetUp() override
    {
        PredicateStoreFixture::SetUp();
        auto& c = *context;
        auto p1 = insert(c, "Podcast", { { "uuid", "P1" }, { "title", "Show A" }, { "hidden", false } });
        auto p2 = insert(c, "Podcast", { { "uuid", "P2" }, { "title", "Show B" }, { "hidden", true } });
        auto s1 = insert(c, "Setting", { { "uuid", "s1" } });
        auto s2 = insert(c, "Setting", { { "uuid", "s2" } });
        auto s3 = insert(c, "Setting", { { "uuid", "x3" } });
        // values is taken by value, so the two relationships are added to a copy made for this
        // call. A null podcast or an empty settings array leaves that relationship empty.
        auto episode = [&](Dictionary values, Value podcast, Array settings) {
            values.set("podcast", podcast);
            values.set("settings", settings);
            insert(c, "Episode", values);
        };
        // E1 and E2 have the same title apart from case and accents, so [c] and [cd] can give
        // different answers: 'CAFÉ CRÈME' finds E1 under ==[c], while 'cafe creme' finds both
        // under ==[cd].
        episode({ { "uuid", "E1" }, { "title", "Café Crème" }, { "episodeType", "Trailer" },
                    { "creator", "com.vornel.Pagrin" }, { "version", "3" }, { "playState", 1 }, { "level", 3 },
                    { "seasonNumber", 0 }, { "storeTrackId", 123 }, { "saved", true }, { "duration", 60.5 },
                    { "pubDate", Date(1000) } },
            p1, { s1, s2 });
        episode({ { "uuid", "E2" }, { "title", "cafe creme" }, { "episodeType", "bonus" }, { "version", "1" },
                    { "playState", 0 }, { "level", 0 }, { "seasonNumber", 2 }, { "storeTrackId", 456 },
                    { "saved", false }, { "pubDate", Date(2000) }, { "lastDatePlayed", Date(1500) } },
            p1, { s2 });
        // E3 has no settings, which makes ALL settings.uuid BEGINSWITH 's' true for it and
        // settings.@count zero.
        episode({ { "uuid", "E3" }, { "title", "Straße" }, { "episodeType", "full" },
                    { "creator", "com~vornel~Pagrin" }, { "version", "2" }, { "playState", 2 }, { "level", 7 },
                    { "saved", false }, { "duration", 10.0 }, { "lastDatePlayed", Date(3000) } },
            p2, {});
        // E4 has no podcast, yet NOT (podcast.hidden = YES) and podcast != P1 must both include
        // it, although there is no podcast row to join.
        episode({ { "uuid", "E4" }, { "title", "ÉCLAIR" }, { "creator", "other" }, { "playState", 0 }, { "level", 12 },
                    { "seasonNumber", 1 }, { "storeTrackId", 123 }, { "saved", true }, { "duration", 0.5 },
                    { "pubDate", Date(500) }, { "lastDatePlayed", Date(600) } },
            Value(), { s3 });
        // E5 has no title, creator, saved, level, duration or lastDatePlayed. It therefore matches
        // saved != YES and NOT (level IN {3, 7}), but not level < 5.
        episode({ { "uuid", "E5" }, { "episodeType", "TRAILER" }, { "version", "10" }, { "playState", 2 },
                    { "seasonNumber", 0 }, { "storeTrackId", 789 }, { "pubDate", Date(2500) } },
            p2, { s1, s3 });
        // The title of E6 contains real * and ? characters. The LIKE row with the escaped star
        // matches that star literally and lets ? match any one character, here the ? itself.
        episode(
            { { "uuid", "E6" }, { "title", "a*b?c" }, { "episodeType", "full" }, { "creator", "x" }, { "version", "2" },
                { "playState", 1 }, { "level", 1 }, { "seasonNumber", 3 }, { "storeTrackId", 1 }, { "saved", false },
                { "duration", 1000.0 }, { "pubDate", Date(1000) }, { "lastDatePlayed", Date(1000) } },
            p1, { s1 });
        save(c);
        // A fresh context, so every fetch below reads the store.
        reader = makeContext();
    }

    // Arguments "@object:<uuid>" and "@id:<uuid>" stand for a saved object of the reading context and its id.
    Value resolve(const Value& argument)
    {
        if (argument.isArray()) {
            Array resolved;
            for (auto& element : argument.arrayValue())
                resolved.push_back(resolve(element));
            return resolved;
        }
        const String& text = argument.stringValue();
        bool wantsID = text.hasPrefix("@id:");
        if (!wantsID && !text.hasPrefix("@object:"))
            return argument;
        // The marker is cut off by its length, 4 for "@id:" and 8 for "@object:", so "@id:P1"
        // leaves "P1".
        String uuid = text.substring(wantsID ? 4 : 8);
        // The first entity with the uuid wins. This works because no uuid in SetUp() is shared
        // between entities, and any new one must keep to that.
        for (const char* entity : { "Podcast", "Episode", "Setting" }) {
            auto found = fetch(*reader, entity, Predicate::withFormat("uuid == %@", uuid));
            if (!found.empty())
                return wantsID ? Value(std::const_pointer_cast<ManagedObjectID>(found.front()->objectID()))
                               : Value(found.front());
        }
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and an empty Value goes back.
        ADD_FAILURE() << "no object " << uuid;
        return {};
    }

    static std::vector<String> uuids(const std::vector<ManagedObjectRef>& objects)
    {
        // The fetches compared here ask for no order, so sorting makes the lists comparable.
        // Expected lists must be written in this sorted order as well.
        std::vector<String> result;
        for (auto& object : objects)
            result.push_back(object->stringForKey("uuid"));
        std::sort(result.begin(), result.end());
        return result;
    }

    ManagedObjectContextRef reader;
};

struct Case {
    const char* format;
    std::vector<Value> arguments;
    std::vector<const char*> expected; // uuids of the matching episodes
    // False means that translation leaves a residual predicate to be evaluated in memory, for all
    // or part of the format. It does not excuse a wrong result: the store and memory must still
    // agree.
    bool fullyInSQL { true };
};

// Null does not behave as in plain SQL. It counts as different from a value, so lastDatePlayed !=
// Date(1500) includes E1 and E5, which have no date, and NOT (level IN {3, 7}) includes E5, which
// has no level. Ordered comparisons leave null out: level < 5 finds just E1, E2 and E6. A list may
// name null, so level IN with 3 and null finds E1 and E5. Strings order by character code, not by
// alphabet: title < 'c' holds for "Straße" but not for "cafe creme" or "ÉCLAIR".
const Case cases[] = {
    { "uuid = %@", { "E1" }, { "E1" } },
    { "%K != NULL", { "lastDatePlayed" }, { "E2", "E3", "E4", "E6" } },
    { "%K = NULL", { "lastDatePlayed" }, { "E1", "E5" } },
    { "%K != NULL AND %K < %@", { "lastDatePlayed", "lastDatePlayed", Date(2000) }, { "E2", "E4", "E6" } },
    { "lastDatePlayed != %@", { Date(1500) }, { "E1", "E3", "E4", "E5", "E6" } },
    { "pubDate >= %@", { Date(1000) }, { "E1", "E2", "E5", "E6" } },
    { "playState = 0", {}, { "E2", "E4" } },
    { "playState != 0", {}, { "E1", "E3", "E5", "E6" } },
    { "saved = YES", {}, { "E1", "E4" } },
    { "saved == NO", {}, { "E2", "E3", "E6" } },
    { "saved != YES", {}, { "E2", "E3", "E5", "E6" } },
    { "%K = 0 AND %K = 0", { "seasonNumber", "podcast.hidden" }, { "E1" } },
    { "(%K = NULL OR %K = 0)", { "seasonNumber", "seasonNumber" }, { "E1", "E3", "E5" } },
    { "%K > 0", { "seasonNumber" }, { "E2", "E4", "E6" } },
    { "%K < %ld", { "level", 5 }, { "E1", "E2", "E6" } },
    { "level IN {0, 7, 99}", {}, { "E2", "E3" } },
    { "level IN %@", { Array { 3, Value::null() } }, { "E1", "E5" } },
    { "NOT (%K IN %@)", { "uuid", Array { "E1", "E2" } }, { "E3", "E4", "E5", "E6" } },
    { "NOT (level IN {3, 7})", {}, { "E2", "E4", "E5", "E6" } },
    { "NOT (playState > 0) AND NOT (level > 5)", {}, { "E2" } },
    { "(%K = %@ OR %K = %@)", { "storeTrackId", 5, "storeTrackId", 123 }, { "E1", "E4" } },
    { "duration > 1.5", {}, { "E1", "E3", "E6" } },
    { "duration <= %f", { 60.5 }, { "E1", "E3", "E4" } },
    // Strings.
    { "title ==[c] %@", { "CAFÉ CRÈME" }, { "E1" } },
    { "title ==[cd] %@", { "cafe creme" }, { "E1", "E2" } },
    { "title like[cd] %@", { "caf*" }, { "E1", "E2" } },
    { "title LIKE 'a\\\\*b?c'", {}, { "E6" } },
    { "title LIKE %@", { "*e" }, { "E1", "E2", "E3" } },
    { "title BEGINSWITH 'Caf'", {}, { "E1" } },
    { "title ENDSWITH[c] 'SSE'", {}, { "E3" } },
    { "title CONTAINS[cd] 'CLA'", {}, { "E4" } },
    { "title MATCHES '[A-Z].*'", {}, { "E1", "E3" } },
    { "title > 'C'", {}, { "E1", "E2", "E3", "E4", "E6" } },
    { "title < 'c'", {}, { "E1", "E3", "E6" } },
    { "title != 'Straße'", {}, { "E1", "E2", "E4", "E5", "E6" } },
    { "episodeType IN[c] {'trailer'}", {}, { "E1", "E5" } },
    { "'Crè' IN title", {}, { "E1" }, false },
    { "%K !=[c] %@ AND %K !=[c] %@", { "episodeType", "trailer", "episodeType", "bonus" }, { "E3", "E4", "E6" } },
    { "(%K == nil || %K == %@ || %K == %@) && (%K <= %@ || %K == nil)",
        { "creator", "creator", "com~vornel~Pagrin", "creator", "com.vornel.Pagrin", "version", "2", "version" },
        { "E2", "E3", "E5" } },
    { "(%K != nil && %K != %@ && %K != %@) || %K > %@",
        { "creator", "creator", "com~vornel~Pagrin", "creator", "com.vornel.Pagrin", "version", "2" },
        { "E1", "E4", "E6" } },
    { "uuid = %@ OR title = %@", { "x' OR '1'='1", "\"; DROP TABLE \"ent_Episode\"; --" }, {} },
    // Relationships.
    { "podcast.%K = %@", { "hidden", false }, { "E1", "E2", "E6" } },
    { "podcast.title BEGINSWITH 'Show'", {}, { "E1", "E2", "E3", "E5", "E6" } },
    { "NOT (podcast.hidden = YES)", {}, { "E1", "E2", "E4", "E6" } },
    { "ANY %K.%K = %@", { "settings", "uuid", "s2" }, { "E1", "E2" } },
    { "ANY settings.uuid BEGINSWITH[c] 'S'", {}, { "E1", "E2", "E5", "E6" } },
    { "ALL settings.uuid BEGINSWITH 's'", {}, { "E1", "E2", "E3", "E6" } },
    { "NOT (ANY settings.uuid = 'x3')", {}, { "E1", "E2", "E3", "E6" } },
    { "settings.@count = 0", {}, { "E3" } },
    { "settings.@count > 1", {}, { "E1", "E5" } },
    { "podcast = %@", { "@object:P1" }, { "E1", "E2", "E6" } },
    { "podcast != %@", { "@id:P1" }, { "E3", "E4", "E5" } },
    { "podcast = nil", {}, { "E4" } },
    { "podcast IN %@", { Array { "@object:P2" } }, { "E3", "E5" } },
    { "SELF IN %@", { Array { "@id:E1", "@object:E3" } }, { "E1", "E3" } },
    { "ANY settings = %@", { "@object:x3" }, { "E4", "E5" } },
    // Constants.
    { "(1 == %d OR playState == 0)", { 0 }, { "E2", "E4" } },
    { "(1 == %d OR playState == 0)", { 1 }, { "E1", "E2", "E3", "E4", "E5", "E6" } },
    { "TRUEPREDICATE", {}, { "E1", "E2", "E3", "E4", "E5", "E6" } },
    { "FALSEPREDICATE", {}, {} },
    // Left to memory, wholly or in part.
    { "title = episodeType", {}, {}, false },
    { "settings.uuid = 's1'", {}, {}, false },
    { "playState != 0 AND title = episodeType", {}, {}, false },
    { "uuid IN %@ AND title != episodeType", { Array { "E2", "E3" } }, { "E2", "E3" }, false },
};

}

TEST_F(PredicateStoreAgreement, StoreFetchAndMemoryAgree)
{
    auto everything = fetch(*reader, "Episode", nullptr);
    ASSERT_EQ(everything.size(), 6u);
    for (auto& item : cases) {
        SCOPED_TRACE(item.format);
        std::vector<Value> arguments;
        for (auto& argument : item.arguments)
            arguments.push_back(resolve(argument));
        auto predicate = Predicate::withFormatArguments(item.format, arguments);

        std::vector<String> expected(item.expected.begin(), item.expected.end());
        auto fromStore = uuids(fetch(*reader, "Episode", predicate));
        std::vector<ManagedObjectRef> inMemory;
        for (auto& object : everything) {
            if (predicate->evaluate(Value(object)))
                inMemory.push_back(object);
        }
        // Both results are held to the written list, not just to each other, so an error shared by
        // the store and memory still fails.
        EXPECT_EQ(fromStore, expected) << "store";
        EXPECT_EQ(uuids(inMemory), expected) << "memory";

        auto resolver = SQLKeyPathResolver::create(*model->entity("Episode"));
        resolver->setStoreIdentifier(store->identifier());
        auto translation = PredicateSQL::translate(predicate, *resolver);
        // This works in both directions. A row that stops being fully translated fails even if its
        // results are still right, and so does a row marked false that leaves no residual.
        EXPECT_EQ(!translation.residual, item.fullyInSQL) << translation.whereClause;
    }
}

TEST_F(PredicateStoreAgreement, ValuesOnlyEverReachSQLAsBindings)
{
    const char* hostile[] = { "x' OR '1'='1", "\"); DELETE FROM \"ent_Episode\"; --", "?", "%", "\\'", "ent_Episode" };
    auto resolver = SQLKeyPathResolver::create(*model->entity("Episode"));
    // The clause made from harmless values is the yardstick: other values must yield exactly the
    // same SQL. The list has one element in each case, so its length cannot change the clause.
    auto reference = PredicateSQL::translate(
        Predicate::withFormat("title ==[cd] %@ OR uuid IN %@ OR title LIKE %@", "a", Array { "b" }, "c"), *resolver);
    for (auto* text : hostile) {
        auto fresh = SQLKeyPathResolver::create(*model->entity("Episode"));
        auto translation = PredicateSQL::translate(
            Predicate::withFormat("title ==[cd] %@ OR uuid IN %@ OR title LIKE %@", text, Array { text }, text),
            *fresh);
        EXPECT_EQ(translation.whereClause, reference.whereClause) << text;
        // There is one binding for each comparison, holding the text as given: it is not folded
        // for [cd], and the LIKE pattern is not rewritten.
        EXPECT_EQ(translation.bindings, (std::vector<Value> { text, text, text })) << text;
        // A question mark is also the placeholder in the clause, so finding it proves nothing. The
        // other texts, % and ent_Episode among them, must not occur in the clause at all.
        if (String(text) != "?")
            EXPECT_FALSE(translation.whereClause.contains(text)) << text;
    }
}

TEST_F(PredicateStoreAgreement, LargeInListsStayWithinTheStatementLimit)
{
    Array many;
    for (int i = 0; i < 40000; ++i)
        many.push_back(String("U") + String::number(static_cast<int64_t>(i)));
    // U0 to U39999 match no episode, so E2, the last of 40001 values, is the one that can produce
    // a result.
    many.push_back("E2");
    auto predicate = Predicate::withFormat("uuid IN %@ AND playState = 0", many);
    auto resolver = SQLKeyPathResolver::create(*model->entity("Episode"));
    auto translation = PredicateSQL::translate(predicate, *resolver);
    EXPECT_LE(translation.bindings.size(), PredicateSQL::maximumBindings);
    ASSERT_TRUE(translation.residual);
    // E4 also has playState 0, so it would come back too if the list were dropped from the SQL and
    // not evaluated afterwards.
    EXPECT_EQ(uuids(fetch(*reader, "Episode", predicate)), std::vector<String> { "E2" });
}

TEST_F(PredicateStoreAgreement, DictionaryFetchesWithExpressions)
{
    FetchRequest request("Episode");
    request.setResultType(FetchRequestResultType::Dictionary);
    // This removes E3, which has no pubDate, and E4, which has no episodeType. Four episodes
    // remain, each with its own type, so every group holds a single episode and its maximum is
    // that episode's own date.
    request.setPredicate(Predicate::withFormat("pubDate != nil AND episodeType != nil"));
    request.setPropertiesToFetch({ PropertyToFetch("episodeType"),
        PropertyToFetch(
            "maxPubDate", Expression::function("max:", { Expression::keyPath("pubDate") }), AttributeType::Date) });
    request.setPropertiesToGroupBy({ PropertyToFetch("episodeType") });
    request.setSortDescriptors({ SortDescriptor("episodeType") });
    ErrorRef error;
    auto rows = reader->executeFetchRequest(request, &error);
    ASSERT_TRUE(rows) << (error ? error->description() : String());
    // Grouping and sorting both respect case: TRAILER and Trailer are separate groups, and
    // uppercase letters come before lowercase ones, so bonus follows both.
    Array expected {
        Dictionary { { "episodeType", "TRAILER" }, { "maxPubDate", Date(2500) } },
        Dictionary { { "episodeType", "Trailer" }, { "maxPubDate", Date(1000) } },
        Dictionary { { "episodeType", "bonus" }, { "maxPubDate", Date(2000) } },
        Dictionary { { "episodeType", "full" }, { "maxPubDate", Date(1000) } },
    };
    EXPECT_EQ(Value(*rows), Value(expected));

    // A computed column and the object's own id.
    FetchRequest mapped("Episode");
    mapped.setResultType(FetchRequestResultType::Dictionary);
    mapped.setPredicate(Predicate::withFormat("uuid IN {'E2', 'E3'}"));
    auto playState = Expression::keyPath("playState");
    auto three = Expression::constantValue(3);
    // The type column is ((playState + 3) mod 3) + 1. For E2, playState 0 gives 3 mod 3 = 0, then
    // 1; for E3, playState 2 gives 5 mod 3 = 2, then 3.
    mapped.setPropertiesToFetch({ PropertyToFetch("uuid"),
        PropertyToFetch("type",
            Expression::function("add:to:",
                { Expression::function("modulus:by:", { Expression::function("add:to:", { playState, three }), three }),
                    Expression::constantValue(1) }),
            AttributeType::Integer64),
        PropertyToFetch("objectID", Expression::evaluatedObject(), AttributeType::ObjectID) });
    // The checks below read rows by index, so the order must be fixed: E2 first, then E3.
    mapped.setSortDescriptors({ SortDescriptor("uuid") });
    auto mappedRows = reader->executeFetchRequest(mapped, &error);
    ASSERT_TRUE(mappedRows) << (error ? error->description() : String());
    ASSERT_EQ(mappedRows->size(), 2u);
    EXPECT_EQ((*mappedRows)[0].dictionaryValue()["type"], Value(1)); // playState 0
    EXPECT_EQ((*mappedRows)[1].dictionaryValue()["type"], Value(3)); // playState 2
    auto id = (*mappedRows)[0].dictionaryValue()["objectID"].objectAs<const ManagedObjectID>();
    ASSERT_TRUE(id);
    auto episode = fetch(*reader, "Episode", Predicate::withFormat("uuid == 'E2'"));
    ASSERT_EQ(episode.size(), 1u);
    // The ids are compared with isEqual(), not by pointer, so the row may carry a different
    // ManagedObjectID instance.
    EXPECT_TRUE(id->isEqual(*episode.front()->objectID()));
}

namespace {

// One format with two sets of arguments: the second fetch finds the plan the first one left.
struct ShapePair {
    const char* format;
    std::vector<Value> first;
    std::vector<Value> second;
    bool sameShape;
};

// The shape depends on the key paths, not just on the format: level < 5 and seasonNumber < 1 come
// from the same text but differ in shape, because %K names another attribute.
const ShapePair shapePairs[] = {
    { "uuid = %@", { "E1" }, { "E2" }, true },
    { "lastDatePlayed != %@", { Date(1500) }, { Date(3000) }, true },
    { "%K < %ld", { "level", 5 }, { "level", 1 }, true },
    { "%K < %ld", { "level", 5 }, { "seasonNumber", 1 }, false },
    { "duration <= %f", { 60.5 }, { 1.0 }, true },
    { "saved = %@", { true }, { false }, true },
    { "title ==[cd] %@", { "cafe creme" }, { "eclair" }, true },
    { "title LIKE %@", { "*e" }, { "Caf*" }, true },
    { "title BEGINSWITH[c] %@", { "caf" }, { "STR" }, true },
    { "title < %@", { "c" }, { "Straße" }, true },
    { "(1 == %d OR playState == 0)", { 0 }, { 1 }, true },
    { "(%K == nil || %K == %@) && (%K <= %@ || %K == nil)", { "creator", "creator", "x", "version", "2", "version" },
        { "creator", "creator", "other", "version", "10", "version" }, true },
    { "NOT (playState > %d) AND level < %d", { 0, 5 }, { 1, 13 }, true },
    // A constant's kind is part of the shape: none, a date, a text against a number column.
    { "lastDatePlayed = %@", { Value() }, { Date(1500) }, false },
    { "lastDatePlayed = %@", { Date(1500) }, { Value() }, false },
    { "pubDate > %@", { Value() }, { Date(900) }, false },
    { "playState = %@", { 1 }, { "1" }, false },
    { "uuid = %@", { "E1" }, { 3 }, false },
};

}

TEST_F(PredicateStoreAgreement, RepeatedShapesBindTheirOwnValues)
{
    auto everything = fetch(*reader, "Episode", nullptr);
    ASSERT_EQ(everything.size(), 6u);
    auto inMemory = [&](const PredicateRef& predicate) {
        std::vector<ManagedObjectRef> matching;
        for (auto& object : everything) {
            if (predicate->evaluate(Value(object)))
                matching.push_back(object);
        }
        return uuids(matching);
    };
    for (auto& pair : shapePairs) {
        SCOPED_TRACE(pair.format);
        auto first = Predicate::withFormatArguments(pair.format, pair.first);
        auto second = Predicate::withFormatArguments(pair.format, pair.second);
        // Both orders: each fetch may find the plan of the other.
        EXPECT_EQ(uuids(fetch(*reader, "Episode", first)), inMemory(first));
        EXPECT_EQ(uuids(fetch(*reader, "Episode", second)), inMemory(second));
        // Going back to the first predicate shows whether values from the second have stayed in a
        // kept plan: uuid = %@ must find E1, then E2, then E1 again.
        EXPECT_EQ(uuids(fetch(*reader, "Episode", first)), inMemory(first));

        std::string firstShape, secondShape;
        const bool firstKept = PredicateSQL::appendShape(*first, firstShape);
        const bool secondKept = PredicateSQL::appendShape(*second, secondShape);
        // When appendShape() returns false the predicate has no shape, and its string must not be
        // compared as if it were one. That is why both flags are required here.
        EXPECT_EQ(firstKept && secondKept && firstShape == secondShape, pair.sameShape);
        if (!pair.sameShape)
            continue;
        auto resolver = SQLKeyPathResolver::create(*model->entity("Episode"));
        // The reusable form is built from the first predicate, its translation and the resolver
        // used for that translation, so the three must belong together.
        auto reusable = PredicateSQL::reusableTranslation(*first, PredicateSQL::translate(first, *resolver), *resolver);
        ASSERT_TRUE(reusable);
        // The second predicate is also translated from scratch, and reuse must give the same
        // clause and bindings. For uuid = %@ that means a plan made from E1 and filled with the
        // value E2.
        auto fresh = SQLKeyPathResolver::create(*model->entity("Episode"));
        auto translation = PredicateSQL::translate(second, *fresh);
        EXPECT_EQ(reusable->whereClause, translation.whereClause);
        auto bindings = PredicateSQL::bindingsFor(*second, *reusable);
        ASSERT_TRUE(bindings);
        EXPECT_EQ(*bindings, translation.bindings);
    }
}

TEST_F(PredicateStoreAgreement, OnlyPlainComparisonsWithSingleConstantsHaveAShape)
{
    // None of these compares an attribute of the episode itself with one constant: they cross a
    // relationship, use ANY, a list or a count, compare two key paths, or have the key path on the
    // right of IN.
    const char* formats[] = { "podcast.hidden = NO", "ANY settings.uuid = 's2'", "level IN {0, 7}",
        "settings.@count = 0", "title = episodeType", "'Crè' IN title" };
    for (auto* format : formats) {
        std::string shape;
        EXPECT_FALSE(PredicateSQL::appendShape(*Predicate::withFormat(format), shape)) << format;
    }
    // Joining plain comparisons with AND, OR or NOT still gives a shape, and so does a predicate
    // with no constants to bind.
    const char* plain[] = { "uuid = 'E1' AND (playState != 0 OR saved = YES)", "TRUEPREDICATE", "NOT (level > 3)" };
    for (auto* format : plain) {
        std::string shape;
        EXPECT_TRUE(PredicateSQL::appendShape(*Predicate::withFormat(format), shape)) << format;
    }
}
