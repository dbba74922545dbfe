/*
 * Runs a podcast and episode processor against a small library and checks its start, observers,
 * timer, refreshes and raised errors. TestEpisodeProcessor supplies the predicates and records
 * reports and refreshes, while BareProcessor leaves the abstract operations to the base classes.
 * Each test begins with two saved podcasts of one episode each, under a virtual clock. Tests that
 * run the processor first set any duration or keys, then call start, then use settle so that
 * queued work is done before results are read.
 */
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Exception.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/Updater/MTPodcastAndEpisodeProcessor.h"
#include "tests/podcasts/Classes/Database/Updater/UpdaterFixture.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

using updater::sorted;

// A processor over every visible podcast with one episode query each; it records what reaches it.
class TestEpisodeProcessor : public MTPodcastAndEpisodeProcessor {
public:
    static std::shared_ptr<TestEpisodeProcessor> sharedInstance()
    {
        return sharedInstanceOf<TestEpisodeProcessor>("TestEpisodeProcessor");
    }

    pf::PredicateRef podcastPredicate() override { return MTPodcast::predicateForAllPodcasts(); }
    pf::PredicateRef episodePredicateForPodcast(const pf::String& uuid) override
    {
        // The null predicate for "P-nil" sets up the case of a podcast that has no episode query.
        return uuid == "P-nil" ? nullptr : MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid);
    }
    void episodeResultsChangedForPodcast(
        const pf::String& uuid, const std::optional<pf::Set>& deleted, const pf::Set& inserted) override
    {
        // Reports and the test's reads may come from different threads, so both take this lock. A
        // report is stored as text: no deleted set and one inserted episode give none / { "P1-E1"
        // }. Of the deleted entries just the first in sorted order is kept.
        std::lock_guard<std::mutex> locked(m_lock);
        m_episodeReports[uuid.utf8()].push_back(
            sorted(deleted).front() + " / " + ::testing::PrintToString(sorted(inserted)));
    }
    double updatePredicateDuration() override { return duration; }
    pf::Set defaultPropertiesThatAffectPredicate() override { return keys; }
    void updatePredicate() override
    {
        // Counts before the base class does its work, so a test that sees the new count cannot
        // assume the refresh has finished.
        ++updates;
        MTPodcastAndEpisodeProcessor::updatePredicate();
    }

    std::map<std::string, std::vector<std::string>> episodeReports()
    {
        // Returns a copy made under the lock, so callers can index it freely, even with keys that
        // are missing, without touching the recorded map.
        std::lock_guard<std::mutex> locked(m_lock);
        return m_episodeReports;
    }

    pf::String className() const override { return "TestEpisodeProcessor"; }

    // With 0 here and no keys below, start creates neither a timer nor a defaults notifier. A test
    // that wants one sets the value before start.
    double duration { 0 };
    pf::Set keys;
    std::atomic<int> updates { 0 };

private:
    // The constructor is private, so instances come through sharedInstance; the friendship lets
    // the singleton code reach it.
    friend class MTSingleton;
    TestEpisodeProcessor() = default;
    std::mutex m_lock;
    std::map<std::string, std::vector<std::string>> m_episodeReports;
};

// A processor that overrides nothing.
class BareProcessor : public MTPodcastAndEpisodeProcessor {
public:
    static std::shared_ptr<BareProcessor> sharedInstance() { return sharedInstanceOf<BareProcessor>("BareProcessor"); }
    pf::String className() const override { return "BareProcessor"; }
    using MTBaseProcessor::entityName;

private:
    friend class MTSingleton;
    BareProcessor() = default;
};

class ProcessorTest : public updater::LibraryTest {
protected:
    void SetUp() override
    {
        // Time now moves only when a test advances it, which makes the timer's firings
        // predictable.
        pf::Clock::setVirtual(700000000.0);
        open({});
        main()->performBlockAndWait([&] {
            for (const char* uuid : { "P1", "P2" }) {
                auto podcast = testsupport::insertPodcast(*main(), uuid, uuid);
                testsupport::insertEpisode(*main(), podcast, pf::String(uuid) + "-E1", "e");
            }
            ASSERT_TRUE(main()->save());
        });
        m_processor = TestEpisodeProcessor::sharedInstance();
    }
    // The clock setting is static and would otherwise carry over into later tests.
    void TearDown() override { pf::Clock::setReal(); }

