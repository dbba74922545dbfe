/*
 * Checks the processor that keeps each podcast's counts of new, unplayed and my-media episodes and
 * writes the episode flags behind them. A test builds a library, registers a handler, starts the
 * processor and then changes episodes or podcasts through the main context. The results come back
 * through the private context, merges and reports on the main queue, so tests poll with waitFor()
 * and call settle() before checking that nothing more happens. Hand-made libraries pin exact
 * counts, a stale one checks batching, and a generated one is compared with counts made by the
 * store.
 */
#include "platform/dispatch/Clock.h"
#include "platform/fs/Applications.h"
#include "platform/log/LogCapture.h"
#include "platform/notifications/NotificationCenter.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Database/Updater/MTPodcastDerivedPropertyObserver.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"
#include "tests/podcasts/Classes/Database/Updater/UpdaterFixture.h"
#include "tools/podcast-library/ContainerWriter.h"

#include <atomic>
#include <map>
#include <sqlite3.h>
#include <thread>

namespace {

using Observer = MTPodcastDerivedPropertyObserver;

// The three counts of a podcast; -1 stands for an absent value.
struct Counts {
    // With every field left at -1, Counts {} means that nothing is counted: before start, for a
    // hidden podcast, and for one without episodes.
    int64_t newCount { -1 };
    int64_t unplayed { -1 };
    int64_t myMedia { -1 };
    bool operator==(const Counts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the three
// counts in words instead of raw bytes.
void PrintTo(const Counts& counts, std::ostream* out)
{
    *out << "new " << counts.newCount << ", unplayed " << counts.unplayed << ", my media " << counts.myMedia;
}

// Keeps an absent value apart from a real 0: a podcast whose episodes are all played counts 0
// unplayed, one without episodes counts nothing.
int64_t orAbsent(const pf::Value& value)
{
    return value.isNone() ? -1 : value.int64Value();
}

// Reads what the processor holds, not the store. The new count is fetched by key because
// countOfNewEpisodesForPodcast() answers 0 even while the key holds 1. The three reads are
// separate calls, so tests wait for the whole triple instead of trusting a single look.
Counts processorCounts(const pf::String& uuid)
{
    auto observer = Observer::sharedInstance();
    return { orAbsent(observer->derivedPropertyValueForKey(kCountOfNewEpisodesKey, uuid)),
        orAbsent(observer->countOfUnplayedEpisodesForPodcast(uuid)),
        orAbsent(observer->countOfMyMediaEpisodesForPodcast(uuid)) };
}

// Runs the work on a thread of its own, so that the test's main thread never waits on the private context.
template <typename Work> void offMain(Work&& work)
{
    // The join makes the call synchronous, so the work may capture the caller's locals by
    // reference.
    std::thread thread(std::forward<Work>(work));
    thread.join();
}

// Records the processor's reports for the tests. Handlers run on the main thread and the tests
// read there too, so the recorded list needs no lock.
class DerivedPropertiesTest : public updater::LibraryTest {
protected:
    // The handlers capture this fixture while the observer is a shared instance that outlives it,
    // so each token has to be removed here. The clock goes back to real time so that later tests
    // do not inherit the virtual one.
    void TearDown() override
    {
        for (auto& token : m_tokens)
            Observer::sharedInstance()->removeDerivedPropertyChangeHandler(token);
        pf::Clock::setReal();
    }

    // Starts the processor with a handler that records every report on the main queue.
    void start()
    {
        auto observer = Observer::sharedInstance();
        // Registered before the start, so that the very first counts are recorded as well.
        m_tokens.push_back(
            observer->addDerivedPropertyChangeHandler([this](const pf::String& uuid, const pf::Dictionary& values) {
                EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
                m_reports.emplace_back(uuid.utf8(), values);
            }));
        observer->start();
    }
    // Keeps the main queue running while it waits. Reports and merges are delivered there, so a
    // plain sleep on this thread would hold back the very thing waited for.
    bool waitFor(const std::function<bool()>& condition) { return pf::testing::runMainUntil(condition, 60); }
    // Lets queued work (reconciliation, recounts, flag saves and the merges they cause) run out.
    void settle()
    {
        // Each round drains the processor's queue, then the private context, then the main queue.
        // Work in one stage can queue more in a stage already drained, such as a save that merges
        // and causes a recount, so one pass is not enough.
        for (int round = 0; round < 4; ++round) {
            // Turns true when the processor's queue gets to this marker block, behind the work
            // queued earlier.
            std::atomic<bool> reached { false };
            Observer::sharedInstance()->enqueueWorkBlock([&] { reached = true; });
            ASSERT_TRUE(waitFor([&] { return reached.load(); }));
            offMain([&] { background()->performBlockAndWait([] {}); });
            pf::testing::runMainUntilIdle();
        }
    }
    // Counts from the start of the test, so a check for no further reports compares with a number
    // taken earlier.
    size_t reportsFor(const std::string& uuid) const
    {
        return std::count_if(m_reports.begin(), m_reports.end(), [&](auto& report) { return report.first == uuid; });
    }

    std::vector<pf::String> m_tokens;
    // Kept in order of arrival: back() is the latest report. Each entry holds the podcast's uuid
    // and the values handed over with it.
    std::vector<std::pair<std::string, pf::Dictionary>> m_reports;
};

// ---- A small hand-made library for the exact cases.

struct Ep {
    const char* uuid;
    // Position in the podcast, 0 being the newest; openLibrary() also derives the publication date
    // from it.
    int64_t level;
    // 0 is played and 2 is unplayed.
    int64_t playState;
    bool isNew { false };
    bool onTab { false }; // the stored flags, as a finished earlier pass left them
    bool user { false };
    bool external { false };
};

// Builds one podcast from a short list of rows, so that each expected count can be worked out by
// hand. The rows hold stored flags, which a test may set wrong on purpose to see the processor
// correct them.
class HandMadeLibraryTest : public DerivedPropertiesTest {
protected:
    // Podcast P: limit 1 (the newest episode), played episodes kept. P1 (newest, unplayed, new) is limited; P2
    // (played automatically) is one of the other episodes; P3 (unplayed, never touched) is on no tab.
    void openLibrary(std::vector<Ep> episodes, int64_t episodeLimit = 1)
    {
        // A virtual clock makes everything that depends on recency repeatable. It is 1,000,000
        // seconds, about eleven and a half days, past the newest episode's date.
        pf::Clock::setVirtual(700000000.0);
        m_library.populate = [episodes, episodeLimit](pf::ManagedObjectContext& context) {
            auto podcast = testsupport::insertPodcast(context, "P", "Podcast");
            // Both settings get plain values and not sentinels, so the shared defaults cannot
            // change the expected counts.
            podcast->setValueForKey(pf::Value(episodeLimit), kPodcastEpisodeLimit);
            podcast->setValueForKey(pf::Value(int64_t(0)), kPodcastDeletePlayedEpisodes);
            // Q stays without episodes. Such a podcast reports each recount, which lets a test
            // notice a recount that should not have happened.
            testsupport::insertPodcast(context, "Q", "Other");
            for (auto& ep : episodes) {
                auto episode = testsupport::insertEpisode(context, podcast, ep.uuid, ep.uuid);
                episode->setValueForKey(pf::Value(ep.level), kEpisodeLevel);
                episode->setValueForKey(pf::Value(ep.playState), kEpisodePlayState);
                episode->setValueForKey(pf::Value(false), kEpisodePlayStateManuallySet);
                episode->setValueForKey(pf::Value(ep.isNew), kEpisodeIsNew);
                episode->setValueForKey(pf::Value(ep.onTab), kEpisodeUnplayedTab);
                episode->setValueForKey(pf::Value(ep.user), kEpisodeUserEpisode);
                episode->setValueForKey(pf::Value(ep.external), kEpisodeExternalType);
                // One day earlier for each level: level 0 gives 699000000 and level 2 gives
                // 698827200, so dates and levels agree on the order.
                episode->setValueForKey(pf::Value(pf::Date(699000000.0 - ep.level * 86400.0)), kEpisodePubDate);
            }
        };
        m_library.build();
        ASSERT_TRUE(main());
    }
    // Static, so that a populate lambda without captures can call it too. The stored flags already
    // match the truth, so a test that wants flag writes must alter a row first.
    static std::vector<Ep> threeEpisodes()
    {
        // Stored flags as a finished pass leaves them: unplayedTab marks what the tab shows unplayed.
        return { { "P1", 0, 2, true, true, true }, { "P2", 1, 0, false, false, true }, { "P3", 2, 2 } };
    }
    // Runs the read on the private context's queue and hands the result back. The result type must
    // be default constructible. Return plain values such as strings, because managed objects
    // belong to their context's queue and must not be used from the test's thread.
    template <typename Read> auto inBackground(Read&& read)
    {
        decltype(read(*background())) result {};
        offMain([&] { background()->performBlockAndWait([&] { result = read(*background()); }); });
        return result;
    }
};

TEST_F(HandMadeLibraryTest, CountsNewUnplayedAndMyMediaEpisodes)
{
    openLibrary(threeEpisodes());
    EXPECT_EQ(processorCounts("P"), Counts {}) << "nothing is counted before start";
    start();
    // P1 is the one new episode and the one unplayed episode within the limit. P1 and P2 are both
    // on the tab and not external, which makes 2 for my media. P3 is unplayed but beyond the limit
    // of 1, so it counts nowhere.
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 1, 1, 2 }; }));
    // This getter answers 0 although the key holds 1 at the same moment; the two must not be used
    // for each other.
    EXPECT_EQ(Observer::sharedInstance()->countOfNewEpisodesForPodcast("P"), pf::Value(uint64_t(0)));
    // An empty uuid names no podcast: reading gives no value, and writing is refused with false.
    EXPECT_EQ(Observer::sharedInstance()->derivedPropertyValueForKey(kCountOfUnplayedEpisodesKey, ""), pf::Value());
    EXPECT_FALSE(Observer::sharedInstance()->setDerivedPropertyValue(pf::Value(1), kCountOfNewEpisodesKey, ""));
}

