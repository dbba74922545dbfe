/*
 * Checks how a podcast's stored settings, its list orders and its uuid lookups behave against a
 * test store. The settings tests write a shared default and a stored value, then read the resolved
 * value, so that a stored sentinel can be told from a value of the podcast's own. The order tests
 * save rows with deliberate ties, fetch them through the sort descriptors and compare the joined
 * uuids with one expected string. The lookup tests call static methods that take no context, and
 * so also run from a second thread and with no database built.
 */
#include "PodcastEntityFixture.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/MTShowsPreferencesDataStore.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"

#include <thread>
#include <vector>

namespace {

using PodcastSettingsTest = PodcastEntityFixture;

// The resolved getters fall back to these defaults. They are shared between tests, so each row
// that depends on a default writes it before reading.
std::shared_ptr<pf::UserDefaults> shared()
{
    return MTPreferences::sharedUserDefaults();
}

TEST_F(PodcastSettingsTest, SentinelsResolveToTheSharedDefaults)
{
    // One unsaved podcast serves every loop: the resolved getters work on its current values and
    // need no save.
    auto podcast = insert<MTPodcast>(kMTPodcastEntityName);

    struct LimitCase {
        int64_t stored;
        int64_t sharedDefault;
        int64_t resolved;
    };
    // Only the unsigned 32-bit maximum defers to the default: with 7 shared it resolves to 7, with
    // 0 shared to 0. A stored -1 has the same low 32 bits but stays -1, and a stored 0 is a real
    // value that 7 does not replace.
    for (auto& row : std::vector<LimitCase> {
             { 4294967295LL, 7, 7 }, { 4294967295LL, 0, 0 }, { -1, 7, -1 }, { 0, 7, 0 }, { 3, 7, 3 } }) {
        SCOPED_TRACE(row.stored);
        shared()->setInteger(row.sharedDefault, kMTPodcastEpisodeLimitDefaultKey);
        podcast->setEpisodeLimit(row.stored);
        EXPECT_EQ(podcast->episodeLimitResolvedValue(), row.resolved);
    }

    struct DeleteCase {
        int64_t stored;
        int64_t sharedDefault;
        bool resolved;
    };
    // The result is a plain nonzero test after the sentinel is replaced: 2 and -1 give true
    // although the default is 0, and a stored 0 gives false although the default is 1.
    for (auto& row : std::vector<DeleteCase> { { 4294967295LL, 1, true }, { 4294967295LL, 0, false }, { 2, 0, true },
             { 0, 1, false }, { -1, 0, true } }) {
        SCOPED_TRACE(row.stored);
        shared()->setInteger(row.sharedDefault, kMTPodcastDeletePlayedEpisodesDefaultKey);
        podcast->setDeletePlayedEpisodes(row.stored);
        EXPECT_EQ(podcast->deletePlayedEpisodesResolvedValue(), row.resolved);
    }

    struct DownloadCase {
        int32_t stored;
        double sharedDefault;
        int32_t resolved;
    };
    // This setting is 32 bits wide, so its sentinel is 2147483647. The default is read as a double
    // and cut toward zero, 3.9 to 3 and -2.7 to -2, and 1e12, which does not fit, ends at the
    // 32-bit maximum.
    for (auto& row : std::vector<DownloadCase> { { 2147483647, 3.9, 3 }, { 2147483647, -2.7, -2 },
             { 2147483647, 1e12, 2147483647 }, { 5, 3.9, 5 }, { -1, 3.9, -1 } }) {
        SCOPED_TRACE(row.stored);
        shared()->setDouble(row.sharedDefault, kMTPodcastAutoDownloadStateDefaultKey);
        podcast->setAutoDownloadType(row.stored);
        EXPECT_EQ(podcast->autoDownloadResolvedValue(), row.resolved);
    }

    // Stored types above 3 resolve to 0, but -1 passes through unchanged, so the upper bound is a
    // signed comparison and there is no lower one.
    for (auto [stored, resolved] :
        std::vector<std::pair<int64_t, int64_t>> { { 5, 0 }, { 4, 0 }, { 3, 3 }, { 0, 0 }, { -1, -1 } }) {
        SCOPED_TRACE(stored);
        podcast->setValueForKey(pf::Value(stored), kPodcastShowTypeSetting);
        EXPECT_EQ(podcast->showTypeResolvedValue(), resolved);
    }

    // The feed's word is matched without regard to case, and a null word gives 0. The serial check
    // must agree with type 2 in each row.
    for (auto [word, resolved] :
        std::vector<std::pair<pf::String, int64_t>> { { "SERIAL", 2 }, { "current", 3 }, { pf::String(), 0 } }) {
        podcast->setShowTypeInFeed(word);
        EXPECT_EQ(podcast->showTypeInFeedResolvedValue(), resolved);
        EXPECT_EQ(podcast->isSerialShowTypeInFeed(), resolved == 2);
    }
}

TEST_F(PodcastSettingsTest, RemovePlayedSettingClearsThePlacardOnlyWhenItTurnsOn)
{
    struct PlacardCase {
        int64_t before;
        int64_t sharedDefault;
        int64_t after;
        bool placard;
    };
    // The placard depends on resolved values, not stored ones. Sentinel with default 0 to 1 is off
    // to on and clears it; sentinel with default 1 to 1 was already on and keeps it; 0 to the
    // sentinel with default 1 turns on and clears it. Turning off, 1 to 0, leaves it alone.
    const std::vector<PlacardCase> cases { { 4294967295LL, 0, 1, false }, { 1, 0, 0, true }, { 1, 0, 1, true },
        { 4294967295LL, 1, 1, true }, { 0, 1, 4294967295LL, false } };
    for (auto& row : cases) {
        SCOPED_TRACE(row.before);
        shared()->setInteger(row.sharedDefault, kMTPodcastDeletePlayedEpisodesDefaultKey);
        auto podcast = newPodcast();
        podcast->setDeletePlayedEpisodes(row.before);
        // The placard starts out shown in each row, since only then can clearing it be seen.
        podcast->setShowPlacardForRemovePlayedEpisodes(true);
        // With everything saved here, a context without changes further down proves that the
        // setter saved its own write.
        ASSERT_TRUE(m_context->save());

        MTPodcast::setRemovePlayedEpisodesSetting(row.after, podcast->uuid());
        EXPECT_EQ(podcast->deletePlayedEpisodes(), row.after);
        EXPECT_EQ(podcast->showPlacardForRemovePlayedEpisodes(), row.placard);
        EXPECT_FALSE(m_context->hasChanges()) << "the change is saved";
        m_context->deleteObject(podcast);
        ASSERT_TRUE(m_context->save());
    }
    // A uuid that matches no podcast must be ignored quietly.
    EXPECT_NO_THROW(MTPodcast::setRemovePlayedEpisodesSetting(1, "no such podcast"));
}

// Five podcasts with planned ties: A and D share a title, A and C the added date, B and C the feed
// date. H is hidden and has the largest value in each numeric column, so it would lead the
// descending orders if the predicate let it through.
class PodcastOrdersTest : public PodcastEntityFixture {
protected:
    void SetUp() override
    {
        PodcastEntityFixture::SetUp();
        addPodcast("A", "Alpha", 1, 300, 100, 50, 10);
        addPodcast("B", "Bravo", 3, 100, 200, 150, 20);
        addPodcast("C", "Charlie", 2, 300, 200, 100, 0);
        addPodcast("D", "Alpha", 0, 50, 50, 0, 30);
        addPodcast("H", "Hidden", 9, 900, 900, 900, 90)->setHidden(true);
        ASSERT_TRUE(m_context->save());
    }
    // Returns the podcast unsaved, so that SetUp can still hide one before its single save.
    std::shared_ptr<MTPodcast> addPodcast(const char* uuid, const char* title, int64_t sortOrder, double added,
        double feedChanged, double lastPlayed, double updated)
    {
        auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
        podcast->setUuid(uuid);
        podcast->setTitle(title);
        podcast->setSortOrder(sortOrder);
        podcast->setAddedDate(added);
        podcast->setFeedChangedDate(feedChanged);
        podcast->setLastDatePlayed(lastPlayed);
        podcast->setUpdatedDate(updated);
        return podcast;
    }
    // Joins the uuids in fetch order; one letter for each podcast keeps the string unambiguous.
    // The reset drops unsaved changes and registered objects, so save first and do not go on using
    // podcasts fetched earlier.
    std::string fetchOrder(const std::vector<pf::SortDescriptor>& order)
    {
        m_context->reset(); // read from the store, not from registered objects
        std::string uuids;
        for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(
                 *m_context, kMTPodcastEntityName, MTPodcast::predicateForAllPodcasts(), order))
            uuids += object->stringForKey(kPodcastUuid).utf8();
        return uuids;
    }
};

