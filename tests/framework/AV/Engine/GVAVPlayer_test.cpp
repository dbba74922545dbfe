/*
 * Runs the shared playback engine against a scripted media service on a virtual clock and checks
 * its state, its notifications, its delegate calls and the seeks that reach the platform. The
 * fixture loads a set of asset entries, takes the shared player, attaches a recording delegate and
 * a notification observer, and undoes this after the test. A typical test plays a URL, advances
 * the clock past a scripted moment and reads the outcome. Engine work is queued, so calls are
 * followed by a settle or an advance before their effects are checked. The delegate's records and
 * the notification names sit behind separate mutexes, and a test must not hold one while queued
 * work may need it. Later tests cover the now-playing record and the remote commands, which act on
 * the same engine.
 */
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/GVRemlinkController.h"
#include "framework/AV/NowPlaying/NowPlayingContentItem+GVAVPlayer.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/AudioSession.h"
#include "platform/av/MediaService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/notifications/NotificationCenter.h"
#include "tests/support/PlayerQueues.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using pf::Array;
using pf::Clock;
using pf::Dictionary;
using pf::MediaService;

namespace {

// A queue of items at the given URLs that starts at a chosen index when loaded.
class ListManifest : public GVPlayerManifest {
public:
    // Builds the items up front, so they exist before the manifest is loaded; the start index is
    // only stored here and takes effect in _load.
    ListManifest(std::vector<std::string> urls, uint64_t start)
        : m_start(start)
    {
        for (const auto& url : urls) {
            auto item = GVPlayerItem::initWithUrl(pf::URL::fromString(url));
            // The size is read before the push, so it is the item's own position: 0 for the first
            // URL, 1 for the second.
            item->setManifestIndex(m_items.size());
            m_items.push_back(item);
        }
    }
    uint64_t count() const override { return m_items.size(); }
    // at() throws std::out_of_range for an index past the end instead of reading outside the
    // vector.
    std::shared_ptr<GVPlayerItem> objectAtIndex(uint64_t index) const override { return m_items.at(index); }
    // Loading does no fetching, as the items already exist; it just selects the start index, such
    // as 1 to begin on the second of two items.
    void _load() override { setCurrentIndex(m_start); }

private:
    uint64_t m_start;
    std::vector<std::shared_ptr<GVPlayerItem>> m_items;
};

// Records what reaches the delegate; every record is made on the main thread or under the lock.
class RecordingDelegate : public GVAVPlayerDelegate {
public:
    // A null error is recorded as code 0, so a call without an error still shows up as an entry.
    void playerErrorDidOccur(GVAVPlayer&, const pf::ErrorRef& error) override
    {
        std::lock_guard lock(mutex);
        errors.push_back(error ? error->code() : 0);
    }
    void playerCallbackForTime(GVAVPlayer&, double seconds) override
    {
        std::lock_guard lock(mutex);
        boundaryTimes.push_back(seconds);
    }
    void playerCurrentItemEnded(GVAVPlayer&) override
    {
        std::lock_guard lock(mutex);
        ++ended;
    }
    // The hook runs without the mutex held. It may therefore call back into the engine, whose
    // further reports lock this same non-recursive mutex, without blocking itself.
    void playerPeriodicUpdate(GVAVPlayer&, double elapsed, double, bool) override
    {
        if (duringPeriodicUpdate)
            duringPeriodicUpdate(elapsed);
    }
    void playerChapterStarted(GVAVPlayer&, const std::shared_ptr<GVPlayerChapterInfo>& chapter) override
    {
        std::lock_guard lock(mutex);
        chapters.push_back(chapter->title().utf8());
    }
    // Set before the engine runs, so that it can act in the middle of a periodic event.
    std::function<void(double elapsed)> duringPeriodicUpdate;
    std::mutex mutex;
    std::vector<int64_t> errors;
    std::vector<double> boundaryTimes;
    std::vector<std::string> chapters;
    int ended = 0;
};

// Makes one asset entry for the media service, with a single sound track. The events are a script
// of state changes, each with an "at" time; when there are none the key is left out rather than
// set to an empty array.
Dictionary asset(const char* url, double duration, Array events = {})
{
    Dictionary entry { { "url", url }, { "duration", duration },
        { "tracks", Array { Dictionary { { "mediaType", "soun" } } } } };
    if (!events.empty())
        entry.set("events", events);
    return entry;
}

// Makes one title entry of a scripted chapter. SetUp wraps each of these in its own array, because
// a chapter is a list of such entries and a locale holds a list of chapters.
Dictionary titleChapter(const char* title, double time, double duration)
{
    return { { "key", "title" }, { "value", title }, { "time", time }, { "duration", duration } };
}

// Shared ground for the engine tests. The members are reached from callbacks as well as from the
// test body, so TearDown has to cut those callbacks off before the fixture goes away.
class GVAVPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock turns virtual before the shared player is taken, so that the engine's timing
        // in a test is driven by advance and not by real time.
        Clock::setVirtual();
        pf::testing::resetSharedInstances();
        // The chosen speed is written to the user defaults, as StallReadyAndRate shows with 3. A
        // value left by an earlier test would otherwise be there when this test's engine is made.
        pf::UserDefaults::standard()->removeObject(GVAVPlayerPlaybackSpeedUserDefaultKey);
        Dictionary chaptered = asset("https://example.com/chapters.m4a", 600);
        chaptered.set("chapterLocales", Array { "en" });
        chaptered.set("chapters",
            Dictionary { { "en",
                Array { Array { titleChapter("Zero", 0, 60) }, Array { titleChapter("One", 60, 60) },
                    Array { titleChapter("Two", 120, 60) } } } });
        Dictionary slowSeeks = asset("https://example.com/slow-seeks.mp3", 600);
        // Makes a platform seek take a second, long enough for a test to issue more requests while
        // one is in flight.
        slowSeeks.set("seekDelay", 1.0);
        // The assets are loaded before the engine is taken. The stall entry is ready at once but
        // not likely to keep up, stalls at 0.5 s and recovers at 3 s; reset and broken both fail
        // at 0.5 s and differ in the error code.
        ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
            Array {
                asset("https://example.com/stream.mp3", 600),
                asset("https://example.com/other.mp3", 600),
                asset("https://example.com/short.mp3", 10),
                asset("pockel-library://item/1", 600),
                slowSeeks,
                chaptered,
                asset("https://example.com/stall.mp3", 600,
                    Array { Dictionary { { "at", 0 }, { "status", "ready" }, { "likelyToKeepUp", false } },
                        Dictionary { { "at", 0.5 }, { "stalled", true } },
                        Dictionary { { "at", 3 }, { "likelyToKeepUp", true } } }),
                asset("https://example.com/reset.mp3", 600,
                    Array { Dictionary { { "at", 0.5 }, { "status", "failed" }, { "error", -11819 } } }),
                asset("https://example.com/broken.mp3", 600,
                    Array { Dictionary { { "at", 0.5 }, { "status", "failed" }, { "error", -1100 } } }),
                asset("https://example.com/video.m4v", 600),
            } } }));
        engine = GVAVPlayer::sharedPlayer();
        delegate = std::make_shared<RecordingDelegate>();
        engine->setDelegate(delegate);
        // The callback captures the fixture itself, so the token has to be kept and removed in
        // TearDown. It only appends the name under the lock; tests count the names later.
        notificationToken = pf::NotificationCenter::defaultCenter()->addObserver(
            pf::String(), engine, nullptr, [this](const pf::Notification& note) {
                std::lock_guard lock(notificationMutex);
                notifications.push_back(note.name().utf8());
            });
        // Lets the work caused by the setup finish and then drops its notifications, so that a
        // test's counts start from zero.
        settle();
        clearNotifications();
    }
    // The order matters: pending work runs out while the observer is still valid, then the
    // observer and the engine go, and the real clock returns last.
    void TearDown() override
    {
        settle();
        pf::NotificationCenter::defaultCenter()->removeObserver(notificationToken);
        // The fixture's own reference is dropped first; held any longer, it would keep the old
        // player alive past the reset of the shared instances.
        engine = nullptr;
        pf::testing::resetSharedInstances();
        // What still waits on the virtual clock runs out here, not once the clock runs real again.
        Clock::advance(10);
        settle();
        MediaService::shared().reset();
        Clock::setReal();
    }

    static void settle() { testsupport::settlePlayerQueues(); }
    static void advance(double seconds) { testsupport::advancePlayerClock(seconds); }
    // Sets the item and lets that change go through before asking for playback, so the two steps
    // are not mixed in the queues. It can't be used while a manifest is set, since setCurrentItem
    // then throws. The returned item lets a test load the asset's duration.
    std::shared_ptr<GVPlayerItem> play(const char* url)
    {
        auto item = GVPlayerItem::initWithUrl(pf::URL::fromString(url));
        engine->setCurrentItem(item);
        settle();
        engine->play();
        settle();
        return item;
    }
    // Takes the notification lock itself, so a caller must not hold it. Holding the delegate's
    // mutex is fine, as that is a different one.
    size_t count(const char* name)
    {
        std::lock_guard lock(notificationMutex);
        return std::count(notifications.begin(), notifications.end(), name);
    }
    void clearNotifications()
    {
        std::lock_guard lock(notificationMutex);
        notifications.clear();
    }

    std::shared_ptr<GVAVPlayer> engine;
    std::shared_ptr<RecordingDelegate> delegate;
    pf::NotificationCenter::Token notificationToken;
    std::mutex notificationMutex;
    std::vector<std::string> notifications;
};

