/*
 * Runs the library's subscribe, delete, sweep and mark operations against a small fixture library
 * of shows, episodes and stations, then checks the objects in the context, the values in the store
 * and the sync flags. Some operations finish before they return, while others queue work that
 * happens when the main loop runs, so several tests look both before and after that point.
 * Deletion comes in two strengths: a show is normally hidden and kept, while the internal delete
 * by object ID removes it with its episodes and category links. The tests at the end build their
 * own setup without a database or shared container and expect refusals or zero.
 */
#include "LibraryTestLibrary.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"

namespace {

using LibraryOperationsTest = LibraryTestLibrary;

TEST_F(LibraryOperationsTest, EnablingASubscriptionMovesOnlyANewSubscriberToTheEnd)
{
    // Read before anything changes, because enabling P3 uses up this position.
    auto next = int64_t(ManagedObjectContext_MTPodcast::nextSortOrderForSubscribedPodcasts(*m_context));
    ASSERT_EQ(next, 4); // after P1's 3
    // Hidden first, so that the check below can show that enabling a subscription also makes the
    // show visible again.
    podcast("P3")->setBool(kPodcastHidden, true);

    // P1 is subscribed already, so its order stays at 3, yet the call still asks for new artwork.
    m_library->enableSubscriptionOnPodcastUuid("P1");
    EXPECT_EQ(podcast("P1")->sortOrder(), 3) << "an existing subscriber keeps its place";
    EXPECT_TRUE(podcast("P1")->needsArtworkUpdate());

    m_library->enableSubscriptionOnPodcastUuid("P3");
    auto p3 = podcast("P3");
    EXPECT_TRUE(p3->subscribed());
    EXPECT_FALSE(p3->hidden());
    EXPECT_EQ(p3->sortOrder(), next);
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
    // Reads the store as well as the object, since a change left unsaved in the context would pass
    // the checks above.
    EXPECT_EQ(storedValue("P3", kMTPodcastEntityName, kPodcastSubscribed), pf::Value(true)) << "saved";
    EXPECT_TRUE(m_library->isSubscribedToPodcastWithUuid("P3"));
}

TEST_F(LibraryOperationsTest, SyncDirtyArgumentIsStoredAsGiven)
{
    // Starts as true so that passing false has a visible effect: the argument overwrites the flag
    // and is not merged with it.
    MTSyncUtil::setSyncDirtyFlag(true);
    m_library->enableSubscriptionOnPodcastUuid("P3", false);
    EXPECT_TRUE(podcast("P3")->subscribed());
    EXPECT_FALSE(MTSyncUtil::syncDirtyFlag());

    m_library->disableSubscriptionOnPodcastUuid("P3", false);
    EXPECT_FALSE(MTSyncUtil::syncDirtyFlag());
    // A missing podcast still stores the flag.
    m_library->enableSubscriptionOnPodcastUuid("nothing", true);
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
}

TEST_F(LibraryOperationsTest, DisablingASubscriptionMovesTheShowAmongTheUnsubscribed)
{
    // P1 has to be unsubscribed before the next order is worked out. Asked earlier, the
    // unsubscribed shows would not yet include P1 and its 3 would not count.
    m_library->disableSubscriptionOnPodcastUuid("P1");
    EXPECT_FALSE(podcast("P1")->subscribed());
    // Asked once the show counts as unsubscribed: after its own old 3, which beats P3's 0.
    EXPECT_EQ(podcast("P1")->sortOrder(), 4);
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
    EXPECT_EQ(storedValue("P1", kMTPodcastEntityName, kPodcastSubscribed), pf::Value(false));

    // Not subscribed before: the sort order stays.
    podcast("P3")->setSortOrder(42);
    m_library->disableSubscriptionOnPodcastUuid("P3");
    EXPECT_EQ(podcast("P3")->sortOrder(), 42);
}

TEST_F(LibraryOperationsTest, SubscriptionQueries)
{
    struct Case {
        const char* uuid;
        bool subscribed;
    };
    // A hidden show, an empty uuid and an unknown uuid all answer false, just like P3, which is
    // visible but not subscribed.
    const Case cases[] = { { "P1", true }, { "P3", false }, { "PH", false }, { "", false }, { "nothing", false } };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.uuid);
        EXPECT_EQ(m_library->isSubscribedToPodcastWithUuid(entry.uuid), entry.subscribed);
    }
    EXPECT_FALSE(m_library->isSubscribedToPodcastWithFeedUrl(""));
    EXPECT_FALSE(m_library->isSubscribedToPodcastWithFeedUrl(pf::String()));
    // P1 is subscribed, so the answer depends on whether its feed URL can be resolved to a uuid.
    // The expected value is taken from that same lookup and holds either way.
    EXPECT_EQ(m_library->isSubscribedToPodcastWithFeedUrl("https://example.com/P1"),
        !MTPodcast::podcastUuidForFeedUrlString("https://example.com/P1").isEmpty());
}