    // Lets the work queue run what is queued, then what that queued, a few rounds deep.
    void settle()
    {
        // Each round queues a marker, waits for it, then drains the main thread; work which that
        // puts back on the queue is met by the next round. A chain longer than the four rounds may
        // need more. Call this only after start, since work queued earlier is dropped and the
        // marker would never be reached.
        for (int round = 0; round < 4; ++round) {
            std::atomic<bool> reached { false };
            m_processor->enqueueWorkBlock([&] { reached = true; });
            ASSERT_TRUE(pf::testing::runMainUntil([&] { return reached.load(); }, 30));
            pf::testing::runMainUntilIdle();
        }
    }
    std::map<std::string, std::string> observerIdentifiers()
    {
        std::map<std::string, std::string> identifiers;
        for (auto& [uuid, observer] : m_processor->episodeObservers())
            identifiers[uuid.utf8()] = observer->identifier().utf8();
        return identifiers;
    }

    std::shared_ptr<TestEpisodeProcessor> m_processor;
};

TEST_F(ProcessorTest, RunsFromStartAndKeepsOneEpisodeObserverPerPodcast)
{
    EXPECT_FALSE(m_processor->isRunning());
    bool ranEarly = false;
    m_processor->enqueueWorkBlock([&] { ranEarly = true; });

    m_processor->start();
    EXPECT_TRUE(m_processor->isRunning());
    EXPECT_EQ(m_processor->workQueue()->label(), "TestEpisodeProcessorSerialQueue");
    settle();
    EXPECT_FALSE(ranEarly) << "work queued before start is dropped";
    EXPECT_FALSE(m_processor->timer());
    EXPECT_FALSE(m_processor->defaultsNotifier());

    EXPECT_EQ(observerIdentifiers(), (std::map<std::string, std::string> { { "P1", "P1" }, { "P2", "P2" } }));
    std::vector<pf::String> podcastUuids;
    // The list is read on the work queue, and settle returns only after this block has filled it,
    // so the local may be checked afterwards.
    m_processor->enqueueWorkBlock([&] { podcastUuids = m_processor->podcastUuids(); });
    settle();
    EXPECT_EQ(podcastUuids.size(), 2u);
    EXPECT_EQ(m_processor->episodeUuids(), updater::uuidSet({ "P1-E1", "P2-E1" }));
    auto reports = m_processor->episodeReports();
    EXPECT_EQ(reports["P1"], (std::vector<std::string> { "none / { \"P1-E1\" }" }));
    EXPECT_EQ(reports["P2"], (std::vector<std::string> { "none / { \"P2-E1\" }" }));

    // Removing an observer for a podcast that has none leaves the other two in place.
    m_processor->removeEpisodeObserverForPodcast("unknown");
    EXPECT_EQ(m_processor->episodeObservers().size(), 2u);
}

TEST_F(ProcessorTest, RemovingAPodcastRebuildsEveryEpisodeObserver)
{
    m_processor->start();
    settle();
    // Both observers are held across the rebuild so that they can still be compared and questioned
    // once they are replaced.
    auto before = m_processor->episodeObserverForPodcastUuid("P2");
    auto removed = m_processor->episodeObserverForPodcastUuid("P1");
    ASSERT_TRUE(before && removed);

    // Hiding P1 takes it out of the podcast results, and the save makes the change visible to the
    // processor.
    main()->performBlockAndWait([&] {
        podcast(*main(), "P1")->setHidden(true);
        ASSERT_TRUE(main()->save());
    });
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return m_processor->episodeObservers().size() == 1; }, 30));
    settle();
    auto after = m_processor->episodeObserverForPodcastUuid("P2");
    ASSERT_TRUE(after);
    // P2 itself did not change, yet it gets a new observer and its old one stops observing.
    EXPECT_NE(after, before);
    EXPECT_FALSE(before->isObserving());
    EXPECT_FALSE(removed->isObserving());
    EXPECT_FALSE(m_processor->episodeObserverForPodcastUuid("P1"));
}

