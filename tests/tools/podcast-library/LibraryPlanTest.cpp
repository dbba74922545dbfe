/*
 * Builds library plans in memory from a few numbers and a seed, and checks the rules that hold
 * inside them. Each test gets its plan from planFor, walks its shows and asks the plan for
 * episodes with a separate call for each show. The first test looks for variety across many seeds,
 * the second for identifiers that never repeat, the third for episode fields that agree with each
 * other and with their show.
 */
#include "tools/podcast-library/LibraryPlan.h"

#include <gtest/gtest.h>
#include <set>

namespace {

LibraryPlan planFor(int64_t shows, int64_t episodes, uint64_t seed)
{
    LibraryOptions options;
    options.outputPath = "unused";
    options.shows = shows;
    options.episodesPerShow = episodes;
    options.seed = seed;
    return LibraryPlan::make(options);
}

TEST(LibraryPlan, EveryLibraryOfEightShowsHasEveryKindWhateverTheSeed)
{
    using ShowType = LibraryPlan::ShowType;
    // Any of these seeds has to give all the kinds with only eight shows. Each check prints the
    // seed when it fails, so that one case can be rebuilt alone with planFor(8, 3, seed).
    for (uint64_t seed = 0; seed < 200; ++seed) {
        auto plan = planFor(8, 3, seed);
        auto has = [&](auto test) { return std::any_of(plan.shows.begin(), plan.shows.end(), test); };
        auto visible = [](const LibraryPlan::Show& show) { return show.subscribed && !show.hidden; };
        EXPECT_TRUE(has([&](auto& show) { return visible(show) && show.showType == ShowType::Episodic; })) << seed;
        EXPECT_TRUE(has([&](auto& show) { return visible(show) && show.isSerial() && show.seasons; })) << seed;
        // The visible filter is left out here: a timely show counts even when it is hidden or not
        // subscribed.
        EXPECT_TRUE(has([&](auto& show) { return show.showType == ShowType::Timely && show.episodeLimit == 3; }))
            << seed;
        EXPECT_TRUE(has([&](auto& show) { return visible(show) && show.explicitContent; })) << seed;
        EXPECT_TRUE(has([&](auto& show) { return visible(show) && !show.storeCollectionId; })) << seed;
        EXPECT_TRUE(has([&](auto& show) { return show.feedGone && show.subscribed; })) << seed;
        EXPECT_TRUE(has([&](auto& show) { return show.hidden && !show.subscribed; })) << seed;
    }
}

TEST(LibraryPlan, IdentifiersAreUniqueAcrossTheLibrary)
{
    auto plan = planFor(300, 40, 5);
    std::set<std::string> uuids;
    std::set<int64_t> collectionIds;
    std::set<int64_t> trackIds;
    std::set<std::string> titles;
    for (auto& show : plan.shows) {
        // One set takes the uuids of shows, episodes and stations together, so a clash between two
        // kinds fails as well. The second member of insert's result is false when the value was
        // already there.
        EXPECT_TRUE(uuids.insert(show.uuid).second);
        EXPECT_TRUE(titles.insert(show.title).second) << show.title;
        // Zero stands for no store id and may occur many times, so it stays out of the uniqueness
        // check.
        if (show.storeCollectionId) {
            EXPECT_TRUE(collectionIds.insert(show.storeCollectionId).second);
        }
        auto episodes = plan.episodesForShow(show);
        ASSERT_EQ(episodes.size(), 40u);
        for (auto& episode : episodes) {
            EXPECT_TRUE(uuids.insert(episode.uuid).second);
            if (episode.storeTrackId) {
                EXPECT_TRUE(trackIds.insert(episode.storeTrackId).second);
                // Stored in the short form: below the offset between the two forms of store ids.
                EXPECT_LT(episode.storeTrackId, 1000000000000);
            }
        }
    }
    for (auto& station : plan.stations)
        EXPECT_TRUE(uuids.insert(station.uuid).second);
    EXPECT_FALSE(trackIds.empty());
}

TEST(LibraryPlan, EpisodesFollowTheirShow)
{
    auto plan = planFor(60, 30, 9);
    for (auto& show : plan.shows) {
        auto episodes = plan.episodesForShow(show);
        // A second call for the same show has to start with the same episode, so callers may ask
        // again instead of keeping the list.
        EXPECT_EQ(plan.episodesForShow(show).front().uuid, episodes.front().uuid);
        int listenNow = 0;
        for (size_t i = 0; i < episodes.size(); ++i) {
            auto& episode = episodes[i];
            // Episodes come oldest first while level counts from the newest: of 30 episodes, index
            // 0 has level 29 and index 29 has level 0.
            EXPECT_EQ(episode.level, int64_t(episodes.size() - 1 - i));
            if (i > 0) {
                EXPECT_LT(episodes[i - 1].pubDate, episode.pubDate);
            }
            EXPECT_LE(episode.pubDate, LibraryPlan::referenceNow);
            EXPECT_EQ(episode.seasonNumber > 0, show.seasons);
            if (show.feedGone) {
                EXPECT_TRUE(episode.feedDeleted);
            }
            if (episode.playState == LibraryPlan::PartiallyPlayed) {
                EXPECT_GT(episode.playhead, 0);
                EXPECT_LT(episode.playhead, episode.duration);
            } else {
                EXPECT_EQ(episode.playhead, 0);
            }
            EXPECT_EQ(episode.unplayedTab, episode.userEpisode && episode.playState != LibraryPlan::Played);
            listenNow += episode.listenNow;
            // A serial show goes on from its oldest episode not yet finished.
            if (episode.listenNow && show.isSerial()) {
                for (size_t j = 0; j < i; ++j) {
                    EXPECT_TRUE(episodes[j].playState == LibraryPlan::Played || !episodes[j].userEpisode);
                }
            }
        }
        EXPECT_LE(listenNow, 1);
        if (show.hidden || !show.subscribed) {
            EXPECT_EQ(listenNow, 0);
        }
    }
}

} // namespace
