/*
 * Covers the list-driven orders of stations, shows, episodes and show groups, and the saved,
 * played and deletable states of episodes. An order is accepted only if the list holds exactly the
 * current members. A refused list leaves objects and sync flags as they were, while an accepted
 * one is written to the store. Marking the stations of moved shows is queued, so those tests run
 * the main loop before looking. Where saved state matters, it is read through the store or the
 * private context.
 */
#include "LibraryTestLibrary.h"

namespace {

using LibraryOrdersTest = LibraryTestLibrary;

// Reduces episodes to their uuids, so that one comparison checks both the members and their order.
std::vector<pf::String> uuidsOf(const std::vector<std::shared_ptr<MTEpisode>>& episodes)
{
    std::vector<pf::String> uuids;
    for (auto& episode : episodes)
        uuids.push_back(episode->uuid());
    return uuids;
}

TEST_F(LibraryOrdersTest, StationsTakeTheirOrderFromTheList)
{
    // The first entry gets the highest number: with three stations S3 gets 2, S1 gets 1 and S2,
    // the last, gets 0.
    EXPECT_TRUE(m_library->setStationsOrder({ "S3", "S1", "S2" }));
    EXPECT_EQ(station("S3")->sortOrder(), 2);
    EXPECT_EQ(station("S1")->sortOrder(), 1);
    EXPECT_EQ(station("S2")->sortOrder(), 0);
    EXPECT_EQ(storedValue("S3", kMTPlaylistEntityName, kPlaylistSortOrder), pf::Value(int64_t(2)));
    EXPECT_TRUE(MTSyncUtil::playlistSyncDirtyFlag());
}

TEST_F(LibraryOrdersTest, AListThatIsNotTheSetOfMembersChangesNothing)
{
    const std::vector<std::vector<pf::String>> stationLists = {
        { "S3", "S1" }, // one missing
        { "S3", "S1", "S2", "SH" }, // one extra (hidden, so not top level)
        {},
    };
    for (auto& list : stationLists)
        EXPECT_FALSE(m_library->setStationsOrder(list));
    // The last list has the right length but names the hidden PH in place of P3, so comparing
    // lengths alone would wrongly accept it.
    const std::vector<std::vector<pf::String>> podcastLists = {
        { "P1", "P2" },
        { "P1", "P2", "P3", "P4" },
        { "P1", "P2", "PH" },
    };
    for (auto& list : podcastLists)
        EXPECT_FALSE(m_library->setPodcastsOrder(list));
    // These calls cover a missing member, an extra member, an unknown station and a missing show
    // group.
    EXPECT_FALSE(m_library->setEpisodesOrder({ "E1" }, "S1"));
    EXPECT_FALSE(m_library->setEpisodesOrder({ "E2", "E1", "E3" }, "S1"));
    EXPECT_FALSE(m_library->setEpisodesOrder({ "E2", "E1" }, "nothing"));
    EXPECT_FALSE(m_library->setStationShowGroupOrder({ "G2" }, "S1"));

    EXPECT_EQ(station("S3")->sortOrder(), 0);
    EXPECT_EQ(podcast("P1")->sortOrder(), 3);
    EXPECT_EQ(uuidsOf(station("S1")->episodes()), (std::vector<pf::String> { "E1", "E2" }));
    // A successful episode order sets this to 2, so any other value shows that the refused calls
    // did not get that far.
    EXPECT_NE(station("S1")->containerOrder(), 2);
    // A list has to be checked before anything is written. Otherwise a refusal could leave half an
    // order pending in the context.
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_FALSE(MTSyncUtil::syncDirtyFlag());
    EXPECT_FALSE(MTSyncUtil::playlistSyncDirtyFlag());
}

TEST_F(LibraryOrdersTest, PodcastsOrderMarksOnlyTheStationsOfMovedShows)
{
    // P1 3 -> 1 and P2 1 -> 2 move; P3 keeps 0.
    EXPECT_TRUE(m_library->setPodcastsOrder({ "P2", "P1", "P3" }));
    EXPECT_EQ(podcast("P2")->sortOrder(), 2);
    EXPECT_EQ(podcast("P1")->sortOrder(), 1);
    EXPECT_EQ(podcast("P3")->sortOrder(), 0);
    // The sync flag is set by the time the call returns, while the station marks appear once the
    // main loop has run.
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(station("S1")->needsUpdate()) << "P1 moved";
    EXPECT_TRUE(station("S2")->needsUpdate()) << "P2 moved";

    // Now only P3 (0 -> 1) and P1 (1 -> 0) move; P2 keeps 2, so S2 is not marked again.
    station("S1")->setNeedsUpdate(false);
    station("S2")->setNeedsUpdate(false);
    // Both marks are cleared and saved before the second order, so a mark seen afterwards comes
    // from that order.
    ASSERT_TRUE(m_context->save());
    EXPECT_TRUE(m_library->setPodcastsOrder({ "P2", "P3", "P1" }));
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(podcast("P3")->sortOrder(), 1);
    EXPECT_TRUE(station("S1")->needsUpdate());
    EXPECT_FALSE(station("S2")->needsUpdate());
}

TEST_F(LibraryOrdersTest, StationMembersAreSortedByTheList)
{
    // Apart from sorting the members, this switches containerOrder to 2 and marks the station for
    // an update.
    EXPECT_TRUE(m_library->setEpisodesOrder({ "E2", "E1" }, "S1"));
    auto s1 = station("S1");
    EXPECT_EQ(uuidsOf(s1->episodes()), (std::vector<pf::String> { "E2", "E1" }));
    EXPECT_EQ(s1->containerOrder(), 2);
    EXPECT_TRUE(s1->needsUpdate());
    EXPECT_TRUE(MTSyncUtil::playlistSyncDirtyFlag());

    EXPECT_TRUE(m_library->setStationShowGroupOrder({ "G2", "G1" }, "S1"));
    auto groups = station("S1")->settings();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->uuid(), "G2");
    EXPECT_EQ(groups[1]->uuid(), "G1");

