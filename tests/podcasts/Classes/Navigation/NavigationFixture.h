/*
 * Turns plain descriptions of shows and episodes into a library database, and runs a test's
 * questions against it from the main thread or from a worker. A test describes its shows, opens
 * them, and then looks up objects and asks its questions through call() or onContext(), which
 * return the result to the test's thread. Opening comes first, since the helpers use the context
 * it stores. The clock is virtual from opening until tear-down.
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace navigation {

constexpr double day = 86400.0;
constexpr double baseTime = 700000000.0;

// One episode as a test lays it out; times are in days after baseTime, 0 for a time not set.
struct Ep {
    // Only the pointer is kept, also when the struct is copied, so the characters must outlive
    // each use of the layout.
    const char* uuid;
    double pubDay { 0 };
    // The navigation tables expect 0 to count as played and 2, the default, as not played.
    int64_t playState { 2 };
    bool manual { false };
    double playedDay { 0 };
    float playhead { 0 };
    double duration { 0 };
    int64_t season { 0 };
    bool external { false };
    // Null leaves the attribute unset; "trailer" keeps an episode out of the questions about full
    // episodes.
    const char* type { nullptr };
    double importDay { 0 };
    int64_t level { 0 };
    int64_t number { 0 };
    bool userFlag { false };
};

// A show; hidden by default so that only the shows of the recently-played cases reach the podcast lists.
struct Show {
    const char* uuid;
    bool newestToOldest { false };
    std::vector<Ep> episodes {};
    int64_t episodeLimit { 0 };
    bool hidden { true };
    double playedDay { 0 };
    double modifiedDay { 0 };
};

// Day 2, for example, becomes 700000000 + 2 * 86400 = 700172800 seconds.
inline pf::Value dateValue(double days)
{
    return pf::Value(pf::Date(baseTime + days * day));
}

// Inserts the shows in the order given, each followed by its episodes, and does not save the
// context. Uuids are not checked for repeats, so a layout may hold the same one twice.
inline void insertShows(pf::ManagedObjectContext& context, const std::vector<Show>& shows)
{
    for (auto& show : shows) {
        auto podcast
            = std::dynamic_pointer_cast<MTPodcast>(context.insertNewObjectForEntityForName(kMTPodcastEntityName));
        podcast->setValueForKey(pf::Value(show.uuid), kPodcastUuid);
        podcast->setValueForKey(pf::Value(show.hidden), kPodcastHidden);
        // The constant is a bit position and not a mask, hence the shift. The whole attribute is
        // written, so no other flag is set.
        podcast->setValueForKey(
            pf::Value(int64_t(show.newestToOldest ? 1 << kMTPodcastFlagPlaybackNewestToOldest : 0)), kPodcastFlags);
        podcast->setValueForKey(pf::Value(show.episodeLimit), kPodcastEpisodeLimit);
        podcast->setValueForKey(pf::Value(int64_t(0)), kPodcastDeletePlayedEpisodes);
        if (show.playedDay)
            podcast->setValueForKey(dateValue(show.playedDay), kPodcastLastDatePlayed);
        if (show.modifiedDay)
            podcast->setValueForKey(dateValue(show.modifiedDay), kPodcastModifiedDate);
        for (auto& ep : show.episodes) {
            auto episode
                = std::dynamic_pointer_cast<MTEpisode>(context.insertNewObjectForEntityForName(kMTEpisodeEntityName));
            episode->setValueForKey(pf::Value(ep.uuid), kEpisodeUuid);
            // The uuid doubles as the title, so each episode has one, and episodes sharing a uuid
            // share their title too.
            episode->setValueForKey(pf::Value(ep.uuid), kEpisodeTitle);
            episode->setPodcast(podcast);
            // Zero leaves the date unset, which is how a test gets an undated episode; baseTime
            // itself therefore cannot be given as a date.
            if (ep.pubDay)
                episode->setValueForKey(dateValue(ep.pubDay), kEpisodePubDate);
            if (ep.importDay)
                episode->setValueForKey(dateValue(ep.importDay), kEpisodeImportDate);
            if (ep.playedDay)
                episode->setValueForKey(dateValue(ep.playedDay), kEpisodeLastDatePlayed);
            episode->setValueForKey(pf::Value(ep.playState), kEpisodePlayState);
            episode->setValueForKey(pf::Value(ep.manual), kEpisodePlayStateManuallySet);
            episode->setValueForKey(pf::Value(double(ep.playhead)), kEpisodePlayhead);
            episode->setValueForKey(pf::Value(ep.duration), kEpisodeDuration);
            // Left unset for 0, whereas the level and the episode number below are stored even
            // when they are zero.
            if (ep.season)
                episode->setValueForKey(pf::Value(ep.season), kEpisodeSeasonNumber);
            episode->setValueForKey(pf::Value(ep.external), kEpisodeExternalType);
            if (ep.type)
                episode->setValueForKey(pf::Value(ep.type), kEpisodeEpisodeType);
            episode->setValueForKey(pf::Value(ep.level), kEpisodeLevel);
            episode->setValueForKey(pf::Value(ep.number), kEpisodeEpisodeNumber);
            episode->setValueForKey(pf::Value(ep.userFlag), kEpisodeUserEpisode);
        }
    }
}

enum class Caller { MainThread, WorkerThread };

// The test framework accepts only letters, digits and underscores in such a name, and each must be
// unique.
inline std::string callerName(const ::testing::TestParamInfo<Caller>& info)
{
    return info.param == Caller::MainThread ? "MainThread" : "WorkerThread";
}

// A library database holding the given shows, opened through MTDB. On the main thread the queries go to the
// main-queue context; on a worker thread to the private-queue context, each call waiting on that context's queue.
class NavigationFixture : public ::testing::TestWithParam<Caller> {
protected:
    // The populate block must be in place before build(), and the context is asked for once the
    // library is built. The block copies the structs but not the strings they point at.
    void open(const std::vector<Show>& shows)
    {
        pf::Clock::setVirtual(baseTime + 100 * day);
        m_library.populate = [shows](pf::ManagedObjectContext& context) { insertShows(context, shows); };
        m_library.build();
        m_context = GetParam() == Caller::MainThread ? MTDB::sharedInstance()->mainQueueContext()
                                                     : MTDB::sharedInstance()->privateQueueContext();
        ASSERT_TRUE(m_context);
    }
    void TearDown() override
    {
        // The context is let go before the members are destroyed, and the real clock comes back so
        // that later tests in the process do not run at day 100.
        m_context.reset();
        pf::Clock::setReal();
    }

    pf::ManagedObjectContext& context() { return *m_context; }

    // Runs the work from the caller of the test's parameter.
    template <typename Work> auto call(Work&& work)
    {
        if (GetParam() == Caller::MainThread)
            return work();
        // The result is made first and assigned from the worker, so work must return a
        // default-constructible value; blocks with nothing to tell return 0. Joining before the
        // read makes the worker's write visible here.
        decltype(work()) result {};
        std::thread worker([&] { result = work(); });
        worker.join();
        return result;
    }

    // Runs the work inside a block of the context, entered from the caller of the test's parameter.
    template <typename Work> auto onContext(Work&& work)
    {
        // Two layers: call() picks the thread and performBlockAndWait enters the context's queue
        // from there. The wait keeps the references captured by the block valid.
        return call([&] {
            decltype(work()) result {};
            m_context->performBlockAndWait([&] { result = work(); });
            return result;
        });
    }

    // The object belongs to m_context, so its attributes are to be read through call() or
    // onContext().
    std::shared_ptr<MTPodcast> podcast(const char* uuid)
    {
        return onContext([&] { return ManagedObjectContext_MTPodcast::podcastForUuid(*m_context, uuid); });
    }
    std::shared_ptr<MTEpisode> episode(const char* uuid)
    {
        // Lets a table row without a reference episode pass its null straight through.
        if (!uuid)
            return nullptr;
        return onContext([&] { return ManagedObjectContext_MTEpisode::episodeForUuid(*m_context, uuid); });
    }
    // Uuids of the objects, read on the context's queue; "none" for a missing object.
    template <typename T> std::vector<std::string> uuids(const std::vector<std::shared_ptr<T>>& objects)
    {
        return onContext([&] {
            std::vector<std::string> result;
            for (auto& object : objects)
                result.push_back(object ? object->uuid().utf8() : "none");
            return result;
        });
    }
    std::string uuidOf(const std::shared_ptr<MTEpisode>& object) { return uuids(std::vector { object }).front(); }

    // Members are built in this order and destroyed in reverse, so the container is there before
    // the library and outlasts both the library and the context.
    testsupport::TemporaryContainer m_container;
    testsupport::LibraryFixture m_library;
    MTManagedObjectContextRef m_context;
};

} // namespace navigation