TEST_F(HandMadeLibraryTest, AHandlerRemovedBeforeItsReportArrivesIsNotCalled)
{
    openLibrary(threeEpisodes());
    start();
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 1, 1, 2 }; }));
    settle();
    // Shared with the handlers by value, so the counter lives as long as a handler that could
    // still be called.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto observer = Observer::sharedInstance();
    auto kept
        = observer->addDerivedPropertyChangeHandler([calls](const pf::String&, const pf::Dictionary&) { ++*calls; });
    // Adds 100 where the other adds 1, so a wrong total tells which handler ran.
    auto removed = observer->addDerivedPropertyChangeHandler(
        [calls](const pf::String&, const pf::Dictionary&) { *calls += 100; });
    m_tokens.push_back(kept);
    // The report is queued for the main queue, which cannot run before runMainUntilIdle() because
    // this code occupies the main thread. The removal therefore falls between queueing and
    // delivery, and the handler must be looked up again on delivery.
    observer->notifyObserversForPodcast("P");
    observer->removeDerivedPropertyChangeHandler(removed);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(calls->load(), 1);
}

TEST_F(HandMadeLibraryTest, NextEpisodeGetsTheListenNowMarkWithoutASave)
{
    openLibrary(threeEpisodes());
    start();
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 1, 1, 2 }; }));
    settle();
    // The expected episode comes from the same recency helper, asked on the private context,
    // instead of being fixed by name; only its uuid leaves the block.
    auto next = inBackground([](pf::ManagedObjectContext& context) {
        auto episode = MTRecencyUtil::nextEpisodeToPlayForPodcastUuid("P", context);
        return episode ? episode->uuid().utf8() : std::string("none");
    });
    ASSERT_NE(next, "none");
    auto marked = inBackground([&](pf::ManagedObjectContext& context) {
        std::vector<std::string> uuids;
        for (auto* uuid : { "P1", "P2", "P3" }) {
            if (ManagedObjectContext_MTEpisode::episodeForUuid(context, uuid)->listenNowEpisode())
                uuids.push_back(uuid);
        }
        return uuids;
    });
    EXPECT_EQ(marked, std::vector<std::string> { next });
    EXPECT_TRUE(inBackground([](pf::ManagedObjectContext& context) { return context.hasChanges(); }))
        << "the listen-now mark alone waits for the context's next save";
    // The main context does not see the mark, since nothing has been saved that could be merged
    // into it.
    EXPECT_FALSE(ManagedObjectContext_MTEpisode::episodeForUuid(*main(), next.c_str())->listenNowEpisode());
}

