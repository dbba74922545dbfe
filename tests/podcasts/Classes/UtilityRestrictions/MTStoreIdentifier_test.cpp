/*
 * Pins the arithmetic that moves a store id between a plain form and one raised by a fixed offset,
 * and the predicates that look up podcasts and episodes by such ids. A table drives the single-id
 * functions and their Number variants side by side; later tests cover absent values, lists, the
 * value object and predicate matching. The tests share nothing but the offset constant, so their
 * order does not matter.
 */
#include "podcasts/Classes/Utility/MTStoreIdentifier.h"

#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Ids are written relative to this constant, so that a row shows at once which form its id is in.
constexpr int64_t offset = kMTVespelOrrinIdOffset;

} // namespace

TEST(MTStoreIdentifierTest, ConversionTable)
{
    // The rows are built from the constant itself, so a changed offset could pass them unnoticed;
    // this stops the build instead.
    static_assert(offset == 1000000000000);
    struct Case {
        int64_t id;
        int64_t orrin;
        int64_t vespel;
        bool empty;
    };
    // Ids above the offset are reduced and ids below it are raised, so offset + 42 gives 42 and 42
    // gives offset + 42. The offset itself stays as it is both ways. The largest int64_t is not
    // raised, which would overflow. Negative ids do not survive a round trip: -1 is raised to
    // offset - 1, which lies below the offset and is therefore not reduced again.
    const Case cases[] = {
        { 42, 42, offset + 42, false },
        { offset + 42, 42, offset + 42, false },
        { offset, offset, offset, true },
        { 0, 0, offset, true },
        { 1, 1, offset + 1, false },
        { -1, -1, offset - 1, false },
        { offset - 1, offset - 1, 2 * offset - 1, false },
        { offset + 1, 1, offset + 1, false },
        { std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - offset,
            std::numeric_limits<int64_t>::max(), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MTStoreIdentifier::vespelIdToOrrinId(c.id), c.orrin) << c.id;
        EXPECT_EQ(MTStoreIdentifier::orrinIdToVespelId(c.id), c.vespel) << c.id;
        EXPECT_EQ(MTStoreIdentifier::vespelIdNumberToOrrinIdNumber(c.id), c.orrin) << c.id;
        EXPECT_EQ(MTStoreIdentifier::orrinIdNumberToVespelIdNumber(c.id), c.vespel) << c.id;
        EXPECT_EQ(MTStoreIdentifier::isEmpty(c.id), c.empty) << c.id;
        EXPECT_EQ(MTStoreIdentifier::isNotEmpty(c.id), !c.empty) << c.id;
        EXPECT_EQ(MTStoreIdentifier::isEmptyNumber(c.id), c.empty) << c.id;
        // An empty id gives no number here, while the plain conversions above still return a value
        // for it.
        EXPECT_EQ(MTStoreIdentifier::storeIdToOrrinIdNumber(c.id), c.empty ? std::nullopt : std::optional(c.orrin))
            << c.id;
        EXPECT_EQ(MTStoreIdentifier::storeIdToVespelIdNumber(c.id), c.empty ? std::nullopt : std::optional(c.vespel))
            << c.id;
    }
}

TEST(MTStoreIdentifierTest, AbsentNumbersCountAsZero)
{
    // An absent number takes the path of 0: it is not above the offset and stays 0, and raising it
    // gives 0 + offset.
    EXPECT_EQ(MTStoreIdentifier::vespelIdNumberToOrrinIdNumber(std::nullopt), 0);
    EXPECT_EQ(MTStoreIdentifier::orrinIdNumberToVespelIdNumber(std::nullopt), offset);
    EXPECT_TRUE(MTStoreIdentifier::isEmptyNumber(std::nullopt));
    EXPECT_FALSE(MTStoreIdentifier::isNotEmptyNumber(std::nullopt));
}

TEST(MTStoreIdentifierTest, ListsConvertEachElementInOrder)
{
    // Holds a duplicate and both empty ids, to show that the list conversions drop and merge
    // nothing.
    const std::vector<int64_t> mixed { offset + 7, 7, 0, offset, offset + 7 };
    EXPECT_EQ(MTStoreIdentifier::vespelIdListToOrrinIdList(mixed), (std::vector<int64_t> { 7, 7, 0, offset, 7 }));
    EXPECT_EQ(MTStoreIdentifier::orrinIdListToVespelIdList(mixed),
        (std::vector<int64_t> { offset + 7, offset + 7, offset, offset, offset + 7 }));
    EXPECT_TRUE(MTStoreIdentifier::vespelIdListToOrrinIdList({}).empty());
}