TEST_F(ProcessorTest, PodcastWithoutEpisodePredicateObservesNothing)
{
    main()->performBlockAndWait([&] {
        auto podcast = testsupport::insertPodcast(*main(), "P-nil", "n");
        // The podcast does own an episode, so the empty result below comes from the null predicate
        // and not from an empty podcast.
        testsupport::insertEpisode(*main(), podcast, "N-E1", "e");
        ASSERT_TRUE(main()->save());
    });
    m_processor->start();
    settle();
    ASSERT_TRUE(m_processor->episodeObserverForPodcastUuid("P-nil"));
    EXPECT_EQ(m_processor->episodeObserverForPodcastUuid("P-nil")->uuids().size(), 0u);
    // The observer still exists and reports once, with nothing inserted.
    EXPECT_EQ(m_processor->episodeReports()["P-nil"], (std::vector<std::string> { "none / {}" }));
}

TEST_F(ProcessorTest, TimerRefreshesThePredicateAtOnceAndThenEveryInterval)
{
    m_processor->duration = 2.5;
    m_processor->start();
    settle();
    ASSERT_TRUE(m_processor->timer());
    EXPECT_DOUBLE_EQ(m_processor->timer()->interval(), 2.5);
    // The clock has not been advanced yet, so this first refresh cannot come from an elapsed
    // interval.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return m_processor->updates == 1; }, 1));
    EXPECT_EQ(m_processor->updates, 1) << "fired at once, not yet after its interval";
    // Advancing by exactly one interval is worth one more refresh; the settle below gives a
    // surplus third one the chance to show up.
    pf::Clock::advance(2.5);
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return m_processor->updates == 2; }, 1));
    settle();
    EXPECT_EQ(m_processor->updates, 2);
}

TEST_F(ProcessorTest, WatchedDefaultsKeyQueuesOneRefresh)
{
    m_processor->keys = updater::uuidSet({ "TestWatchedA", "TestWatchedB" });
    m_processor->start();
    settle();
    ASSERT_TRUE(m_processor->defaultsNotifier());
    // Having watched keys does not by itself cause a refresh at start.
    EXPECT_EQ(m_processor->updates, 0);

    // Writing one of the two watched keys is enough, and it counts as a single refresh.
    pf::UserDefaults::standard()->setInteger(1, "TestWatchedB");
    settle();
    EXPECT_EQ(m_processor->updates, 1);
    pf::UserDefaults::standard()->setInteger(1, "TestUnwatched");
    settle();
    EXPECT_EQ(m_processor->updates, 1);
}

TEST_F(ProcessorTest, AbstractOperationsRaise)
{
    auto bare = BareProcessor::sharedInstance();
    // Returns the text of the raised exception, or a fixed phrase if none was raised, so either
    // outcome shows up as a plain string mismatch. Texts are compared exactly, so a reworded
    // message must be changed here too.
    auto reason = [](auto&& operation) -> std::string {
        try {
            operation();
        } catch (const pf::Exception& exception) {
            return exception.reason().utf8();
        }
        return "nothing raised";
    };
    // Naming MTBaseProcessor in the call bypasses virtual dispatch, so the base version runs even
    // where a class in between overrides it.
    EXPECT_EQ(reason([&] { bare->MTBaseProcessor::entityName(); }), "entityName must be implemented by subclasses");
    EXPECT_EQ(reason([&] { bare->MTBaseProcessor::predicate(); }), "Predicate must be implemented by subclasses");
    EXPECT_EQ(reason([&] { bare->MTBaseProcessor::resultsChangedWithDeletedIds(std::nullopt, {}); }),
        "resulstChanged must be implemented by subclasses");
    EXPECT_EQ(reason([&] { bare->podcastPredicate(); }), "podcastPredicate must be implemented by subclasses");
    EXPECT_EQ(reason([&] { bare->episodePredicateForPodcast("P1"); }),
        "episodePredicateForPodcast must be implemented by subclasses");
    EXPECT_EQ(reason([&] { bare->episodeResultsChangedForPodcast("P1", std::nullopt, {}); }),
        "episodeResultsChanged must be implemented by subclasses");
    // The same operation through normal dispatch does not raise, because it reaches an override
    // that names the podcast entity.
    EXPECT_EQ(bare->entityName(), pf::String(kMTPodcastEntityName));
}

} // namespace