TEST_F(HandMadeLibraryTest, NewEpisodeThatIsNotAUserEpisodeLosesItsMark)
{
    // P3 left the user's episodes since the last pass: its stale flag brings it into the update.
    auto episodes = threeEpisodes();
    // New and marked as a user episode, although P3 lies beyond the limit; the pass must take away
    // both marks.
    episodes[2].isNew = true;
    episodes[2].user = true;
    openLibrary(episodes);
    start();
    // The main context shows the cleared mark only after the private context has saved and the
    // save has been merged, so it is polled together with the counts.
    ASSERT_TRUE(waitFor([&] {
        auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P3");
        return !episode->isNew() && processorCounts("P") == Counts { 1, 1, 2 };
    }));
    auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P3");
    EXPECT_EQ(episode->isNewSource(), 11);
    EXPECT_FALSE(episode->userEpisode());
    EXPECT_TRUE(ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P1")->isNew());
}

TEST_F(HandMadeLibraryTest, StaleTabFlagsAreWrittenAndSaved)
{
    auto episodes = threeEpisodes();
    // P1 lacks a flag it should have and P3 has two it should not, so the pass must both set and
    // clear.
    episodes[0].onTab = false;
    episodes[2].onTab = true;
    episodes[2].user = true;
    openLibrary(episodes);
    start();
    ASSERT_TRUE(waitFor([&] {
        return ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P1")->unplayedTab()
            && !ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P3")->unplayedTab();
    }));
    EXPECT_FALSE(ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P3")->userEpisode());
    EXPECT_FALSE(ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P2")->unplayedTab())
        << "a played episode is not on the unplayed tab's unplayed list";
}

TEST_F(HandMadeLibraryTest, EpisodeLimitChangeRecountsThatPodcastOnly)
{
    openLibrary(threeEpisodes());
    start();
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 1, 1, 2 }; }));
    settle();
    // Kept to show that a limit change recounts through the existing episode observer and does not
    // replace it.
    auto observerBefore = Observer::sharedInstance()->episodeObserverForPodcastUuid("P");
    const size_t otherReports = reportsFor("Q");

    // A limit of 0 means no limit: P3 joins the tab, so unplayed goes from 1 to 2 and my media
    // from 2 to 3, while the new count stays 1.
    podcast(*main(), "P")->setEpisodeLimit(0);
    ASSERT_TRUE(main()->save());
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 1, 2, 3 }; }));
    settle();
    EXPECT_EQ(Observer::sharedInstance()->episodeObserverForPodcastUuid("P"), observerBefore);
    EXPECT_EQ(reportsFor("Q"), otherReports) << "Q has no episodes: any recount of it would be reported";
}