// Requested playback and actual rate are separate: while the item is stalled the request stands
// and the rate stays 0, and the rate rises without a second play call once the item can keep up.
TEST_F(GVAVPlayerTest, StallReadyAndRate)
{
    play("https://example.com/stall.mp3");
    advance(1);
    EXPECT_EQ(engine->loadState(), GVAVPlayer::LoadStalled);
    EXPECT_TRUE(engine->isPlaybackRequested());
    EXPECT_EQ(engine->rate(), 0) << "requesting playback does not start a stalled item";
    // Brings the clock to 3.5 s, past the scripted recovery at 3 s.
    advance(2.5);
    EXPECT_EQ(engine->loadState(), GVAVPlayer::LoadReady);
    EXPECT_EQ(engine->rate(), 1.0f);
    // The argument is a speed index, not a rate: index 3 plays at 2.0, and it is the index that
    // lands in the user defaults.
    engine->setPlaybackSpeed(3);
    settle();
    EXPECT_EQ(engine->rate(), 2.0f);
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(GVAVPlayerPlaybackSpeedUserDefaultKey), 3);
    // A lower bound, since the start of playback and the speed change each alter the rate; the
    // speed notification is counted exactly.
    EXPECT_GE(count(GVAVPlayerNotification_RateChanged), 2u);
    EXPECT_EQ(count(GVAVPlayerNotification_PlaybackSpeedChanged), 1u);
}

// Pausing a remote stream takes the platform item away from the player but keeps the engine's own
// playerItem and stored time. Playing again puts the same item back and seeks it to that time.
TEST_F(GVAVPlayerTest, PausingAStreamUnloadsItAndPlayingReloadsAtTheStoredTime)
{
    play("https://example.com/stream.mp3");
    advance(30);
    double stored = engine->currentTime();
    EXPECT_NEAR(stored, 30, 1.0) << "the playhead follows the 1-second updates";
    // Empties the record so that the first seek found below is the one made by resuming.
    MediaService::shared().clearRecord();
    engine->pause();
    settle();
    EXPECT_EQ(engine->loadState(), GVAVPlayer::LoadingPaused);
    EXPECT_FALSE(engine->player()->currentItem());
    engine->play();
    settle();
    EXPECT_EQ(engine->player()->currentItem(), engine->playerItem());
    auto seeks = MediaService::shared().recordOf("seek");
    ASSERT_FALSE(seeks.empty());
    // Compared exactly: the resume seek must go to the stored double itself, not to a rounded
    // value.
    EXPECT_EQ(seeks.front().dictionaryValue()["to"].doubleValue(), stored);
    advance(1);
    EXPECT_EQ(engine->rate(), 1.0f);

    // A local item keeps its platform item when paused.
    play("pockel-library://item/1");
    advance(2);
    engine->pause();
    settle();
    EXPECT_NE(engine->loadState(), GVAVPlayer::LoadingPaused);
    EXPECT_TRUE(engine->player()->currentItem());
}

// Both assets fail at 0.5 s. Error -11819 leaves the playback request standing, as the services
// are expected back, while -1100 pauses, and pausing a stream unloads it. In both cases the
// delegate and the notification report the error once.
TEST_F(GVAVPlayerTest, AFailedItemPausesUnlessTheMediaServicesWereReset)
{
    struct Case {
        const char* url;
        int64_t code;
        bool staysRequested;
        uint64_t loadState; // a paused stream is unloaded
    };
    for (const Case& c : { Case { "https://example.com/reset.mp3", -11819, true, GVAVPlayer::LoadUnknown },
             Case { "https://example.com/broken.mp3", -1100, false, GVAVPlayer::LoadingPaused } }) {
        {
            // The inner scope releases the mutex before play and advance; the delegate locks it to
            // record the error and would otherwise block.
            std::lock_guard lock(delegate->mutex);
            delegate->errors.clear();
        }
        clearNotifications();
        play(c.url);
        advance(1);
        EXPECT_EQ(engine->isPlaybackRequested(), c.staysRequested) << c.url;
        EXPECT_EQ(engine->loadState(), c.loadState) << c.url;
        std::lock_guard lock(delegate->mutex);
        EXPECT_EQ(delegate->errors, (std::vector<int64_t> { c.code })) << c.url;
        EXPECT_EQ(count(GVAVPlayerNotification_ErrorDidOccur), 1u) << c.url;
    }
}