    // The order survives in the store.
    onPrivateContext([&](pf::ManagedObjectContext& context) {
        // The lookup returns a general managed object, so it is cast to reach the station's own
        // methods. A missing or different object gives null and stops at the assertion.
        auto stored = std::dynamic_pointer_cast<MTPlaylist>(
            ManagedObjectContext_MTAdditions::objectForUuid(context, "S1", kMTPlaylistEntityName));
        ASSERT_TRUE(stored);
        EXPECT_EQ(uuidsOf(stored->episodes()), (std::vector<pf::String> { "E2", "E1" }));
        EXPECT_EQ(stored->settings().front()->uuid(), "G2");
    });
}

TEST_F(LibraryOrdersTest, MarkingAsSavedSkipsStoreLibraryEpisodesOnlyWhenSaving)
{
    // E2 starts unsaved and E3 saved, both from the store library. Saving must skip E2, while
    // unsaving must still work for E3.
    episode("E2")->setFromMelvik(true);
    episode("E3")->setFromMelvik(true);
    episode("E3")->setSaved(true);
    m_library->markAsSaved(true, { "E2", "missing" });
    EXPECT_FALSE(episode("E2")->isSaved());
    m_library->markAsSaved(false, { "E3", "E1" });
    EXPECT_FALSE(episode("E3")->isSaved());
    EXPECT_FALSE(episode("E1")->isSaved());
    EXPECT_EQ(storedValue("E1", kMTEpisodeEntityName, kEpisodeSaved), pf::Value(false));
}