TEST_F(HandMadeLibraryTest, AddedPodcastIsCountedOnceAndHiddenOneIsDropped)
{
    openLibrary(threeEpisodes());
    start();
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 1, 1, 2 }; }));
    settle();

    testsupport::insertPodcast(*main(), "R", "Added");
    ASSERT_TRUE(main()->save());
    ASSERT_TRUE(waitFor([&] { return reportsFor("R") >= 1; }));
    settle();
    EXPECT_EQ(reportsFor("R"), 1u) << "an episodeless podcast reports every recount; it got only its first one";
    EXPECT_TRUE(Observer::sharedInstance()->episodeObserverForPodcastUuid("R"));

    // Hiding has to work like removal: the counts go, and so does the episode observer.
    podcast(*main(), "P")->setHidden(true);
    ASSERT_TRUE(main()->save());
    // The drop is announced by a report with an empty dictionary. The list cannot be empty here,
    // as the report for R was awaited above.
    ASSERT_TRUE(waitFor([&] { return m_reports.back().first == "P" && m_reports.back().second.isEmpty(); }));
    EXPECT_EQ(processorCounts("P"), Counts {});
    EXPECT_FALSE(Observer::sharedInstance()->episodeObserverForPodcastUuid("P"));
}

TEST_F(HandMadeLibraryTest, LastEpisodeDeletedClearsTheNextEpisode)
{
    // P1 is unplayed and on the tab but not new, hence the expected counts 0, 1, 1.
    openLibrary({ { "P1", 0, 2, false, true, true } });
    // Saved before the start, so that there is a next episode to be cleared once the podcast has
    // none left.
    podcast(*main(), "P")->setNextEpisodeUuid("P1");
    ASSERT_TRUE(main()->save());
    start();
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 0, 1, 1 }; }));
    settle();

    main()->deleteObject(ManagedObjectContext_MTEpisode::episodeForUuid(*main(), "P1"));
    ASSERT_TRUE(main()->save());
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts {}; }));
    settle();
    auto next
        = inBackground([](pf::ManagedObjectContext& context) { return podcast(context, "P")->nextEpisodeUuid(); });
    EXPECT_TRUE(next.isNull());
}

// Handlers get a copy taken under the podcast's lock: what a handler kept does not change under it later.
TEST_F(HandMadeLibraryTest, HandlersReceiveACopyOfTheCounts)
{
    openLibrary(threeEpisodes());
    start();
    ASSERT_TRUE(waitFor([] { return processorCounts("P") == Counts { 1, 1, 2 }; }));
    settle();
    // Copies the list before the play below. If the reported dictionaries shared storage with the
    // processor, the value read from this copy would drop from 1 to 0.
    const auto kept = m_reports;
    ASSERT_FALSE(kept.empty());
    const pf::Dictionary first = std::find_if(kept.begin(), kept.end(), [](auto& r) { return r.first == "P"; })->second;
    EXPECT_EQ(first[kCountOfUnplayedEpisodesKey], pf::Value(uint64_t(1)));

    // P1 was the only unplayed episode on the tab, so the count falls to 0 and a further report
    // follows.
    MTLibrary::sharedInstance()->setPlayed(true, true, "P1");
    ASSERT_TRUE(waitFor([] { return processorCounts("P").unplayed == 0; }));
    settle();
    EXPECT_EQ(first[kCountOfUnplayedEpisodesKey], pf::Value(uint64_t(1)));
    EXPECT_EQ(m_reports.back().second[kCountOfUnplayedEpisodesKey], pf::Value(uint64_t(0)));
}