// The loop count is the number of repeats after the first play, so 2 gives three plays. It is used
// up on the way and ends at 0.
TEST_F(GVAVPlayerTest, LoopsTwoPlaysTheItemThreeTimes)
{
    engine->setLoops(2);
    play("https://example.com/short.mp3");
    // Three plays of 10 s need 30 s; the other 15 s leave room for the restarts and would expose a
    // fourth play.
    advance(45);
    auto ends = MediaService::shared().recordOf("post");
    // Counts the end notifications posted by the platform, which come at the end of each play,
    // whereas the delegate hears of the last one alone.
    size_t platformEnds = std::count_if(ends.begin(), ends.end(), [](const pf::Value& entry) {
        return entry.dictionaryValue()["name"].stringValue() == pf::PlayerItemDidPlayToEndTimeNotification;
    });
    EXPECT_EQ(platformEnds, 3u);
    EXPECT_EQ(engine->loops(), 0);
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->ended, 1) << "only the last end is the item's end";
}

// Pins the mapping between speed indexes and rates. The indexes do not follow the order of the
// rates: 0 is 1.0, 1 is 0.5, 2 is 1.5, 3 is 2.0 and 4 is 1.25.
TEST_F(GVAVPlayerTest, SpeedTables)
{
    // The rates between the steps show the limits: 1.2 still counts as normal speed, 1.3 as 1.25,
    // 1.75 as 1.5, and 1.76 already as 2.0.
    const std::pair<float, uint64_t> forRate[] = { { 0.75f, 1 }, { 1.0f, 0 }, { 1.2f, 0 }, { 1.25f, 4 }, { 1.3f, 4 },
        { 1.5f, 2 }, { 1.75f, 2 }, { 1.76f, 3 }, { 2.0f, 3 } };
    for (auto [rate, speed] : forRate)
        EXPECT_EQ(GVAVPlayer::playbackSpeedForRate(rate), speed) << rate;
    const float rates[] = { 1.0f, 0.5f, 1.5f, 2.0f, 1.25f, 1.0f };
    // Stepping wraps at the ends: up from index 3 (2.0) leads to 1 (0.5), and down from 1 leads to
    // 3. Index 4 (1.25) is left but not reached by stepping: up goes to 2.0 and down to 1.0.
    const uint64_t up[] = { 2, 0, 3, 1, 3, 0 };
    const uint64_t down[] = { 1, 3, 0, 2, 0, 2 };
    for (uint64_t speed = 0; speed <= 5; ++speed) {
        // The sixth row stands for an index outside the table. Index 9 has rate 1.0, goes up to 0
        // and down to 2.
        uint64_t index = speed == 5 ? 9 : speed;
        EXPECT_EQ(GVAVPlayer::rateForPlaybackSpeed(index), rates[speed]) << index;
        EXPECT_EQ(GVAVPlayer::incrementPlaybackSpeed(index), up[speed]) << index;
        EXPECT_EQ(GVAVPlayer::decrementPlaybackSpeed(index), down[speed]) << index;
    }
    EXPECT_TRUE(GVAVPlayer::isMaxSpeed(3));
    EXPECT_TRUE(GVAVPlayer::isMinSpeed(1));
}

// A scan rate overrides the chosen speed, even above the fastest one of 2.0, and silences the
// player. Rate 0 ends the scan and must bring back both the former rate and the volume.
TEST_F(GVAVPlayerTest, ScanningForcesItsRateAndMutes)
{
    play("https://example.com/stream.mp3");
    advance(1);
    engine->scanWithRate(3.0f);
    settle();
    EXPECT_EQ(engine->rate(), 3.0f);
    EXPECT_EQ(engine->player()->volume(), 0.0f);
    engine->scanWithRate(0);
    settle();
    EXPECT_EQ(engine->rate(), 1.0f);
    EXPECT_EQ(engine->player()->volume(), 1.0f);
}

// While one platform seek is in flight, later requests only replace the wanted position. When it
// completes, a single further seek goes to the latest target, so 100 and 300 reach the platform
// and 200 does not.
TEST_F(GVAVPlayerTest, SeekRequestsCatchUpWithOneSeekAtATime)
{
    play("https://example.com/slow-seeks.mp3");
    advance(1);
    MediaService::shared().clearRecord();
    engine->setCurrentTime(100);
    engine->setCurrentTime(200);
    engine->setCurrentTime(300);
    // The engine reports the wanted position at once, before the platform has got there.
    EXPECT_EQ(engine->currentTime(), 300) << "only the last request is kept";
    EXPECT_TRUE(engine->isUpdatingCurrentTime());
    advance(4);
    EXPECT_FALSE(engine->isUpdatingCurrentTime());
    auto seeks = MediaService::shared().recordOf("seek");
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[0].dictionaryValue()["to"].doubleValue(), 100);
    EXPECT_EQ(seeks[1].dictionaryValue()["to"].doubleValue(), 300);
    // The clock has moved 1 s and then 4 s, so it stands at 5 s. With the last seek done at 3.5 s,
    // 1.5 s of playback from 300 gives 301.5.
    EXPECT_NEAR(engine->player()->currentTime().seconds(), 301.5, 0.01) << "done at 3.5 s, played on since";

    MediaService::shared().clearRecord();
    // A target this close to the platform's position is accepted without a seek. The updating flag
    // must still be cleared, although no seek completion will come to do it.
    engine->setCurrentTime(engine->player()->currentTime().seconds() + 0.4);
    advance(0.5);
    EXPECT_TRUE(MediaService::shared().recordOf("seek").empty()) << "0.4 s away needs no platform seek";
    EXPECT_FALSE(engine->isUpdatingCurrentTime());
}

// The tick has found no seek in flight and told the delegate; a position asked for before it writes its own must
// stand. The interleaving is built: another thread asks for it while the tick waits in the delegate.
TEST_F(GVAVPlayerTest, APositionAskedForDuringATickIsNotUndone)
{
    play("https://example.com/other.mp3");
    advance(2);
    bool sought = false;
    delegate->duringPeriodicUpdate = [&](double elapsed) {
        // Acts once, on the first tick at or after 5 s. Without the flag the ticks after the seek,
        // which are past 300, would each ask for it again.
        if (elapsed < 5 || sought)
            return;
        sought = true;
        // The join holds the tick inside the delegate until the request has been made, so the
        // order does not depend on thread timing. It also means the engine can't hold a lock that
        // setCurrentTime needs while it calls the delegate; the join would never return.
        std::thread([&] { engine->setCurrentTime(300); }).join();
    };
    advance(6);
    ASSERT_TRUE(sought);
    EXPECT_GT(engine->currentTime(), 300) << "the 5 s tick must not take the playhead back";
    EXPECT_GT(engine->player()->currentTime().seconds(), 300) << "nor the seek's catch-up the platform";
}

// Paused, a seek's completion reports the new position to the delegate; a second seek asked for right then must
// win over the first's target.
TEST_F(GVAVPlayerTest, ASecondSeekAskedForDuringTheFirstsCompletionWins)
{
    // A local item is used because it keeps its platform item when paused; a paused stream would
    // be unloaded and have nothing to seek.
    play("pockel-library://item/1");
    advance(2);
    engine->pause();
    settle();
    ASSERT_FALSE(engine->isPlaybackActive());
    bool sought = false;
    delegate->duringPeriodicUpdate = [&](double elapsed) {
        // The exact comparison works because the completion reports the requested target, and
        // while paused the time does not move on from it.
        if (elapsed != 100 || sought)
            return;
        sought = true;
        engine->setCurrentTime(200);
    };
    engine->setCurrentTime(100);
    advance(3);
    ASSERT_TRUE(sought);
    EXPECT_FALSE(engine->isUpdatingCurrentTime());
    EXPECT_EQ(engine->currentTime(), 200);
    EXPECT_NEAR(engine->player()->currentTime().seconds(), 200, 0.01);
}