TEST_F(LibraryOrdersTest, SavingABackCatalogEpisodeKeepsItsPlayhead)
{
    struct Case {
        const char* uuid;
        float playhead;
        int64_t playState;
    };
    // Both episodes begin with play state 0. With the playhead at 30 E2 ends in state 1, with it
    // at 10 E3 ends in state 2, and neither playhead may move.
    const Case cases[] = { { "E2", 30.f, 1 }, { "E3", 10.f, 2 } };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.uuid);
        auto item = episode(entry.uuid);
        item->setPlayState(0, true, 1);
        item->setBackCatalog(true);
        item->setPlayhead(entry.playhead);
        m_library->markAsSaved(true, { entry.uuid });
        // Looked up again, so the checks use the episode as it stands after the save.
        item = episode(entry.uuid);
        EXPECT_TRUE(item->isSaved());
        EXPECT_EQ(item->playState(), entry.playState);
        EXPECT_FLOAT_EQ(item->playhead(), entry.playhead);
    }
}

TEST_F(LibraryOrdersTest, PlayedState)
{
    // Played is stored as play state 0 and unplayed as 2, while setPlayState stores the number it
    // is given. The second argument records that the state was set by hand.
    EXPECT_TRUE(m_library->setPlayed(true, true, pf::String("E2")));
    EXPECT_EQ(episode("E2")->playState(), 0);
    EXPECT_TRUE(episode("E2")->playStateManuallySet());
    EXPECT_EQ(storedValue("E2", kMTEpisodeEntityName, kEpisodePlayState), pf::Value(int64_t(0)));
    EXPECT_TRUE(m_library->setPlayed(false, true, pf::String("E2")));
    EXPECT_EQ(episode("E2")->playState(), 2);
    EXPECT_TRUE(m_library->setPlayState(1, false, pf::String("E3")));
    EXPECT_EQ(episode("E3")->playState(), 1);
    EXPECT_FALSE(m_library->setPlayed(true, true, pf::String("missing")));
    // A null episode is refused with false, just like an unknown uuid.
    EXPECT_FALSE(m_library->setPlayed(true, true, std::shared_ptr<MTEpisode>(), true));

    // The last argument turns off saving, so the change stays pending in the context and the
    // caller has to save it.
    EXPECT_TRUE(m_library->setPlayed(true, false, episode("E1"), false));
    EXPECT_TRUE(m_context->hasChanges()) << "not saved";
}

TEST_F(LibraryOrdersTest, DeletableEpisodes)
{
    struct Case {
        bool saved, feedDeleted;
        const char* asset;
        bool deletable;
    };
    // An episode that is not saved can go, with or without an asset. A saved one can go only when
    // its feed is deleted and it has no asset: the fourth row meets both conditions, and the fifth
    // fails because of its file.
    const Case cases[] = {
        { false, false, nullptr, true },
        { false, false, "file:///a.mp3", true },
        { true, false, nullptr, false },
        { true, true, nullptr, true },
        { true, true, "file:///a.mp3", false },
    };
    // One object serves all rows, so each pass must set all three values again.
    auto item = episode("E2");
    for (auto& entry : cases) {
        item->setSaved(entry.saved);
        item->setFeedDeleted(entry.feedDeleted);
        // The empty value clears the asset of the previous row. Without it the third and fourth
        // rows would still carry the file from the second.
        item->setValueForKey(entry.asset ? pf::Value(pf::String(entry.asset)) : pf::Value(), kEpisodeAssetURL);
        EXPECT_EQ(m_library->canDeleteEpisode(*item), entry.deletable)
            << entry.saved << entry.feedDeleted << (entry.asset != nullptr);
    }
}

TEST_F(LibraryOrdersTest, FinishingAnEpisodeMarksItsStations)
{
    m_library->finishPlayingEpisodeUuid("E1");
    // The private-queue context is serial: a later wait on it sees the queued work done.
    bool marked = false;
    onPrivateContext([&](pf::ManagedObjectContext& context) {
        auto stored = std::dynamic_pointer_cast<MTPlaylist>(
            ManagedObjectContext_MTAdditions::objectForUuid(context, "S1", kMTPlaylistEntityName));
        // The null check keeps a missing station from crashing the block, and the test then fails
        // on the flag below.
        marked = stored && stored->needsUpdate();
    });
    EXPECT_TRUE(marked);
}

} // namespace