TEST_F(PodcastOrdersTest, PodcastListOrdersRunOnTheStore)
{
    // Sort orders 3, 2, 1, 0 belong to B, C, A, D, so the manual list runs from the highest number
    // down. The last played dates 150, 100, 50, 0 fall in the same sequence.
    EXPECT_EQ(fetchOrder(MTPodcast::sortDescriptorsForManualOrder()), "BCAD");
    EXPECT_EQ(fetchOrder(MTPodcast::sortDescriptorsForLastDatePlayed()), "BCAD");
    // Ties by title run descending.
    EXPECT_EQ(fetchOrder(MTPodcast::sortDescriptorsForRecentlyUpdated()), "CBAD");
    // A and C were both added at 300; Charlie comes before Alpha because the title tie runs
    // descending.
    EXPECT_EQ(fetchOrder(MTPodcast::sortDescriptorsForDateAdded()), "CABD");
    // Titles themselves run ascending here, and of the two podcasts named Alpha, D comes first.
    EXPECT_EQ(fetchOrder(MTPodcast::sortDescriptorsForTitle()), "DABC");

    // The saved sort type picks the descriptors at each call, so changing it changes the next
    // fetch without any further step.
    MTShowsPreferencesDataStore::sharedInstance()->setSortOrder(kMTShowsSortTypeAdded);
    EXPECT_EQ(fetchOrder(MTPodcast::sortDescriptorsForAllPodcasts()), "CABD");
    MTShowsPreferencesDataStore::sharedInstance()->setSortOrder(kMTShowsSortTypeManual);
    EXPECT_EQ(fetchOrder(MTPodcast::sortDescriptorsForAllPodcasts()), "BCAD");
}