// Stored positions are limited below by 0 and above by the duration, once that is known. NaN is
// dropped, since it would pass through ordinary comparisons and spoil the stored time.
TEST_F(GVAVPlayerTest, PositionsAreClampedAndNoPositionIsIgnored)
{
    auto item = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/stream.mp3"));
    engine->setCurrentItem(item);
    settle();
    // The last row's stored value is the largest signed 64-bit count of nanoseconds,
    // 9223372036854775807, written in seconds.
    struct Case {
        double requested;
        double stored;
    };
    // Before the duration is known a finite position stands; +infinity becomes the largest nanosecond time.
    for (const Case& c : { Case { -5, 0 }, Case { 1000, 1000 }, Case { INFINITY, 9223372036.854775807 } }) {
        engine->setCurrentTime(c.requested);
        EXPECT_EQ(engine->currentTime(), c.stored) << c.requested;
        advance(0.5);
    }
    engine->setCurrentTime(NAN);
    EXPECT_FALSE(std::isnan(engine->currentTime()));
    // The callback writes to this local by reference, so the wait below has to see it run before
    // the test goes on. Only with the duration loaded is 1000 cut to 600.
    bool loaded = false;
    item->asset()->loadValuesAsynchronously({ "duration" }, [&] { loaded = true; });
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return loaded; }, 1));
    engine->setCurrentTime(1000);
    EXPECT_EQ(engine->currentTime(), 600);
    advance(1);
}

// A forced trigger picks the largest observed time that is not after the given position, and fires
// that one alone. With 0, 60 and 120 observed, 90 gives 60, 120 gives 120 itself, 500 gives 120,
// and -1 gives nothing.
TEST_F(GVAVPlayerTest, ForcedBoundariesTriggerTheLastTimeNotAfterThePosition)
{
    engine->addTimeObserver(0);
    engine->addTimeObserver(60);
    engine->addTimeObserver(120);
    // A negative time and an invalid media time are both refused, which is why five calls leave
    // three observed times.
    engine->addTimeObserver(-1);
    engine->addCMTimeObserver(pf::MediaTime::invalid());
    EXPECT_EQ(engine->observingTimes().size(), 3u);
    const std::pair<double, std::vector<double>> cases[]
        = { { 90, { 60 } }, { 120, { 120 } }, { -1, {} }, { 0, { 0 } }, { 500, { 120 } } };
    for (const auto& [position, triggered] : cases) {
        {
            // Cleared in a scope of its own, so that the mutex is free again when settle lets the
            // delegate record the callback.
            std::lock_guard lock(delegate->mutex);
            delegate->boundaryTimes.clear();
        }
        engine->forceTriggerTimeObserverAt(position);
        settle();
        std::lock_guard lock(delegate->mutex);
        EXPECT_EQ(delegate->boundaryTimes, triggered) << position;
    }
    engine->removeTimeObserver(60);
    EXPECT_EQ(engine->observingTimes().size(), 2u);
}

// Previous has three outcomes: more than 4 s into a chapter it returns to that chapter's start,
// closer than that it goes to the chapter before, and on the first chapter it goes to the item
// before. An item without chapters follows the same limit with its own start.
TEST_F(GVAVPlayerTest, PreviousGoesBackWithinFourSecondsOfAStart)
{
    auto manifest = std::make_shared<ListManifest>(
        std::vector<std::string> { "https://example.com/other.mp3", "https://example.com/chapters.m4a" }, 1);
    engine->setManifest(manifest);
    settle();
    auto item = engine->currentItem();
    ASSERT_TRUE(item);
    // Called for its side effect: asking for the chapters starts loading them, and the returned
    // value is not needed.
    item->chapters();
    // The chapters arrive later. Six observed times are the sign that the engine has taken them
    // in, and the chapter index can be relied on from then on.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return engine->observingTimes().size() == 6; }, 5));
    engine->play();
    advance(1);
    EXPECT_EQ(engine->chapterCount(), 3u);

    engine->setCurrentTime(62);
    advance(0.5);
    EXPECT_EQ(engine->currentChapterIndex(), 1u);
    engine->previousRemote();
    advance(0.5);
    EXPECT_EQ(engine->currentChapterIndex(), 0u) << "62 s is within 4 s of the chapter at 60 s";
    EXPECT_LT(engine->currentTime(), 1);

    // 65 s is 5 s after the chapter's start at 60 s and so outside the 4 s limit; previous stays
    // in chapter 1.
    engine->setCurrentTime(65);
    advance(0.5);
    engine->previousRemote();
    advance(0.5);
    EXPECT_EQ(engine->currentChapterIndex(), 1u);
    // The tolerance covers the half second played since the jump back.
    EXPECT_NEAR(engine->currentTime(), 60, 0.6);

    // 2 s into the first chapter is within the limit, but there is no earlier chapter, so the
    // manifest moves from index 1 to 0.
    engine->setCurrentTime(2);
    advance(0.5);
    ASSERT_EQ(engine->currentChapterIndex(), 0u);
    engine->previousRemote(true);
    advance(1);
    EXPECT_EQ(manifest->currentIndex(), 0u) << "on the first chapter, previous goes to the previous item";

    // Without chapters, 10 s in goes back to the start.
    engine->setCurrentTime(10);
    advance(0.5);
    engine->previousRemote();
    advance(0.5);
    EXPECT_EQ(manifest->currentIndex(), 0u);
    EXPECT_LT(engine->currentTime(), 1);
}

// The timer is set 2 s short of the chosen length, and the fade fills those 2 s. For 60 s it fires
// at 58 s and playback pauses at 60 s.
TEST_F(GVAVPlayerTest, SleepTimerFadesForTwoSecondsAndPausesAtItsLength)
{
    play("https://example.com/stream.mp3");
    advance(1);
    engine->setAutoStop(1);
    engine->setAutoStopTimerTime(60);
    settle();
    EXPECT_NEAR(engine->autoStopTimeRemaining(), 60, 1e-6);
    // The three advances stop at 57.5 s, 58.5 s and 60.25 s: just before the fade, inside it and
    // just after it.
    advance(57.5);
    EXPECT_FALSE(engine->isFadingOut());
    advance(1);
    EXPECT_TRUE(engine->isFadingOut()) << "the timer fires 2 s before the chosen length";
    EXPECT_LT(engine->player()->volume(), 1.0f);
    EXPECT_TRUE(engine->isPlaybackRequested());
    advance(1.75);
    EXPECT_FALSE(engine->isPlaybackRequested()) << "the fade ends on the chosen length";
    // The fade lowers the player's volume, so it has to be put back after the pause; otherwise the
    // next playback would be silent.
    EXPECT_EQ(engine->player()->volume(), 1.0f);
    EXPECT_EQ(engine->autoStop(), 0u);
    // The one notification comes from choosing the mode at the start of the test; going back to 0
    // when the time is up adds none.
    EXPECT_EQ(count(GVAVPlayerNotification_AutoStopModeDidChange), 1u) << "an enforced stop posts no mode change";
}