TEST_F(HandMadeLibraryTest, HandlerRegistry)
{
    openLibrary(threeEpisodes());
    // The processor is not started here; handlers can be registered and removed without it. The
    // expected size of 1 relies on earlier tests having removed theirs.
    auto observer = Observer::sharedInstance();
    auto token = observer->addDerivedPropertyChangeHandler([](const pf::String&, const pf::Dictionary&) {});
    // An empty token matches no handler and must leave the registered one in place.
    observer->removeDerivedPropertyChangeHandler("");
    EXPECT_EQ(observer->handlers().size(), 1u);
    observer->removeDerivedPropertyChangeHandler(token);
    EXPECT_TRUE(observer->handlers().empty());
}

// ---- Start-up over a library whose every flag is stale.

class StaleLibraryTest : public HandMadeLibraryTest {
protected:
    // Twelve shows of three episodes give 36 episodes, all of them stale at the start.
    static constexpr int shows = 12;

    // Every show as P of the hand-made library, with each stored tab and user flag the opposite of the truth.
    void openStaleLibrary()
    {
        pf::Clock::setVirtual(700000000.0);
        m_library.populate = [](pf::ManagedObjectContext& context) {
            for (int show = 0; show < shows; ++show) {
                const std::string uuid = "S" + std::to_string(show);
                auto podcast = testsupport::insertPodcast(context, uuid.c_str(), uuid.c_str());
                podcast->setValueForKey(pf::Value(int64_t(1)), kPodcastEpisodeLimit);
                podcast->setValueForKey(pf::Value(int64_t(0)), kPodcastDeletePlayedEpisodes);
                // Counts along with the rows, whose levels are 0, 1 and 2, so dates and levels
                // agree here too.
                int level = 0;
                for (auto& ep : threeEpisodes()) {
                    const std::string episodeUuid = uuid + "-" + ep.uuid;
                    auto episode = testsupport::insertEpisode(context, podcast, episodeUuid.c_str(), ep.uuid);
                    episode->setValueForKey(pf::Value(ep.level), kEpisodeLevel);
                    episode->setValueForKey(pf::Value(ep.playState), kEpisodePlayState);
                    episode->setValueForKey(pf::Value(false), kEpisodePlayStateManuallySet);
                    episode->setValueForKey(pf::Value(ep.isNew), kEpisodeIsNew);
                    // Both flags are stored inverted, so no episode is right by chance. Limit and
                    // play states match those of podcast P, so each show must still reach the
                    // counts 1, 1, 2.
                    episode->setValueForKey(pf::Value(!ep.onTab), kEpisodeUnplayedTab);
                    episode->setValueForKey(pf::Value(!ep.user), kEpisodeUserEpisode);
                    episode->setValueForKey(pf::Value(pf::Date(699000000.0 - level++ * 86400.0)), kEpisodePubDate);
                }
            }
        };
        m_library.build();
        ASSERT_TRUE(main());
    }
    // Compares each stored flag with its predicate, evaluated in memory on the private context. An
    // episode is also stale when it is new without being a user episode. The result is a list of
    // uuids, so a failure names the episodes.
    std::vector<std::string> staleEpisodes()
    {
        return inBackground([](pf::ManagedObjectContext& context) {
            std::vector<std::string> stale;
            for (int show = 0; show < shows; ++show) {
                const std::string uuid = "S" + std::to_string(show);
                // The tab predicate alone also accepts played episodes such as P2, but the stored
                // flag marks the unplayed ones only, so the two conditions are joined.
                auto tab = Predicate_MTAdditions::AND(
                    MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(uuid.c_str(), context),
                    MTEpisode::predicateForPlayed(false));
                auto user = MTEpisode::predicateForUserEpisodesOnPodcastUuid(uuid.c_str(), context);
                for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(context, kMTEpisodeEntityName,
                         MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid.c_str()), {})) {
                    auto episode = std::dynamic_pointer_cast<MTEpisode>(object);
                    const pf::Value value(episode);
                    if (episode->unplayedTab() != tab->evaluate(value)
                        || episode->userEpisode() != user->evaluate(value)
                        || (episode->isNew() && !episode->userEpisode()))
                        stale.push_back(episode->uuid().utf8());
                }
            }
            return stale;
        });
    }
};

