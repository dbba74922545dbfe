/*
 * Exercises the fetch, look-up, count and save helpers that work on a library context, against a
 * store of two podcasts and four episodes. SetUp builds the store first and then takes MTDB's
 * import context; inContext enters that context's queue and waits, so the checks in its body run
 * where the context may be used. Several tests turn on the uuid cache kept per context, which maps
 * a uuid to an object id and may hold entries that no longer match the store. The expected orders
 * and numbers follow from populate.
 */
#include "platform/foundation/Exception.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTLibraryAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>

using namespace ManagedObjectContext_MTAdditions;

namespace {

pf::Date day(int index)
{
    // Seconds from the reference date, so day(2) is 172800 seconds and later indexes sort after
    // earlier ones.
    return pf::Date(86400.0 * index);
}

// Three episodes of one show, published on days 2, 1 and 3 (in insertion order), and two shows.
void populate(pf::ManagedObjectContext& context)
{
    auto show = testsupport::insertPodcast(context, "P1", "Show");
    show->setBool(kPodcastSubscribed, true);
    // Sort orders 3 here and 7 on P2 make the next one 8, which tells "highest plus one" apart
    // from a count of the two podcasts.
    show->setInteger(kPodcastSortOrder, 3);
    auto other = testsupport::insertPodcast(context, "P2", "Other");
    other->setBool(kPodcastSubscribed, true);
    other->setInteger(kPodcastSortOrder, 7);
    // Hiding P2 takes it out of countOfPodcasts but not out of the sort order, where its 7 is
    // still the highest.
    other->setBool(kPodcastHidden, true);
    const std::pair<const char*, int> episodes[] = { { "E2", 2 }, { "E1", 1 }, { "E3", 3 } };
    for (auto& [uuid, published] : episodes) {
        auto episode = testsupport::insertEpisode(context, show, uuid, pf::String("Episode ") + uuid);
        episode->setDate(kEpisodePubDate, day(published));
    }
    // A fourth episode, oldest by date but inserted last, with a null title; it shows whether a
    // missing title keeps its place in a result list.
    testsupport::insertEpisode(context, show, "E0", pf::String())->setDate(kEpisodePubDate, day(0));
}

class ContextAdditionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LibraryFixture { .populate = populate }.build();
        m_context = MTDB::sharedInstance()->importContext();
        ASSERT_TRUE(m_context);
    }

    void inContext(const std::function<void(pf::ManagedObjectContext&)>& body)
    {
        m_context->performBlockAndWait([&] { body(*m_context); });
    }

    testsupport::TemporaryContainer m_container;
    MTManagedObjectContextRef m_context;
};

TEST_F(ContextAdditionsTest, FetchesWithoutFaultsFillTheUuidCache)
{
    inContext([](auto& context) {
        auto cache = uuidCache(context);
        EXPECT_EQ(uuidCache(context), cache) << "one cache per context";
        // The trailing true asks for faults, and such a fetch leaves the cache empty; the same
        // fetch without it adds one entry for each of the four episodes.
        EXPECT_EQ(objectsInEntity(context, kMTEpisodeEntityName, nullptr, {}, true).size(), 4u);
        EXPECT_EQ(cache->count(), 0u);
        EXPECT_EQ(objectsInEntity(context, kMTEpisodeEntityName, nullptr, {}).size(), 4u);
        EXPECT_EQ(cache->count(), 4u);
        EXPECT_EQ(
            objectsInEntity(context, kMTEpisodeEntityName, nullptr, { { kEpisodePubDate, true } }, false, 2).size(),
            2u);
    });
}

TEST_F(ContextAdditionsTest, UuidLookUps)
{
    inContext([](auto& context) {
        EXPECT_FALSE(objectIdForUuid(context, pf::String(), kMTPodcastEntityName));
        EXPECT_FALSE(objectIdForUuid(context, "missing", kMTPodcastEntityName));
        // Looking up the id of a saved podcast also stores it in the cache, where it is then found
        // under the uuid.
        auto podcastID = ManagedObjectContext_MTPodcast::podcastIdWithUuid(context, "P1");
        ASSERT_TRUE(podcastID);
        EXPECT_EQ(uuidCache(context)->objectForKey("P1"), podcastID);
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context, "P1");
        ASSERT_TRUE(podcast);
        EXPECT_EQ(podcast->objectID(), podcastID);
        EXPECT_EQ(
            ManagedObjectContext_MTEpisode::episodeForUuid(context, "E1")->stringForKey(kEpisodeTitle), "Episode E1");

        // An unsaved object's temporary id is answered but not cached.
        testsupport::insertPodcast(context, "P9", "Unsaved");
        auto temporary = objectIdForUuid(context, "P9", kMTPodcastEntityName);
        ASSERT_TRUE(temporary);
        EXPECT_TRUE(temporary->isTemporaryID());
        EXPECT_FALSE(uuidCache(context)->objectForKey("P9"));
    });
}

TEST_F(ContextAdditionsTest, AStaleCachedIdFallsBackToTheStore)
{
    inContext([](auto& context) {
        auto first = objectForUuid(context, "P1", kMTPodcastEntityName);
        auto staleID = first->objectID();
        context.deleteObject(first);
        ASSERT_TRUE(saveInCurrentBlock(context));
        testsupport::insertPodcast(context, "P1", "Reborn");
        ASSERT_TRUE(saveInCurrentBlock(context));
        // Planted after both saves, so the cache now points P1 at the deleted row while the store
        // holds a new P1. The look-up has to notice this and query the store, or it would miss the
        // podcast.
        uuidCache(context)->setObject(staleID, "P1");

        auto found = objectForUuid(context, "P1", kMTPodcastEntityName);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->stringForKey(kPodcastTitle), "Reborn");
    });
}