// Two remainders differ by the fade: after 30 s of 60 the timer itself has 28 s left, while the
// listener has 30 s. Time spent paused uses up neither.
TEST_F(GVAVPlayerTest, PausingKeepsTheSleepTimerRemainder)
{
    play("https://example.com/stream.mp3");
    engine->setAutoStop(1);
    engine->setAutoStopTimerTime(60);
    settle();
    advance(30);
    engine->pause();
    settle();
    EXPECT_NEAR(engine->autoStopTimerPausedTime(), 28, 1e-6);
    EXPECT_NEAR(engine->autoStopTimeRemaining(), 30, 1e-6);
    advance(100);
    EXPECT_EQ(engine->autoStop(), 1u);
    engine->play();
    settle();
    ASSERT_TRUE(engine->autoStopTimer());
    // Playing makes a new timer from the saved 28 s, measured from now, so the 100 s of pause do
    // not count.
    EXPECT_NEAR(engine->autoStopTimer()->fireDate() - Clock::now(), 28, 1e-6);
    // 28 s to the timer and 2 s of fade make 30 s; the extra quarter second steps past the end.
    advance(30.25);
    EXPECT_FALSE(engine->isPlaybackRequested());
}

// Two setup requests queued together must still leave a single timer. A second one would replace
// the first in the engine's field, and pausing could then stop only the one still referenced.
TEST_F(GVAVPlayerTest, TwoRateUpdatesMakeOneSleepTimer)
{
    play("https://example.com/stream.mp3");
    engine->setAutoStop(1);
    engine->setAutoStopTimerTime(60);
    settle();
    // Removes the present timer first, so that both requests find none and have a reason to make
    // one.
    engine->_clearAutoStopTimmer();
    // Both requests get past their first test before the main thread makes either timer.
    std::thread other([&] {
        engine->_setupAutoStopTimer();
        engine->_setupAutoStopTimer();
    });
    other.join();
    settle();
    engine->pause();
    settle();
    // Longer than the chosen 60 s. A leftover timer would fire in this span, enforce the stop and
    // set the mode back to 0, which the next check would show.
    advance(100);
    EXPECT_EQ(engine->autoStop(), 1u) << "no second timer is left to fire while paused";
    EXPECT_TRUE(engine->autoStopTimerPausedTime() > 0);
}

// Mode 2 waits for the end of the chapter and has nothing to count without one, so it gives 0
// rather than a negative or undefined time. Mode 4 counts to a media time: 600 less the position
// 100 gives 500.
TEST_F(GVAVPlayerTest, EndOfChapterWithoutAChapterHasNothingLeft)
{
    engine->setAutoStop(2);
    EXPECT_EQ(engine->autoStopTimeRemaining(), 0);
    engine->setAutoStop(4);
    engine->setAutoStopMediaTime(600);
    engine->_setCurrentTime(100);
    EXPECT_EQ(engine->autoStopTimeRemaining(), 500);
}

// Posts sequences of audio-session and player events and checks after each step whether playback
// is still requested and whether the engine regards itself as interrupted. Only playback that was
// running when the interruption came is resumed by a resumable end.
TEST_F(GVAVPlayerTest, InterruptionTable)
{
    struct Step {
        const char* event;
        bool requestedAfter;
        bool interruptedAfter;
    };
    struct Case {
        const char* name;
        bool playing;
        std::vector<Step> steps;
    };
    // In the early report case the player's own notice arrives while playing, so the pause that
    // follows does not hide that playback was running: the later began still marks an
    // interruption. A suspended began is ignored, a lost route pauses without marking one, and a
    // speed change during an interruption starts playback again and clears the mark.
    const Case cases[] = {
        { "resumable end", true, { { "began", false, true }, { "ended resumable", true, false } } },
        { "plain end", true, { { "began", false, true }, { "ended", false, false } } },
        { "began while paused", false, { { "began", false, false }, { "ended resumable", false, false } } },
        { "early report", true,
            { { "player interrupted", true, false }, { "pause", false, false }, { "began", false, true },
                { "ended resumable", true, false } } },
        { "suspended", true, { { "began suspended", true, false } } },
        { "unplugged", true, { { "route", false, false } } },
        { "unplugged while interrupted", true, { { "began", false, true }, { "route", false, true } } },
        { "speed change", true, { { "began", false, true }, { "speed", true, false } } },
    };
    auto session = pf::AudioSession::sharedInstance();
    auto center = pf::NotificationCenter::defaultCenter();
    for (const auto& c : cases) {
        play("https://example.com/stream.mp3");
        if (!c.playing) {
            engine->pause();
            settle();
        }
        for (const auto& step : c.steps) {
            // Copied into a std::string so that the comparisons below look at the text; comparing
            // two const char pointers would compare addresses.
            std::string event = step.event;
            if (event == "began")
                center->post(
                    pf::AudioSessionInterruptionNotification, session, { { pf::AudioSessionInterruptionTypeKey, 1 } });
            else if (event == "began suspended")
                center->post(pf::AudioSessionInterruptionNotification, session,
                    { { pf::AudioSessionInterruptionTypeKey, 1 },
                        { pf::AudioSessionInterruptionWasSuspendedKey, true } });
            else if (event == "ended resumable")
                center->post(pf::AudioSessionInterruptionNotification, session,
                    { { pf::AudioSessionInterruptionTypeKey, 0 }, { pf::AudioSessionInterruptionOptionsKey, 1 } });
            else if (event == "ended")
                center->post(pf::AudioSessionInterruptionNotification, session,
                    { { pf::AudioSessionInterruptionTypeKey, 0 }, { pf::AudioSessionInterruptionOptionsKey, 0 } });
            else if (event == "player interrupted")
                center->post(pf::PlayerPlaybackWasInterruptedNotification, engine->player());
            else if (event == "pause")
                engine->pause();
            else if (event == "route")
                center->post(
                    pf::AudioSessionRouteChangeNotification, session, { { pf::AudioSessionRouteChangeReasonKey, 2 } });
            else if (event == "speed")
                engine->setPlaybackSpeed(2);
            settle();
            EXPECT_EQ(engine->isPlaybackRequested(), step.requestedAfter) << c.name << ": " << event;
            EXPECT_EQ(engine->wasInterrupted(), step.interruptedAfter) << c.name << ": " << event;
        }
        // Returns to paused at normal speed between cases, because some end while playing and the
        // speed case leaves index 2 behind.
        engine->pause();
        engine->setPlaybackSpeed(0);
        settle();
    }
}