TEST_F(StaleLibraryTest, StartUpWritesEveryShowsFlagsInOneBatch)
{
    openStaleLibrary();
    // Proves that the starting point is wrong everywhere; otherwise an empty list at the end would
    // show nothing.
    ASSERT_EQ(staleEpisodes().size(), size_t(shows * 3));
    // Atomic because the notification arrives on the private context's thread. Observing
    // background() alone keeps saves of the main context out of the count, and registering after
    // the build leaves out the saves that made the library.
    std::atomic<int> saves { 0 };
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::ManagedObjectContextDidSaveNotification, background(), nullptr, [&](const pf::Notification&) { ++saves; });
    start();
    ASSERT_TRUE(waitFor([] {
        for (int show = 0; show < shows; ++show) {
            if (processorCounts(("S" + std::to_string(show)).c_str()) != Counts { 1, 1, 2 })
                return false;
        }
        return true;
    }));
    settle();
    // The observer captures a local by reference, so it is removed before that local goes out of
    // scope.
    pf::NotificationCenter::defaultCenter()->removeObserver(token);

    EXPECT_EQ(staleEpisodes(), std::vector<std::string> {}) << "every flag is written";
    EXPECT_EQ(saves.load(), 1) << "one save for every show's flags, not one per show";
    // Each episode query rebuilt its results for the one save that touched its episodes, and for no other.
    for (int show = 0; show < shows; ++show) {
        const std::string uuid = "S" + std::to_string(show);
        auto observer = Observer::sharedInstance()->episodeObserverForPodcastUuid(uuid.c_str());
        ASSERT_TRUE(observer) << uuid;
        uint64_t rebuilds = 0;
        // The query belongs to the private context, so its rebuild counter is read on that
        // context's queue.
        offMain([&] { background()->performBlockAndWait([&] { rebuilds = observer->_frc()->contentRebuilds(); }); });
        EXPECT_EQ(rebuilds, 1u) << uuid;
    }
}

