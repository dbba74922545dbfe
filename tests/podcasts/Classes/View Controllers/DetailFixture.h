/*
 * Supplies the tests of the detail page with a small library holding one show and the episodes a
 * test describes, under a fixed clock. A test calls open() first, then reads objects through the
 * accessors and makes its edits through change(), which delivers them to listeners before it
 * returns. Tear-down gives the clock back.
 */
#pragma once

#include "platform/dispatch/Clock.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace detail {

// One episode of the show "P", newest first by level.
struct Ep {
    const char* uuid;
    // Used as the sort key and also for the date: each level makes the episode one hour older.
    int64_t level;
    // The default 2 is an unplayed episode in these tests; the ones played by hand have 0 together
    // with the manual flag.
    int64_t playState { 2 };
    bool manual { false };
    bool saved { false };
    bool fromComputer { false };
};

// A library with the show "P" (the given episode limit, played episodes kept) on the main-queue context.
class DetailTest : public ::testing::Test {
protected:
    void open(int64_t episodeLimit, std::vector<Ep> episodes)
    {
        // Set before the library is built, so that anything time-dependent in it sees the same
        // moment on every run.
        pf::Clock::setVirtual(700000000.0);
        // Captures by value, because the function is stored in a member and must not refer to the
        // arguments of a finished call.
        m_library.populate = [episodeLimit, episodes](pf::ManagedObjectContext& context) {
            auto podcast = testsupport::insertPodcast(context, "P", "Show");
            podcast->setValueForKey(pf::Value(episodeLimit), kPodcastEpisodeLimit);
            podcast->setValueForKey(pf::Value(int64_t(0)), kPodcastDeletePlayedEpisodes);
            for (auto& ep : episodes) {
                auto episode = testsupport::insertEpisode(context, podcast, ep.uuid, ep.uuid);
                episode->setValueForKey(pf::Value(ep.level), kEpisodeLevel);
                episode->setValueForKey(pf::Value(ep.playState), kEpisodePlayState);
                episode->setValueForKey(pf::Value(ep.manual), kEpisodePlayStateManuallySet);
                episode->setValueForKey(pf::Value(ep.saved), kEpisodeSaved);
                episode->setValueForKey(pf::Value(ep.fromComputer), kEpisodeFromMelvik);
                // Level 3 gives 699000000 - 10800 = 698989200. The newest episode is 1000000
                // seconds, about eleven and a half days, older than the fixed clock.
                episode->setValueForKey(pf::Value(pf::Date(699000000.0 - ep.level * 3600.0)), kEpisodePubDate);
            }
        };
        m_library.build();
        // A failure here leaves open() but not the calling test.
        ASSERT_TRUE(context());
    }
    // The clock is set through static calls and outlives the fixture, so a subclass that overrides
    // this must call it.
    void TearDown() override { pf::Clock::setReal(); }

    MTManagedObjectContextRef context() { return MTDB::sharedInstance()->mainQueueContext(); }
    std::shared_ptr<MTEpisode> episode(const char* uuid)
    {
        return ManagedObjectContext_MTEpisode::episodeForUuid(*context(), uuid);
    }
    std::shared_ptr<MTPodcast> podcast() { return ManagedObjectContext_MTPodcast::podcastForUuid(*context(), "P"); }
    // Applies a change to the main-queue context; its fetched results controllers hear of it at once.
    template <typename Change> void change(Change&& apply)
    {
        apply();
        // Everything done in one apply() is processed together, so listeners get it as a single
        // batch.
        context()->processPendingChanges();
    }

    static std::vector<Ep> sixEpisodes()
    {
        return { { "E0", 0 }, { "E1", 1 }, { "E2", 2, 0, true }, { "E3", 3, 0, true, true },
            { "E4", 4, 2, false, true }, { "E5", 5, 2, false, false, true } };
    }

    // Declared first, so it exists before the library and is destroyed after it.
    testsupport::TemporaryContainer m_container;
    testsupport::LibraryFixture m_library;
};

} // namespace detail