// The same notification is posted under two system releases, and only the later one may set the
// early-interruption flag. As text "10.0" sorts before "9.3", so the pair also shows that releases
// are compared as numbers.
TEST_F(GVAVPlayerTest, ThePlayerInterruptionIsHeardFromRelease10On)
{
    // Kept to be restored at the end, since the device object is shared with the tests that
    // follow.
    auto version = pf::Device::current().systemVersion();
    for (const auto& [release, heard] : { std::pair { "9.3", false }, std::pair { "10.0", true } }) {
        pf::Device::current().setSystemVersion(release);
        // The release checks are cached, so the cache has to be cleared whenever the version
        // changes, including after it is put back.
        GVResetPlatformCaches();
        // The engine is released and made anew after the version is set, so that choices made
        // while it is built see that release. The assets are loaded again before it is taken.
        engine = nullptr;
        pf::testing::resetSharedInstances();
        ASSERT_TRUE(MediaService::shared().load(
            Dictionary { { "assets", Array { asset("https://example.com/stream.mp3", 600) } } }));
        engine = GVAVPlayer::sharedPlayer();
        settle();
        play("https://example.com/stream.mp3");
        ASSERT_TRUE(engine->isPlaybackRequested());
        pf::NotificationCenter::defaultCenter()->post(pf::PlayerPlaybackWasInterruptedNotification, engine->player());
        settle();
        EXPECT_EQ(engine->wasInterruptedEarly(), heard) << release;
        engine->pause();
        settle();
    }
    pf::Device::current().setSystemVersion(version);
    GVResetPlatformCaches();
}

// After an interruption playback is no longer requested. A position sent by a remote counts as a
// wish to go on playing and requests it again; the same seek made locally just moves the playhead.
TEST_F(GVAVPlayerTest, ARemoteSeekResumesAnInterruptedPlaybackALocalOneDoesNot)
{
    auto session = pf::AudioSession::sharedInstance();
    for (bool remote : { false, true }) {
        play("https://example.com/stream.mp3");
        advance(1);
        pf::NotificationCenter::defaultCenter()->post(
            pf::AudioSessionInterruptionNotification, session, { { pf::AudioSessionInterruptionTypeKey, 1 } });
        settle();
        ASSERT_TRUE(engine->wasInterrupted());
        if (remote)
            engine->setCurrentTimeRemote(100);
        else
            engine->setCurrentTime(100);
        advance(1);
        EXPECT_EQ(engine->isPlaybackRequested(), remote) << (remote ? "remote" : "local");
        engine->pause();
        settle();
    }
}

// Ending an observation must be harmless for an item that was never observed and for one whose
// observation has already ended. The platform item is kept in a local because the engine moves on
// to other items.
TEST_F(GVAVPlayerTest, ObservationsOfAnItemEndOnceWhoeverEndsThem)
{
    play("https://example.com/stream.mp3");
    advance(1);
    auto observed = engine->player()->currentItem();
    ASSERT_TRUE(observed);
    auto stranger
        = pf::MediaPlayerItem::create(pf::MediaAsset::create(pf::URL::fromString("https://example.com/other.mp3")));
    EXPECT_NO_THROW(engine->stopObservingPlayerItem(stranger));
    EXPECT_NO_THROW(engine->stopObservingPlayerItem(observed));
    EXPECT_NO_THROW(engine->stopObservingPlayerItem(observed));
    // An item change ends the old item's observation from two places; it must not fail.
    play("https://example.com/other.mp3");
    advance(1);
    play("https://example.com/stream.mp3");
    advance(1);
    EXPECT_EQ(engine->rate(), 1.0f);
}

// Resuming a paused stream issues its own seek and so cancels one still in flight. The cancelled
// completion must not leave the updating flag set, because ticks do not move the stored time while
// a seek counts as pending.
TEST_F(GVAVPlayerTest, AResumedLoadNeverLeavesTheSeekFlagSet)
{
    play("https://example.com/slow-seeks.mp3");
    advance(5);
    engine->pause();
    settle();
    ASSERT_EQ(engine->loadState(), GVAVPlayer::LoadingPaused);
    engine->setCurrentTime(100); // a seek of the rule, still in flight when loading resumes
    EXPECT_TRUE(engine->isUpdatingCurrentTime());
    engine->play(); // resuming seeks the item again and cancels the first seek
    // Seeks on this asset take 1 s, so 3 s are enough for the resumed load and its seek to finish.
    advance(3);
    EXPECT_FALSE(engine->isUpdatingCurrentTime());
    // Two readings 3 s apart show more than the flag does: the stored time moves only if the
    // periodic updates are accepted again.
    double before = engine->currentTime();
    advance(3);
    EXPECT_GT(engine->currentTime(), before) << "periodic updates flow again";
}

// While a manifest is set it decides the current item, and setting one directly throws. Taking the
// manifest away clears both the item and its platform item.
TEST_F(GVAVPlayerTest, ManifestAndCurrentItemRules)
{
    auto manifest = std::make_shared<ListManifest>(
        std::vector<std::string> { "https://example.com/stream.mp3", "https://example.com/other.mp3" }, 0);
    engine->setManifest(manifest);
    settle();
    ASSERT_TRUE(engine->currentItem());
    EXPECT_THROW(engine->setCurrentItem(GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/x.mp3"))),
        pf::Exception);
    clearNotifications();
    engine->setManifest(manifest);
    settle();
    EXPECT_EQ(count(GVAVPlayerNotification_ManifestWillChange), 0u) << "the same manifest and item change nothing";

    engine->play();
    // Mode 3 stops at the end of the item. Going to the next item counts as that end: the manifest
    // moves on to index 1, but playback is no longer requested.
    engine->setAutoStop(3);
    advance(1);
    engine->nextRemote();
    settle();
    EXPECT_EQ(manifest->currentIndex(), 1u);
    EXPECT_FALSE(engine->isPlaybackRequested()) << "next fulfils an end-of-item stop";

    engine->setManifest(nullptr);
    settle();
    EXPECT_FALSE(engine->currentItem());
    EXPECT_FALSE(engine->playerItem());
    // Counted since the last clearing: one change from moving to the next item and one from
    // removing the manifest. Setting the same manifest again adds none.
    EXPECT_EQ(count(GVAVPlayerNotification_MediaItemDidChange), 2u);
}

// The asset has a sound and a video track, and the item is an ordinary one made from its URL. Once
// it plays, the sound track stays enabled and the video track is switched off.
TEST_F(GVAVPlayerTest, AnAudioOnlyItemHasItsVideoTrackDisabled)
{
    ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
        Array { Dictionary { { "url", "https://example.com/mixed.mp4" }, { "duration", 60 },
            { "tracks",
                Array { Dictionary { { "mediaType", "soun" } }, Dictionary { { "mediaType", "vide" } } } } } } } }));
    play("https://example.com/mixed.mp4");
    advance(1);
    // The tracks keep the order of the asset entry, so index 0 is the sound and index 1 the video.
    auto tracks = engine->playerItem()->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks[0]->isEnabled());
    EXPECT_FALSE(tracks[1]->isEnabled());
}