TEST(MTStoreIdentifierTest, ValueObjectsPairAFeedWithAnId)
{
    // A local type with just these two methods is accepted, so the factory depends on the methods
    // and not on a base class.
    struct StoreItem {
        pf::String podcastFeedURLIdentifier() const { return "https://feeds.example/show.xml"; }
        int64_t itemIdentifier() const { return offset + 99; }
    };
    auto fromItem = MTStoreIdentifier::identifierWithStoreIdentifier(StoreItem());
    EXPECT_EQ(fromItem->feedUrl(), pf::String("https://feeds.example/show.xml"));
    EXPECT_EQ(fromItem->storeIdentifier(), offset + 99);

    auto feedOnly = MTStoreIdentifier::identifierWithFeedUrl("https://feeds.example/other.xml");
    EXPECT_EQ(feedOnly->storeIdentifier(), std::nullopt);
    feedOnly->setStoreIdentifier(5);
    feedOnly->setFeedUrl(pf::String());
    EXPECT_EQ(feedOnly->storeIdentifier(), 5);
    EXPECT_TRUE(feedOnly->feedUrl().isNull());
}

TEST(MTStoreIdentifierTest, PredicatesFindThePodcastOrEpisodeTheIdentifierNames)
{
    // The predicates read values by key, so a dictionary can stand for a stored object and no
    // database is needed.
    auto podcast = [](const char* feedUrl, int64_t storeCollectionId) {
        pf::Dictionary values;
        values.set(kPodcastFeedUrl, feedUrl);
        values.set(kPodcastStoreCollectionId, storeCollectionId);
        return pf::Value(values);
    };
    auto episode = [](int64_t storeTrackId) {
        pf::Dictionary values;
        values.set(kEpisodeStoreTrackId, storeTrackId);
        return pf::Value(values);
    };
    const char* feed = "https://example.com/feed.xml";

    // No store id: the feed URL alone; an episode is never matched.
    MTStoreIdentifier feedOnly(feed);
    auto byFeed = MTStoreIdentifier::podcastPredicateForIdentifer(feedOnly);
    EXPECT_TRUE(byFeed->evaluate(podcast(feed, 7)));
    EXPECT_FALSE(byFeed->evaluate(podcast("https://example.com/other.xml", 0)));
    // The episode has id 0 because that is what a missing id would match if it were treated as a
    // number.
    EXPECT_FALSE(MTStoreIdentifier::episodePredicateForIdentifier(feedOnly)->evaluate(episode(0)));

    // A store id in the offset form finds the podcast by its plain id, or by the feed URL.
    MTStoreIdentifier withId(feed, offset + 42);
    auto byEither = MTStoreIdentifier::podcastPredicateForIdentifer(withId);
    EXPECT_TRUE(byEither->evaluate(podcast("https://example.com/other.xml", 42)));
    EXPECT_TRUE(byEither->evaluate(podcast(feed, 0)));
    EXPECT_FALSE(byEither->evaluate(podcast("https://example.com/other.xml", 43)));
    auto episodeById = MTStoreIdentifier::episodePredicateForIdentifier(withId);
    EXPECT_TRUE(episodeById->evaluate(episode(42)));
    EXPECT_TRUE(episodeById->evaluate(episode(offset + 42)));
    EXPECT_FALSE(episodeById->evaluate(episode(43)));

    // The offset itself is an empty id for episodes, but still adds the store-id alternative for podcasts.
    MTStoreIdentifier offsetOnly("https://example.com/none.xml", offset);
    // The podcast's feed URL differs, so its match can come from the store id alone.
    EXPECT_FALSE(MTStoreIdentifier::episodePredicateForIdentifier(offsetOnly)->evaluate(episode(offset)));
    EXPECT_TRUE(MTStoreIdentifier::podcastPredicateForIdentifer(offsetOnly)->evaluate(podcast("x", offset)));
}