// A store error inside the flag update is logged and ends that update; the process and the context's queue go on.
TEST_F(HandMadeLibraryTest, AFailedFlagUpdateIsLoggedAndEndsTheUpdate)
{
    auto episodes = threeEpisodes();
    // Gives the update something to correct; with flags already right it would have no reason to
    // reach the store.
    episodes[0].onTab = false;
    openLibrary(episodes);
    pf::testing::LogCapture capture;
    // The processor is never started in this test: the update is called directly, so the log line
    // can only come from this call.
    auto observer = Observer::sharedInstance();
    offMain([&] {
        background()->performBlockAndWait([&] {
            auto& context = *background();
            // Fetched while the table still exists, so the failure has to come from the update's
            // own access to the store.
            Observer::Episodes list = ManagedObjectContext_MTAdditions::objectsInEntity(
                context, kMTEpisodeEntityName, MTEpisode::predicateForAllEpisodesOnPodcastUuid("P"), {});
            ASSERT_EQ(list.size(), 3u);
            // Queued on this context, to run once this block is over.
            observer->updateFlagForEpisodes(list,
                MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid("P", context),
                MTEpisode::predicateForUserEpisodesOnPodcastUuid("P", context), "P", context);
            // Another connection takes the episodes' table away, so the update's fetch fails.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(testsupport::LibraryFixture::databasePath().utf8().c_str(), &raw), SQLITE_OK);
            EXPECT_EQ(
                sqlite3_exec(raw, "ALTER TABLE ent_MTEpisode RENAME TO ent_Gone", nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(raw);
            sqlite3_close(raw);
        });
        std::atomic<bool> ran { false };
        // The queue runs blocks in order, so when this one has run the update queued before it has
        // ended too, and its log line can be checked.
        background()->performBlockAndWait([&] { ran = true; });
        EXPECT_TRUE(ran.load()) << "the context's queue still runs blocks";
    });
    EXPECT_TRUE(capture.contains("Episode flag update abandoned"));
}

TEST(DerivedPropertyCounting, CountsOverAnEpisodeList)
{
    // An empty list gives no value instead of 0, which is why a podcast without episodes compares
    // equal to Counts {}.
    EXPECT_FALSE(Observer::countOfNewEpisodesForEpisodes({}));
    EXPECT_FALSE(Observer::countOfUnplayedEpisodesForEpisodes({}, Predicate_MTAdditions::truePredicate()));
    EXPECT_FALSE(Observer::dateOfNewestEpisodeForEpisodes({}));
    EXPECT_TRUE(Observer::uuidOfNewestEpisodeForEpisodes({}).isNull());
}

// ---- A generated library: counts and flags agree with the store's own counting through inserts, plays and deletes.

class GeneratedLibraryTest : public DerivedPropertiesTest {
protected:
    void SetUp() override
    {
        // Uses the generator's own reference time, so that the ages of the generated episodes come
        // out the same on each run.
        pf::Clock::setVirtual(LibraryPlan::referenceNow);
        LibraryOptions options;
        options.outputPath = m_container.root().appendingPathComponent("Containers").utf8();
        options.shows = 8;
        options.episodesPerShow = 12;
        options.stations = 0;
        // A fixed seed keeps the generated library, and with it the podcasts the tests pick, the
        // same from run to run.
        options.seed = 20;
        ContainerWriter writer(options);
        std::string error;
        ASSERT_TRUE(writer.write(&error)) << error;
        ASSERT_TRUE(main());
        for (auto& podcast : ManagedObjectContext_MTAdditions::objectsInEntity(
                 *main(), kMTPodcastEntityName, MTPodcast::predicateForAllPodcasts(), {}))
            m_visible.push_back(podcast->stringForKey(kPodcastUuid));
        // followInsertsPlaysAndDeletes() uses the entries 1 and 2, so at least three visible
        // podcasts are needed.
        ASSERT_GE(m_visible.size(), 3u);
    }

    // The counts as the store counts them with SQL, from the same predicates.
    Counts storeCounts(const pf::String& uuid)
    {
        auto& context = *main();
        // Limits each count to this podcast's episodes, so the predicates passed in need not do
        // so.
        auto count = [&](const pf::PredicateRef& predicate) {
            return int64_t(ManagedObjectContext_MTAdditions::countOfObjectsInEntity(context, kMTEpisodeEntityName,
                Predicate_MTAdditions::AND(MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid), predicate)));
        };
        // Without episodes the processor holds no values at all, so three zeros would never match.
        if (count(Predicate_MTAdditions::truePredicate()) == 0)
            return {};
        // The tab is the common base: unplayed takes its unplayed episodes, my media those that
        // are not external. The new count looks at all episodes of the podcast, on the tab or not.
        auto tab = MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(uuid, context);
        return { count(MTEpisode::predicateForIsNew(true)),
            count(Predicate_MTAdditions::AND(tab, MTEpisode::predicateForPlayed(false))),
            count(Predicate_MTAdditions::AND(tab, MTEpisode::predicateForExternalType(false))) };
    }
    // Every visible podcast's counts match the store's, and every stored flag matches its predicate.
    bool consistent()
    {
        // Reads flags through the main context, so it can turn true only after the processor's
        // save has been merged. That makes it a condition to poll, not one to check once.
        for (auto& uuid : m_visible) {
            if (processorCounts(uuid) != storeCounts(uuid))
                return false;
            auto tab
                = Predicate_MTAdditions::AND(MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(uuid, *main()),
                    MTEpisode::predicateForPlayed(false));
            auto user = MTEpisode::predicateForUserEpisodesOnPodcastUuid(uuid, *main());
            for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(
                     *main(), kMTEpisodeEntityName, MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid), {})) {
                auto episode = std::dynamic_pointer_cast<MTEpisode>(object);
                const pf::Value value(episode);
                if (episode->unplayedTab() != tab->evaluate(value) || episode->userEpisode() != user->evaluate(value)
                    || (episode->isNew() && !episode->userEpisode()))
                    return false;
            }
        }
        return true;
    }
    void expectConsistent(const char* after)
    {
        // A match may be a passing one with work still queued, so the counts are compared again
        // after settling. The second comparison goes podcast by podcast, so that a failure prints
        // both triples.
        EXPECT_TRUE(waitFor([&] { return consistent(); })) << "after " << after;
        settle();
        for (auto& uuid : m_visible)
            EXPECT_EQ(processorCounts(uuid), storeCounts(uuid)) << "podcast " << uuid.utf8() << " after " << after;
    }
    // An unplayed episode on the podcast's unplayed tab.
    pf::String unplayedOnTab(const pf::String& uuid)
    {
        // Gives a null string when the podcast has no such episode; the caller then tries the next
        // podcast.
        auto episodes = ManagedObjectContext_MTAdditions::objectsInEntity(*main(), kMTEpisodeEntityName,
            Predicate_MTAdditions::AND(MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(uuid, *main()),
                MTEpisode::predicateForPlayed(false)),
            {});
        return episodes.empty() ? pf::String() : episodes.front()->stringForKey(kEpisodeUuid);
    }

    // Plays, inserts and deletes episodes of three podcasts, with the counts and flags checked after each.
    void followInsertsPlaysAndDeletes();

    // Uuids of the podcasts that are not hidden, in the order of a fetch without a sort. The tests
    // use positions only to pick different podcasts.
    std::vector<pf::String> m_visible;
};

TEST_F(GeneratedLibraryTest, CountsAndFlagsFollowInsertsPlaysAndDeletes)
{
    start();
    followInsertsPlaysAndDeletes();
}