// Builds a finished chapter object directly, unlike titleChapter, which only describes one for the
// media service to load. A test can thus hand chapters to an item without waiting.
std::shared_ptr<GVPlayerChapterInfo> timeChapter(const char* title, double start, double length)
{
    auto chapter = std::make_shared<GVPlayerChapterInfo>();
    chapter->setTitle(title);
    chapter->setTime(start);
    chapter->setDuration(length);
    // A timescale of 1000 stores times in milliseconds, so 10 s becomes 10000/1000. The media
    // range and the asset range are the same here.
    auto range = pf::MediaTimeRange::make(
        pf::MediaTime::makeWithSeconds(start, 1000), pf::MediaTime::makeWithSeconds(length, 1000));
    chapter->setMediaTimeRange(range);
    chapter->setAssetTimeRange(range);
    return chapter;
}

// Mode 0 puts the chapter title in front of the item title and leaves the album alone; mode 1
// leaves the title and shows the chapter title as the album. An empty chapter title changes
// neither, so no stray " - " appears.
TEST_F(GVAVPlayerTest, NowPlayingTitlesFollowTheChapterMode)
{
    struct Case {
        uint64_t mode;
        const char* chapterTitle;
        const char* title;
        const char* album;
    };
    auto item = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/stream.mp3"));
    item->setTitle("Show 12");
    item->setAlbum("The Show");
    // The position in this list is the chapter index used below: 3 is "Intro" and 4 is the chapter
    // with the empty title.
    item->setChapters({ timeChapter("Zero", 0, 10), timeChapter("One", 10, 10), timeChapter("Two", 20, 10),
        timeChapter("Intro", 30, 10), timeChapter("", 40, 10) });
    engine->setCurrentItem(item);
    settle();
    using Keys = pf::NowPlayingContentItem;
    for (const Case& c : { Case { 0, "Intro", "Intro - Show 12", "The Show" }, Case { 1, "Intro", "Show 12", "Intro" },
             Case { 0, "", "Show 12", "The Show" }, Case { 1, "", "Show 12", "The Show" } }) {
        engine->setChapterMetadataMode(c.mode);
        engine->_setChapterIndex(std::string(c.chapterTitle).empty() ? 4 : 3);
        engine->updateNowPlayingMetadataIncludingArtwork(true);
        auto content = item->contentItem();
        EXPECT_EQ(content->value(Keys::TitleKey), pf::Value(c.title)) << c.mode << " " << c.chapterTitle;
        EXPECT_EQ(content->value(Keys::AlbumNameKey), pf::Value(c.album)) << c.mode << " " << c.chapterTitle;
    }
    engine->_setChapterIndex(3);
    engine->updateNowPlayingMetadataIncludingArtwork(true);
    // The identifier is the item's URL, a hyphen and the chapter index, so it changes with the
    // chapter even when the item stays the same.
    EXPECT_EQ(item->contentItem()->value(Keys::ArtworkIdentifierKey), pf::Value("https://example.com/stream.mp3-3"));
    EXPECT_GE(item->contentItem()->artworkInvalidations(), 1u);
}

// Checks the elapsed time, the rates and the queue place written for the system's now-playing
// display, first at rest and then during seeks in both directions.
TEST_F(GVAVPlayerTest, NowPlayingSnapshotRecord)
{
    using Keys = pf::NowPlayingContentItem;
    engine->setPlaybackSpeed(2);
    auto item = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/stream.mp3"));
    engine->setCurrentItem(item);
    settle();
    engine->updateNowPlayingDurationSnapshot();
    auto content = item->contentItem();
    EXPECT_EQ(content->value(Keys::ElapsedTimeKey), pf::Value(0.1)) << "a start is never reported as exactly 0";
    // The current rate is 0 because nothing plays, while the default rate still tells the chosen
    // speed: index 2, which is 1.5.
    EXPECT_EQ(content->value(Keys::PlaybackRateKey), pf::Value(0.0));
    EXPECT_EQ(content->value(Keys::DefaultPlaybackRateKey), pf::Value(1.5));
    EXPECT_EQ(engine->infoCenter()->playbackState(), pf::NowPlayingInfoCenter::Paused);
    // Without a manifest the single item counts as the whole queue: index 0 of 1.
    EXPECT_EQ(content->nowPlayingInfo(),
        (Dictionary { { pf::NowPlayingInfoQueueIndexKey, 0 }, { pf::NowPlayingInfoTotalQueueCountKey, 1 } }));

    engine->setPlaybackSpeed(0);
    engine->play();
    advance(2);
    // A backward seek is reported as rate -1.0 and a forward one as 2.0; both count as playing.
    engine->startSeek(false);
    settle();
    engine->updateNowPlayingDurationSnapshot();
    EXPECT_EQ(content->value(Keys::PlaybackRateKey), pf::Value(-1.0));
    EXPECT_EQ(engine->infoCenter()->playbackState(), pf::NowPlayingInfoCenter::Playing);
    engine->startSeek(true);
    settle();
    engine->updateNowPlayingDurationSnapshot();
    EXPECT_EQ(content->value(Keys::PlaybackRateKey), pf::Value(2.0));
    advance(1.7);
    // Two 10-second steps in 1.7 s, and playback at the forward seek rate between them.
    EXPECT_GE(engine->currentTime(), 22);
    // The upper limit adds the 2 s played before, two steps of 10 s, 1.7 s at rate 2.0 (3.4 s) and
    // 1 s of slack: 26.4 s. The lower limit allows for the 2 s and the two steps alone.
    EXPECT_LE(engine->currentTime(), 2 + 20 + 2 * 1.7 + 1);
    engine->endSeek();
    settle();
    EXPECT_FALSE(engine->isSeeking());
}

// The update compares only the keys it is given. If they match, or none are given, the old record
// stays with its other keys; if one differs, the whole record is replaced, so "other" is gone
// after the queue index goes from 2 to 3.
TEST(NowPlayingContentItemGVAVPlayer, WritesOnlyWhenAValueDiffers)
{
    pf::NowPlayingContentItem item("x");
    item.setNowPlayingInfo({ { "queueIndex", 2 }, { "totalQueueCount", 5 }, { "other", true } });
    NowPlayingContentItem_GVAVPlayer::updateNowPlayingInfoIfNeeded(
        item, { { "queueIndex", 2 }, { "totalQueueCount", 5 } });
    EXPECT_TRUE(item.nowPlayingInfo().contains("other")) << "matching values write nothing";
    NowPlayingContentItem_GVAVPlayer::updateNowPlayingInfoIfNeeded(item, {});
    EXPECT_TRUE(item.nowPlayingInfo().contains("other"));
    NowPlayingContentItem_GVAVPlayer::updateNowPlayingInfoIfNeeded(
        item, { { "queueIndex", 3 }, { "totalQueueCount", 5 } });
    EXPECT_EQ(item.nowPlayingInfo(), (Dictionary { { "queueIndex", 3 }, { "totalQueueCount", 5 } }));
}