TEST_F(LibraryOperationsTest, DeletingAPodcastHidesItEvenWithSavedEpisodes)
{
    // Fixes the starting count, so that one setting left afterwards means exactly one was removed.
    ASSERT_EQ(station("S1")->settings().size(), 2u);
    m_library->deletePodcastWithUuid("P1");
    auto p1 = podcast("P1");
    // Later lines use the object, so the test must stop here if it is gone.
    ASSERT_TRUE(p1) << "the object stays, hidden";
    EXPECT_TRUE(p1->hidden());
    EXPECT_TRUE(p1->playlistSettings().empty());
    EXPECT_EQ(station("S1")->settings().size(), 1u);
    // S1 lost a setting and needs an update. S2 did not use the show and must stay unmarked.
    EXPECT_TRUE(station("S1")->needsUpdate());
    EXPECT_FALSE(station("S2")->needsUpdate());
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
    EXPECT_TRUE(MTSyncUtil::playlistSyncDirtyFlag());
    EXPECT_EQ(storedValue("P1", kMTPodcastEntityName, kPodcastHidden), pf::Value(true));
    EXPECT_FALSE(m_library->isSubscribedToPodcastWithUuid("P1"));
}

TEST_F(LibraryOperationsTest, DeletingFromSyncKeepsAShowWithSavedEpisodes)
{
    // P1 has a saved episode and P2 has none, so one call covers both outcomes.
    m_library->deleteFromSyncPodcastsWithUuids({ "P1", "P2" });
    EXPECT_TRUE(podcast("P1")->subscribed()) << "queued, not done yet";
    pf::testing::runMainUntilIdle();

    auto p1 = podcast("P1");
    EXPECT_FALSE(p1->hidden());
    EXPECT_FALSE(p1->subscribed());
    // P1 is unsubscribed but keeps its place in the station, unlike after deletePodcastWithUuid,
    // which strips its settings.
    EXPECT_EQ(p1->playlistSettings().size(), 1u);
    EXPECT_TRUE(podcast("P2")->hidden()) << "no saved episodes";
    // Stays false although P2 was hidden, whereas deletePodcastWithUuid sets this flag.
    EXPECT_FALSE(MTSyncUtil::playlistSyncDirtyFlag());
    EXPECT_EQ(storedValue("P2", kMTPodcastEntityName, kPodcastHidden), pf::Value(true));
}

TEST_F(LibraryOperationsTest, DeleteAllPodcastsHidesEveryVisibleShow)
{
    m_library->deleteAllPodcasts();
    // The main loop is not run first, so the hidden state has to be in the store by the time the
    // call returns.
    for (auto* uuid : { "P1", "P2", "P3" })
        EXPECT_EQ(storedValue(uuid, kMTPodcastEntityName, kPodcastHidden), pf::Value(true)) << uuid;
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
    EXPECT_TRUE(MTSyncUtil::playlistSyncDirtyFlag());
}