// With one podcast's episodes kept loaded, every other podcast's episodes are faults between its recounts, and are
// read again when a change reaches them.
TEST_F(GeneratedLibraryTest, EpisodesTurnedIntoFaultsAreCountedAgainAfterChanges)
{
    // Remembers the limit in force, because the observer is shared and later tests expect it
    // unchanged.
    auto observer = Observer::sharedInstance();
    const size_t kept = observer->loadedEpisodeListsLimit();
    // Restores the limit from its destructor, so that it also happens when a failed assertion
    // returns early.
    struct Restore {
        size_t limit;
        ~Restore() { Observer::sharedInstance()->setLoadedEpisodeListsLimit(limit); }
    } restore { kept };
    // Lowered before the start, so that the first pass over all podcasts already turns the lists
    // it has finished with into faults.
    observer->setLoadedEpisodeListsLimit(1);
    start();
    ASSERT_TRUE(waitFor([&] { return consistent(); }));
    settle();
    // Podcasts whose episode list holds a loaded episode without unsaved changes (those stay until saved).
    size_t loaded = 0;
    // One block on the context's queue looks at all lists, so none can be loaded or turned into
    // faults between two looks.
    offMain([&] {
        background()->performBlockAndWait([&] {
            for (auto& uuid : m_visible) {
                auto episodes = observer->episodeObserverForPodcastUuid(uuid)->_frc()->fetchedObjects().value_or(
                    Observer::Episodes {});
                loaded += std::any_of(episodes.begin(), episodes.end(),
                    [](auto& episode) { return !episode->isFault() && !episode->hasChanges(); });
            }
        });
    });
    // Equal to the limit of 1. The steps that follow therefore change podcasts whose episodes
    // mostly have to be read from the store again.
    EXPECT_EQ(loaded, 1u);
    followInsertsPlaysAndDeletes();
}

void GeneratedLibraryTest::followInsertsPlaysAndDeletes()
{
    expectConsistent("start");
    for (auto& uuid : m_visible)
        EXPECT_GE(reportsFor(uuid.utf8()), 1u) << "every podcast's first count reaches the handlers";

    // Play an unplayed episode of the first podcast that has one.
    pf::String played, playedPodcast;
    // Not every podcast need have an unplayed episode on its tab, so the first that has one is
    // taken; the assertion after the loop catches a library with none.
    for (auto& uuid : m_visible) {
        if (!(played = unplayedOnTab(uuid)).isNull()) {
            playedPodcast = uuid;
            break;
        }
    }
    ASSERT_FALSE(played.isNull());
    // Taken after the counts have settled, so that the play alone accounts for the difference of
    // one.
    const Counts beforePlay = processorCounts(playedPodcast);
    ASSERT_TRUE(MTLibrary::sharedInstance()->setPlayed(true, true, played));
    expectConsistent("a play");
    EXPECT_EQ(processorCounts(playedPodcast).unplayed, beforePlay.unplayed - 1);

    // A new episode arrives in another podcast: newest, unplayed, new.
    const pf::String target = m_visible[1];
    // Taken after the play has been checked, in case this is the podcast that was played.
    const Counts beforeInsert = processorCounts(target);
    auto podcast = this->podcast(*main(), target.utf8().c_str());
    auto episode = std::dynamic_pointer_cast<MTEpisode>(main()->insertNewObjectForEntityForName(kMTEpisodeEntityName));
    episode->setValueForKey(pf::Value("GENERATED-NEW-EPISODE"), kEpisodeUuid);
    episode->setValueForKey(pf::Value("Just published"), kEpisodeTitle);
    episode->setPodcast(podcast);
    // Dated at the clock's present, which puts it ahead of the older episodes; state 2 makes it
    // unplayed.
    episode->setValueForKey(pf::Value(pf::Date(LibraryPlan::referenceNow)), kEpisodePubDate);
    episode->setValueForKey(pf::Value(int64_t(2)), kEpisodePlayState);
    episode->setValueForKey(pf::Value(true), kEpisodeIsNew);
    ASSERT_TRUE(main()->save());
    expectConsistent("an insert");
    // Only a difference is required: with an episode limit the newcomer can push another episode
    // off the tab, so the exact counts depend on the podcast's settings. The store comparison
    // above has already checked them.
    EXPECT_NE(processorCounts(target), beforeInsert);

    // Every episode of a third podcast is deleted.
    const pf::String emptied = m_visible[2];
    // The uuids are gathered first, since the delete call takes them as a set and the fetched
    // objects do not outlast the rows.
    std::set<pf::String> doomed;
    for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(
             *main(), kMTEpisodeEntityName, MTEpisode::predicateForAllEpisodesOnPodcastUuid(emptied), {}))
        doomed.insert(object->stringForKey(kEpisodeUuid));
    ASSERT_FALSE(doomed.empty());
    MTLibrary::sharedInstance()->_deleteEpisodeUuids(doomed, true, true);
    expectConsistent("deletes");
    // The counts must disappear, not fall to 0.
    EXPECT_EQ(processorCounts(emptied), Counts {});
}

} // namespace