TEST_F(PodcastOrdersTest, EpisodeOrdersOfAPodcastRunOnTheStore)
{
    auto podcast = ManagedObjectContext_MTAdditions::objectsInEntity(
        *m_context, kMTPodcastEntityName, pf::Predicate::withFormat("uuid == 'A'"), {});
    ASSERT_EQ(podcast.size(), 1u);
    auto show = std::dynamic_pointer_cast<MTPodcast>(podcast[0]);
    struct EpisodeRow {
        const char* uuid;
        double pubDate;
        int64_t number;
        int64_t level;
        const char* title;
    };
    // Episodes 2 to 5 share a date, 2, 3 and 5 also the number, and 2 and 3 also the level, so
    // that each later sort key gets a tie to decide.
    for (auto& row : std::vector<EpisodeRow> { { "1", 100, 1, 2, "b" }, { "2", 200, 2, 1, "a" },
             { "3", 200, 2, 1, "c" }, { "4", 200, 3, 0, "z" }, { "5", 200, 2, 0, "y" } }) {
        auto episode = testsupport::insertEpisode(*m_context, show, row.uuid, row.title);
        episode->setDate(kEpisodePubDate, pf::Date(row.pubDate));
        episode->setInteger(kEpisodeEpisodeNumber, row.number);
        episode->setInteger(kEpisodeLevel, row.level);
    }
    ASSERT_TRUE(m_context->save());
    // The predicate accepts every episode, so the store must hold no episodes but the five above.
    auto order = [&](const std::vector<pf::SortDescriptor>& descriptors) {
        std::string uuids;
        for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(
                 *m_context, kMTEpisodeEntityName, pf::Predicate::truePredicate(), descriptors))
            uuids += object->stringForKey(kEpisodeUuid).utf8();
        return uuids;
    };
    // Date and number descend, level and title ascend: 4 leads by number 3, 5 beats 2 and 3 by
    // level 0, and title a puts 2 before 3.
    EXPECT_EQ(order(MTPodcast::sortDescriptorsForNewestOnTop()), "45231");
    // Not the plain reverse of the order above: date, number and level turn round, but titles
    // still ascend, so 2 stays before 3.
    EXPECT_EQ(order(MTPodcast::sortDescriptorsForOldestOnTop()), "12354");
    EXPECT_EQ(MTPodcast::sortDescriptorsForNewestToOldest(true), MTPodcast::sortDescriptorsForNewestOnTop());
    EXPECT_EQ(MTPodcast::sortDescriptorsForNewestToOldest(false), MTPodcast::sortDescriptorsForOldestOnTop());

    // The two flags have opposite senses: true means oldest on top for the list and newest on top
    // for playback. Giving both the same value makes the two orders differ, so reading the wrong
    // flag would show.
    show->setSortAscending(true);
    show->setPlaybackNewestToOldest(true);
    EXPECT_EQ(show->sortDescriptorsForSortOrder(), MTPodcast::sortDescriptorsForOldestOnTop());
    EXPECT_EQ(show->sortDescriptorsForPlayOrder(), MTPodcast::sortDescriptorsForNewestOnTop());
    show->setSortAscending(false);
    show->setPlaybackNewestToOldest(false);
    EXPECT_EQ(show->sortDescriptorsForSortOrder(), MTPodcast::sortDescriptorsForNewestOnTop());
    EXPECT_EQ(show->sortDescriptorsForPlayOrder(), MTPodcast::sortDescriptorsForOldestOnTop());
}