TEST_F(LibraryOperationsTest, DeletingThePodcastObjectTakesItsEpisodesAndCategoryLinks)
{
    // A link names its show by uuid. The second link belongs to P2 and shows that the delete
    // matches on that uuid and does not clear the whole entity.
    auto link = m_context->insertNewObjectForEntityForName(kMTPodcastCategoryEntityName);
    link->setString(kPodcastCategoryPodcastUuid, "P1");
    auto otherLink = m_context->insertNewObjectForEntityForName(kMTPodcastCategoryEntityName);
    otherLink->setString(kPodcastCategoryPodcastUuid, "P2");
    // Saved first, so both links are in the store before the delete runs.
    ASSERT_TRUE(m_context->save());

    auto id = podcast("P1")->objectID();
    // Managed objects belong to their context's queue, so the delete runs there and receives an
    // object ID. The call waits, which keeps the captured local variables valid.
    m_context->performBlockAndWait([&] { m_library->_deletePodcastWithId(id, *m_context); });
    EXPECT_FALSE(podcast("P1"));
    EXPECT_FALSE(episode("E1")) << "forced: a saved episode goes too";
    EXPECT_FALSE(episode("E2"));
    EXPECT_TRUE(episode("E3"));
    auto links = [&](const char* podcastUuid) {
        return ManagedObjectContext_MTAdditions::countOfObjectsInEntity(*m_context, kMTPodcastCategoryEntityName,
            pf::Predicate::withFormat("%K = %@", kPodcastCategoryPodcastUuid, podcastUuid));
    };
    EXPECT_EQ(links("P1"), 0u);
    EXPECT_EQ(links("P2"), 1u);
    // No value for the uuid means the record itself is gone, unlike a hidden show, which can still
    // be read.
    EXPECT_TRUE(storedValue("P1", kMTPodcastEntityName, kPodcastUuid).isNone()) << "saved";
}

TEST_F(LibraryOperationsTest, DeletingEpisodesKeepsTheSavedOnesUnlessForced)
{
    // An unknown uuid in the list does not stop the others from being handled.
    m_library->deleteEpisodeUuids({ "E1", "E2", "missing" });
    EXPECT_TRUE(episode("E1")) << "saved, and its feed is not deleted";
    EXPECT_FALSE(episode("E2"));
    EXPECT_TRUE(storedValue("E2", kMTEpisodeEntityName, kEpisodeUuid).isNone());

    // The second argument forces the delete, so the saved E1 that survived the call above is
    // removed now.
    m_library->_deleteEpisodeUuids({ "E1" }, true);
    EXPECT_FALSE(episode("E1"));
}

TEST_F(LibraryOperationsTest, OrphanSweepRemovesOnlyEpisodesOfMissingPodcasts)
{
    m_library->deleteOrphanedEpisodes();
    EXPECT_FALSE(episode("EO"));
    for (auto* uuid : { "E1", "E2", "E3" })
        EXPECT_TRUE(episode(uuid)) << uuid;

    // Nothing left to sweep: nothing changes.
    m_library->deleteOrphanedEpisodes();
    EXPECT_FALSE(m_context->hasChanges());
    // The three left are E1, E2 and E3, so the second sweep took no episode that has a show.
    EXPECT_EQ(ManagedObjectContext_MTAdditions::countOfObjectsInEntity(
                  *m_context, kMTEpisodeEntityName, pf::Predicate::truePredicate()),
        3u);
}

TEST_F(LibraryOperationsTest, DeletingStations)
{
    m_library->deleteStationWithUuid("S3");
    EXPECT_FALSE(station("S3"));
    EXPECT_TRUE(MTSyncUtil::playlistSyncDirtyFlag());
    EXPECT_TRUE(storedValue("S3", kMTPlaylistEntityName, kPlaylistUuid).isNone());
    // An unknown station has to be tolerated. There is no result to check, so returning normally
    // is the test.
    m_library->deleteStationWithUuid("nothing");

    // S3 is gone already, which leaves S1 and S2 as the top-level stations to delete.
    m_library->deleteAllTopLevelStationsExcludingFolders();
    EXPECT_FALSE(station("S1"));
    EXPECT_FALSE(station("S2"));
    EXPECT_TRUE(station("SH")) << "hidden: not top level";
    EXPECT_TRUE(station("SM")) << "inside a media library folder";
    EXPECT_TRUE(podcast("P1")) << "a station's shows stay";
}