TEST_F(ContextAdditionsTest, DictionariesValuesCountsAndTitles)
{
    inContext([](auto& context) {
        auto dictionaries = objectDictionariesInEntity(
            context, kMTEpisodeEntityName, nullptr, { { kEpisodePubDate, false } }, { kEpisodeUuid }, true);
        ASSERT_EQ(dictionaries.size(), 4u);
        // Sorted by date descending, so E3 from day 3 comes first.
        EXPECT_EQ(dictionaries[0]["uuid"].stringValue(), "E3");
        // The final true added this entry beside the requested property. The template keyword is
        // needed because the lambda's parameter is auto, which makes the expression's type
        // dependent.
        EXPECT_TRUE(dictionaries[0]["objectID"].template objectAs<pf::ManagedObjectID>());

        auto podcast = ManagedObjectContext_MTPodcast::dictionaryWithProperties(context, { kPodcastTitle }, "P1");
        ASSERT_TRUE(podcast);
        EXPECT_EQ((*podcast)[kPodcastTitle].stringValue(), "Show");
        EXPECT_EQ(
            ManagedObjectContext_MTPodcast::valueForProperty(context, kPodcastTitle, "P2").stringValue(), "Other");
        EXPECT_TRUE(ManagedObjectContext_MTEpisode::valueForProperty(context, kEpisodeTitle, "").isNone());
        EXPECT_TRUE(ManagedObjectContext_MTEpisode::valueForProperty(context, "", "E1").isNone());
        EXPECT_FALSE(ManagedObjectContext_MTEpisode::dictionaryForEpisodeUuid(context, "missing"));

        EXPECT_EQ(countOfObjectsInEntity(context, kMTEpisodeEntityName, nullptr), 4u);
        EXPECT_EQ(ManagedObjectContext_MTPodcast::countOfPodcasts(context), 1u) << "hidden podcasts do not count";
    });
    // Waits on the context itself.
    auto titles = titlesOfObjectsInEntity(*m_context, kMTEpisodeEntityName, nullptr);
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[0].stringValue(), "Episode E3");
    // The full order is E3, E2, E1, then the null title of E0, so the null takes a slot instead of
    // being dropped.
    EXPECT_EQ(titles[2].stringValue(), "Episode E1");
    EXPECT_TRUE(titles[3].isNull());
}

TEST_F(ContextAdditionsTest, SortOrdersAndEpisodeIds)
{
    inContext([](auto& context) {
        // Highest subscribed order 7 plus 1. No podcast is unsubscribed, so the other sequence
        // starts at 0.
        EXPECT_EQ(ManagedObjectContext_MTPodcast::nextSortOrderForSubscribedPodcasts(context), 8u);
        EXPECT_EQ(ManagedObjectContext_MTPodcast::nextSortOrderForNotSubscribedPodcasts(context), 0u);

        auto uuidsOf = [&](int32_t option) {
            std::vector<std::string> uuids;
            for (auto& id : ManagedObjectContext_MTLibraryAdditions::episodeIdsForPodcastUuid(context, "P1", option))
                uuids.push_back(context.objectWithID(id)->stringForKey(kEpisodeUuid).utf8());
            return uuids;
        };
        // Option 2 sorts oldest first, 1 newest first, and 0 does not sort by date. E0 comes
        // first, then last, then last again because it was inserted last.
        EXPECT_EQ(uuidsOf(2), (std::vector<std::string> { "E0", "E1", "E2", "E3" }));
        EXPECT_EQ(uuidsOf(1), (std::vector<std::string> { "E3", "E2", "E1", "E0" }));
        EXPECT_EQ(uuidsOf(0), (std::vector<std::string> { "E2", "E1", "E3", "E0" })) << "the store's own order";
    });
    EXPECT_TRUE(ManagedObjectContext_MTPodcast::podcastForFeedUrl(*m_context, "https://none.example") == nullptr);
}

TEST_F(ContextAdditionsTest, SavingInsideABlock)
{
    inContext([](auto& context) { EXPECT_TRUE(saveInCurrentBlock(context)); });
    performBlockAndWaitWithSave(*m_context, [&] { testsupport::insertPodcast(*m_context, "P3", "Saved"); });
    EXPECT_FALSE(m_context->hasChanges());
    // Two podcasts from populate plus P3; this plain count includes the hidden P2.
    inContext([](auto& context) { EXPECT_EQ(countOfObjectsInEntity(context, kMTPodcastEntityName, nullptr), 3u); });
    EXPECT_EQ(relaventCallStackSymbolInvokingSave(), "<disabled>");
}

TEST_F(ContextAdditionsTest, FetchErrorsAreLoggedAndRaised)
{
    inContext(
        [](auto& context) { EXPECT_THROW(objectsInEntity(context, "NoSuchEntity", nullptr, {}), pf::Exception); });
    // Without an error nothing is raised, even with both flags set; with an error, a false second
    // argument keeps it from being raised.
    EXPECT_NO_THROW(Error_MTAdditions::logAndThrow(nullptr, true, true));
    EXPECT_NO_THROW(Error_MTAdditions::logAndThrow(pf::Error::make("D", 1), false));
    try {
        Error_MTAdditions::logAndThrow(pf::Error::make("D", 7), true);
        ADD_FAILURE() << "no exception";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.name(), kMTLibraryErrorException);
        EXPECT_EQ(exception.userInfo()["code"].int64Value(), 7);
    }
}

} // namespace