TEST_F(PodcastSettingsTest, LooksUpPodcastUuidsFromAnyThread)
{
    auto podcast = newPodcast("https://example.com/feed");
    auto episode = testsupport::insertEpisode(*m_context, podcast, "episode-1", "Episode");
    episode->setString(kEpisodePodcastUuid, podcast->uuid());
    // The save puts both rows into the store, where a lookup made on another thread can find them.
    ASSERT_TRUE(m_context->save());
    pf::String uuid = podcast->uuid();

    EXPECT_EQ(MTPodcast::podcastUuidForFeedUrlString("https://example.com/feed"), uuid);
    EXPECT_EQ(MTPodcast::podcastUuidForFeedUrl(pf::URL::fromString("https://example.com/feed")), uuid);
    EXPECT_TRUE(MTPodcast::podcastUuidForFeedUrlString("https://example.com/other").isNull());
    EXPECT_EQ(MTPodcast::podcastUuidForEpisodeUuid("episode-1"), uuid);
    EXPECT_TRUE(MTPodcast::podcastUuidForEpisodeUuid("episode-2").isNull());
    EXPECT_TRUE(MTPodcast::podcastUuidForEpisodeUuid("").isNull());

    // The thread writes these strings and join() returns before they are read, so they need no
    // lock.
    pf::String fromFeed, fromEpisode;
    std::thread([&] {
        fromFeed = MTPodcast::podcastUuidForFeedUrlString("https://example.com/feed");
        fromEpisode = MTPodcast::podcastUuidForEpisodeUuid("episode-1");
    }).join();
    EXPECT_EQ(fromFeed, uuid);
    EXPECT_EQ(fromEpisode, uuid);
}

TEST(PodcastLookupsWithoutADatabase, AnswerNone)
{
    // Declared before the library, so that the container is destroyed after it.
    testsupport::TemporaryContainer container;
    testsupport::LibraryFixture library;
    // Must be set before build(), which then leaves the database out.
    library.database = false;
    library.build();
    EXPECT_TRUE(MTPodcast::podcastUuidForFeedUrlString("https://example.com/feed").isNull());
    EXPECT_TRUE(MTPodcast::podcastUuidForEpisodeUuid("episode-1").isNull());
    // An empty feed URL never reaches the database at all.
    EXPECT_TRUE(MTPodcast::podcastUuidForFeedUrlString("").isNull());
    EXPECT_NO_THROW(MTPodcast::setRemovePlayedEpisodesSetting(1, "any"));
}

} // namespace