// Rates below zero are step requests: -1.0 is one speed faster and -2.0 one slower, while positive
// rates choose the matching speed, such as 0.6 for index 1. Although the engine's own stepping
// wraps around, the remote command stops at the ends, answers 200 and keeps the speed.
TEST_F(GVAVPlayerTest, RemoteRateCommandsAnswer200AtTheLimits)
{
    // The controller binds the command handlers for as long as it exists, so it is kept in a local
    // until the release is tested.
    auto controller = GVRemlinkController::initWithPlayer(engine);
    auto rateCommand = engine->commandCenter()->changePlaybackRateCommand;
    struct Case {
        uint64_t speed;
        float rate;
        int64_t status;
        uint64_t speedAfter;
    };
    const Case cases[] = {
        { 3, -1.0f, 200, 3 }, // one step faster at 2.0
        { 2, -1.0f, 0, 3 }, { 1, -2.0f, 200, 1 }, // one step slower at 0.5
        { 0, -2.0f, 0, 1 }, { 0, 1.25f, 0, 4 }, { 0, 0.6f, 0, 1 }, { 0, NAN, 0, 0 },
        { 2, NAN, 0, 2 }, // no rate at all is ignored, yet answered as done
    };
    for (const Case& c : cases) {
        engine->setPlaybackSpeed(c.speed);
        settle();
        pf::RemoteCommandEvent event;
        event.playbackRate = c.rate;
        EXPECT_EQ(rateCommand->send(event), c.status) << c.speed << " " << c.rate;
        settle();
        EXPECT_EQ(engine->playbackSpeed(), c.speedAfter) << c.speed << " " << c.rate;
        EXPECT_EQ(rateCommand->preferredRate(), GVAVPlayer::rateForPlaybackSpeed(c.speedAfter))
            << "the preferred rate follows the speed";
    }
    // The offered list has four rates, yet 1.25 is accepted when sent, as the table shows with
    // index 4.
    EXPECT_EQ(rateCommand->supportedPlaybackRates(), (std::vector<float> { 0.5f, 1.0f, 1.5f, 2.0f }));
    EXPECT_EQ(engine->commandCenter()->skipForwardCommand->preferredIntervals(), (std::vector<double> { 15, 30 }));
    EXPECT_EQ(controller->copySupportedCommands().size(), 12u);
    engine->setPlaybackSpeed(0);
    controller = nullptr;
    EXPECT_TRUE(engine->commandCenter()->supportedCommands().empty()) << "releasing the controller unbinds it";
}

// Positions sent from outside are cut to the range from 0 to the duration: 5000 becomes 3600 and
// -3 becomes 0, both still answered with 0 for done. The same answer is given when a position is
// ignored.
TEST_F(GVAVPlayerTest, RemotePositionsAreLimitedToTheItem)
{
    // The live entry has no duration at all, which leaves no upper limit to apply to a position.
    ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
        Array { asset("https://example.com/hour.mp3", 3600),
            Dictionary { { "url", "https://example.com/live.mp3" } } } } }));
    auto controller = GVRemlinkController::initWithPlayer(engine);
    auto position = engine->commandCenter()->changePlaybackPositionCommand;
    auto item = play("https://example.com/hour.mp3");
    // The upper limit needs the duration, so the test loads it and waits before sending a position
    // beyond the end.
    bool loaded = false;
    item->asset()->loadValuesAsynchronously({ "duration" }, [&] { loaded = true; });
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return loaded; }, 1));
    for (auto [requested, stored] :
        { std::pair { 5000.0, 3600.0 }, std::pair { -3.0, 0.0 }, std::pair { 120.0, 120.0 } }) {
        pf::RemoteCommandEvent event;
        event.positionTime = requested;
        EXPECT_EQ(position->send(event), 0);
        EXPECT_EQ(engine->currentTime(), stored) << requested;
        advance(0.5);
    }
    pf::RemoteCommandEvent noPosition;
    noPosition.positionTime = NAN;
    EXPECT_EQ(position->send(noPosition), 0);
    EXPECT_FALSE(std::isnan(engine->currentTime())) << "a position that is no number is ignored";

    pf::RemoteCommandEvent skip;
    skip.interval = 30;
    double before = engine->currentTime();
    EXPECT_EQ(engine->commandCenter()->skipForwardCommand->send(skip), 0);
    // The clock does not move between the two readings, so the difference is the interval sent
    // with the event, 30 s, almost exactly.
    EXPECT_NEAR(engine->currentTime(), before + 30, 1e-9);
    pf::RemoteCommandEvent odd;
    // An event type that neither begins nor ends a seek is answered as done but must not start
    // seeking.
    odd.type = 7;
    EXPECT_EQ(engine->commandCenter()->seekForwardCommand->send(odd), 0);
    EXPECT_FALSE(engine->isSeeking());

    // An item whose duration is no number ignores positions.
    auto live = play("https://example.com/live.mp3");
    bool liveLoaded = false;
    live->asset()->loadValuesAsynchronously({ "duration" }, [&] { liveLoaded = true; });
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return liveLoaded; }, 1));
    advance(0.5);
    before = engine->currentTime();
    pf::RemoteCommandEvent far;
    far.positionTime = 100;
    EXPECT_EQ(position->send(far), 0);
    EXPECT_EQ(engine->currentTime(), before);
    engine->pause();
    settle();
}

// When the media services are reset, the engine discards its platform player, builds another and
// goes on from 1 s before the stored position, with playback still requested.
TEST_F(GVAVPlayerTest, AMediaServicesResetRebuildsThePlayerASecondBack)
{
    play("https://example.com/stream.mp3");
    advance(20.25);
    auto before = engine->player();
    // Read before the reset, as the rebuilt player's start is measured from this value: 20, for
    // instance, becomes 19.
    double position = engine->currentTime();
    clearNotifications();
    pf::NotificationCenter::defaultCenter()->post(pf::AudioSessionMediaServicesWereResetNotification);
    settle();
    EXPECT_NE(engine->player(), before);
    EXPECT_EQ(count(GVAVPlayerNotification_MediaServicesWillReset), 1u);
    EXPECT_EQ(count(GVAVPlayerNotification_MediaServicesDidReset), 1u);
    EXPECT_NEAR(engine->currentTime(), position - 1, 1e-9);
    // Gives the new player time to load the item and seek before the rate is checked.
    advance(2);
    EXPECT_TRUE(engine->isPlaybackRequested());
    EXPECT_EQ(engine->rate(), 1.0f) << "the rebuilt player plays on";
}

// Here the item becomes ready and plays, then fails at 5 s with a play-to-end failure. That is a
// different path from the failed status in AFailedItemPausesUnlessTheMediaServicesWereReset, yet
// it too pauses and reports one error.
TEST_F(GVAVPlayerTest, AFailureToPlayToTheEndPausesAndReportsTheError)
{
    ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
        Array { asset("https://example.com/cut.mp3", 600,
            Array {
                Dictionary { { "at", 0 }, { "status", "ready" }, { "likelyToKeepUp", true }, { "bufferEmpty", false } },
                Dictionary { { "at", 5 }, { "failedToPlayToEnd", -1005 } } }) } } }));
    play("https://example.com/cut.mp3");
    // At 4 s playback must still be requested, so the pause found at 5.5 s is due to the scripted
    // failure at 5 s and not to the start.
    advance(4);
    ASSERT_TRUE(engine->isPlaybackRequested());
    clearNotifications();
    advance(1.5);
    EXPECT_FALSE(engine->isPlaybackRequested());
    EXPECT_EQ(count(GVAVPlayerNotification_ErrorDidOccur), 1u);
}

} // namespace