TEST_F(LibraryOperationsTest, StationsOfChangedPodcastsAreMarkedLater)
{
    // P2 leads to S2. P3 and the unknown uuid must not mark any of the other stations checked
    // here.
    m_library->markPlaylistsForUpdateForPodcastUuids({ "P2", "P3", "nothing" });
    // Still unmarked, because the work waits for the main loop.
    EXPECT_FALSE(station("S2")->needsUpdate());
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(station("S2")->needsUpdate());
    EXPECT_FALSE(station("S1")->needsUpdate());
    EXPECT_FALSE(station("S3")->needsUpdate());
    EXPECT_FALSE(m_context->hasChanges()) << "saved";
}

TEST_F(LibraryOperationsTest, LibraryWideValues)
{
    EXPECT_FALSE(m_library->tolvaneEnabled());
    EXPECT_FALSE(m_library->isSubscriptionSyncEnabled());
    EXPECT_FALSE(m_library->isUpdateInProgress());
    m_library->setUpdateInProgress(true);
    EXPECT_TRUE(m_library->isUpdateInProgress());

    // Without a stored date both forms are null, so a caller has to handle having nothing to show.
    EXPECT_TRUE(m_library->lastUpdatedDateString().isNull());
    EXPECT_FALSE(m_library->lastUpdatedDateAttributedString());
    pf::UserDefaults::standard()->setDouble(700000000.0, kMTAllPodcastsLastUpdatedDate);
    // Without a string table the key itself is the format, and it has no place for the date.
    EXPECT_EQ(m_library->lastUpdatedDateString(), "Last Updated");
    auto attributed = m_library->lastUpdatedDateAttributedString();
    ASSERT_TRUE(attributed);
    EXPECT_EQ(attributed->string(), pf::String("Last Updated"));
    // Receives the range over which the attributes at index 0 hold. A range as long as the text
    // means one style covers all of it.
    pf::Range whole;
    auto& attributes = attributed->attributesAt(0, &whole);
    EXPECT_EQ(whole.length, attributed->length());
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[pf::ForegroundColorAttributeName], pf::Value(pf::Color::grey(0, 0.5).description()));

    EXPECT_GT(MTLibrary::freeSpace(), 0u);
}

TEST_F(LibraryOperationsTest, MirrorStationFollowsTheStoreLibraryState)
{
    auto mirror = m_context->insertNewObjectForEntityForName(kMTPlaylistEntityName);
    mirror->setString(kPlaylistUuid, kPlaylistMelvikPlaylistUuid);
    // Saved as hidden first, so the false read from the store below must come from the update.
    mirror->setBool(kPlaylistHidden, true);
    ASSERT_TRUE(m_context->save());
    m_library->updateMelvikPlaylistForTolvaneState();
    EXPECT_EQ(storedValue(kPlaylistMelvikPlaylistUuid, kMTPlaylistEntityName, kPlaylistHidden), pf::Value(false));
}

// Uses a plain TEST with its own setup, because the shared fixture comes with a database. The
// container is created before the library is built and lives until the test ends.
TEST(LibraryOperationsWithoutDatabaseTest, OperationsDoNothing)
{
    testsupport::TemporaryContainer container;
    testsupport::LibraryFixture { .database = false }.build();
    auto library = MTLibrary::sharedInstance();
    // With no context to work on, the queries and setters below answer false instead of failing.
    ASSERT_FALSE(library->mainOrPrivateContext());
    EXPECT_FALSE(library->isSubscribedToPodcastWithUuid("P1"));
    EXPECT_FALSE(library->setPodcastsOrder({ "P1" }));
    EXPECT_FALSE(library->setPlayed(true, true, pf::String("E1")));
    library->deleteOrphanedEpisodes();
    library->deletePodcastWithUuid("P1");
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag()) << "the flags are set on the calling thread in any case";
}

TEST(LibraryFreeSpaceTest, NoVolumeToAskAnswersZero)
{
    testsupport::TemporaryContainer container;
    // Leaves out the shared container, so there is no volume to measure and the answer is zero, in
    // contrast to LibraryWideValues, which expects more than zero.
    testsupport::LibraryFixture { .sharedContainer = false, .database = false }.build();
    EXPECT_EQ(MTLibrary::freeSpace(), 0u);
}

} // namespace
