/*
 * Checks media assets, items, the player and the audio session against a scenario loaded into the
 * shared media service, which scripts durations, delays, events and errors. An asset loads its
 * keys, an item made from it starts its script once a player takes it, and the player then drives
 * position, time observers and the end of play. All of it hangs on a virtual clock: tests advance
 * it to make events due and run the main queue to deliver what was posted there. Calls to the
 * session and the player can be read back from the service's record.
 */
#include "platform/av/MediaPlayer.h"

#include "platform/av/AudioSession.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace pf;

namespace {

// Scripts one plain asset of 10 s whose seeks take 0.2 s, and one that loads slowly, fails on one
// key and breaks off during play.
class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
            Array {
                Dictionary { { "url", "https://example.com/a.mp3" }, { "duration", 10 }, { "seekDelay", 0.2 },
                    { "tracks", Array { Dictionary { { "mediaType", "soun" } } } } },
                Dictionary { { "url", "https://example.com/slow.mp3" }, { "duration", 60 }, { "loadDelay", 1.5 },
                    { "keyStatus", Dictionary { { "tracks", "failed" } } },
                    { "events",
                        Array { Dictionary { { "at", 1 }, { "status", "ready" }, { "bufferEmpty", false } },
                            Dictionary { { "at", 3 }, { "status", "failed" }, { "error", -11819 } } } } },
            } } }));
    }
    void TearDown() override
    {
        // Timers a test has left pending come due here, while the script is still loaded; the main
        // queue is then drained before the service is reset and the real clock returns.
        Clock::advance(10);
        pf::testing::runMainUntilIdle();
        MediaService::shared().reset();
        Clock::setReal();
    }

    static std::shared_ptr<MediaPlayerItem> item(const char* url)
    {
        return MediaPlayerItem::create(MediaAsset::create(URL::fromString(url)));
    }
};

TEST_F(MediaPlayerTest, KeysLoadAfterTheirDelayWithTheScriptedOutcome)
{
    auto asset = MediaAsset::create(URL::fromString("https://example.com/slow.mp3"));
    bool done = false;
    // One callback serves both keys and runs when both are settled, even though one of them fails.
    asset->loadValuesAsynchronously({ "duration", "tracks" }, [&] { done = true; });
    EXPECT_EQ(asset->statusOfValueForKey("duration"), KeyValueStatus::Loading);
    Clock::advance(1);
    EXPECT_FALSE(done);
    // 1 s of the 1.5 s delay has passed; the run itself moves the virtual clock over the remaining
    // 0.5 s, within its limit of 1.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return done; }, 1));
    EXPECT_EQ(asset->statusOfValueForKey("duration"), KeyValueStatus::Loaded);
    ErrorRef error;
    EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), KeyValueStatus::Failed);
    ASSERT_TRUE(error);
    // The failure of one key leaves the other usable: the duration reads 60 s, compared as a time
    // value and not as a rounded number.
    EXPECT_EQ(asset->duration(), MediaTime::makeWithSeconds(60, 600));

    // A URL that the scenario does not name still completes its load, with a failed key and an
    // error, so a caller is not left waiting.
    auto unknown = MediaAsset::create(URL::fromString("https://example.com/none.mp3"));
    bool unknownDone = false;
    unknown->loadValuesAsynchronously({ "duration" }, [&] { unknownDone = true; });
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return unknownDone; }, 1));
    EXPECT_EQ(unknown->statusOfValueForKey("duration", &error), KeyValueStatus::Failed);
    EXPECT_EQ(error->code(), MediaService::FileNotFound);
}

TEST_F(MediaPlayerTest, ItemEventsFollowTheScriptOnceAPlayerTakesTheItem)
{
    auto player = MediaPlayer::create();
    auto slow = item("https://example.com/slow.mp3");
    std::vector<std::string> changes;
    auto token = slow->addObserver([&](const String& key, const Value&) { changes.push_back(key.utf8()); });
    // 5 s would cover both scripted events, at 1 s and 3 s, if they were counted from the item's
    // creation. They are counted from the moment the player takes it.
    Clock::advance(5);
    EXPECT_EQ(slow->status(), PlayerItemStatus::Unknown) << "nothing happens before a player has the item";

    player->replaceCurrentItemWithPlayerItem(slow);
    Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(slow->status(), PlayerItemStatus::ReadyToPlay);
    // One scripted event can change several keys, and the order in which observers hear of them is
    // part of the check.
    EXPECT_EQ(changes, (std::vector<std::string> { "status", "tracks", "playbackBufferEmpty" }));

    player->setRate(1);
    // The position counts from the start of play, 1 s after the script began: it is 1.5 s here
    // while the script is at 2.5 s. The next step takes the script to 3.5 s, past the failure at 3
    // s.
    Clock::advance(1.5);
    EXPECT_NEAR(player->currentTime().seconds(), 1.5, 1e-6);
    Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(slow->status(), PlayerItemStatus::Failed);
    // The script's error number, -11819, comes through as the item's error code.
    EXPECT_EQ(slow->error()->code(), MediaService::MediaServicesWereReset);
    double frozen = player->currentTime().seconds();
    Clock::advance(2);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), frozen) << "a failed item does not play";

    slow->removeObserver(token);
    EXPECT_THROW(slow->removeObserver(token), Exception) << "observations are strict, as on the device";
}

TEST_F(MediaPlayerTest, ANewerSeekCancelsTheEarlierOneWithFinishedNo)
{
    auto player = MediaPlayer::create();
    auto audio = item("https://example.com/a.mp3");
    player->replaceCurrentItemWithPlayerItem(audio);
    pf::testing::runMainUntilIdle();
    std::vector<std::pair<int, bool>> completions; // touched on the callback queue only, read after it drained
    std::mutex mutex;
    auto zero = MediaTime::zero();
    audio->seekToTime(MediaTime::makeWithSeconds(3, 1000), zero, zero, [&](bool finished) {
        std::lock_guard lock(mutex);
        completions.emplace_back(1, finished);
    });
    // Issued before any time has passed, so the first seek is still waiting for its 0.2 s and gets
    // cancelled. Its callback still runs, with false, and before that of the seek that replaced
    // it.
    audio->seekToTime(MediaTime::makeWithSeconds(7, 1000), zero, zero, [&](bool finished) {
        std::lock_guard lock(mutex);
        completions.emplace_back(2, finished);
    });
    Clock::advance(0.3);
    ASSERT_TRUE(pf::testing::runMainUntil(
        [&] {
            // The condition is tested here while a callback may be adding an entry elsewhere, so
            // it takes the same lock. Once both entries are in, nothing more is written and the
            // checks below read without it.
            std::lock_guard lock(mutex);
            return completions.size() == 2;
        },
        1));
    EXPECT_EQ(completions, (std::vector<std::pair<int, bool>> { { 1, false }, { 2, true } }));
    // With zero tolerance on both sides the seek lands exactly on 7 s, and the item is not
    // playing, so the position stays there.
    EXPECT_NEAR(audio->currentTime().seconds(), 7, 1e-9);
}

TEST_F(MediaPlayerTest, TimeObserversAndTheEndFollowTheMediaClock)
{
    auto player = MediaPlayer::create();
    player->setActionAtItemEnd(PlayerActionAtItemEnd::Pause);
    auto audio = item("https://example.com/a.mp3");
    std::vector<double> ticks;
    int boundaries = 0;
    int ends = 0;
    auto periodic = player->addPeriodicTimeObserver(
        MediaTime::make(1, 1), dispatch::Queue::main(), [&](const MediaTime& t) { ticks.push_back(t.seconds()); });
    // The boundary is 5/2, that is 2.5 s, between the second and the third periodic tick.
    auto boundary = player->addBoundaryTimeObserver({ MediaTime::make(5, 2) }, nullptr, [&] { ++boundaries; });
    // An interval of zero would tick without end, so it is refused and no token comes back.
    EXPECT_FALSE(player->addPeriodicTimeObserver(MediaTime::make(0, 1), nullptr, [](const MediaTime&) {}));
    auto endToken = NotificationCenter::defaultCenter()->addObserver(
        PlayerItemDidPlayToEndTimeNotification, audio, nullptr, [&](const Notification&) { ++ends; });

    player->replaceCurrentItemWithPlayerItem(audio);
    player->setRate(1);
    Clock::advance(3.5);
    // In 3.5 s of play the whole seconds 1, 2 and 3 have passed, and the boundary once. The ticks
    // have been delivered by the time advance returns.
    EXPECT_EQ(ticks, (std::vector<double> { 1, 2, 3 }));
    EXPECT_EQ(boundaries, 1);
    player->removeTimeObserver(periodic);
    // Removing a time observer twice is allowed, unlike an item's observer, where the second
    // removal throws.
    player->removeTimeObserver(periodic);
    // The clock goes to 23.5 s but the item has only 10: it ends once, the position stays at 10
    // and the rate falls to 0. The one observer still counted is the boundary.
    Clock::advance(20);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0) << "the end action pauses";
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 10);
    EXPECT_EQ(player->timeObserverCount(), 1u);
    NotificationCenter::defaultCenter()->removeObserver(endToken);
    (void)boundary;
}

TEST_F(MediaPlayerTest, ATickStillOnItsWayWhenASeekLandsIsDropped)
{
    // A player on a queue of its own, with time observers on two queues, hands each tick to the main queue; the clock
    // is moved on another thread, so that the main queue holds the tick for 1 s while the seek to 5 s lands.
    auto queue = dispatch::Queue::create("test.player");
    auto player = MediaPlayer::create(queue);
    auto audio = item("https://example.com/a.mp3");
    std::vector<double> ticks;
    auto periodic = player->addPeriodicTimeObserver(
        MediaTime::make(1, 1), dispatch::Queue::main(), [&](const MediaTime& t) { ticks.push_back(t.seconds()); });
    auto boundary = player->addBoundaryTimeObserver({ MediaTime::make(9, 1) }, queue, [] {});
    player->replaceCurrentItemWithPlayerItem(audio);
    player->setRate(1);
    // Stops just short of the first tick at 1 s, so that the tick falls due during the seek.
    Clock::advance(0.9);
    pf::testing::runMainUntilIdle();
    ASSERT_TRUE(ticks.empty());

    std::atomic<bool> landed { false };
    auto zero = MediaTime::zero();
    audio->seekToTime(MediaTime::makeWithSeconds(5, 1000), zero, zero, [&](bool finished) { landed = finished; });
    // The clock goes from 0.9 to 1.15 s. The main thread sits in join meanwhile and cannot run its
    // queue, so the tick is still waiting there when the seek lands.
    std::thread([] { Clock::advance(0.25); }).join(); // the tick at 1 s, then the landing at 1.1 s
    // Read before the main queue is run, so the seek's callback must not depend on that queue.
    ASSERT_TRUE(landed.load());
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(ticks.empty()) << "a tick taken before the seek landed reports a time the item has left";

    // The seek landed at 1.1 s, so the position is 5.05 s now and 6.05 s after this step: the next
    // whole second passed is 6.
    Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(ticks, (std::vector<double> { 6 }));
    player->removeTimeObserver(periodic);
    player->removeTimeObserver(boundary);
}

TEST_F(MediaPlayerTest, AudioSessionAnswersTheScriptedFailures)
{
    // Only activation is scripted to fail, so setting the category still succeeds under the same
    // scenario.
    ASSERT_TRUE(MediaService::shared().load(Dictionary { { "audioSession",
        Dictionary { { "activate",
            Dictionary { { "error", Dictionary { { "domain", "Session" }, { "code", 561017449 } } } } } } } }));
    auto session = AudioSession::sharedInstance();
    ErrorRef error;
    EXPECT_TRUE(session->setCategory(AudioSessionCategoryPlayback, AudioSessionModeDefault, 1, 0, &error));
    EXPECT_FALSE(session->setActive(true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "Session");
    EXPECT_EQ(MediaService::shared().recordOf("setAudioSessionCategory").size(), 1u);
    // The refused activation is recorded too: the record holds what was asked, not what succeeded.
    EXPECT_EQ(MediaService::shared().recordOf("setAudioSessionActive").size(), 1u);
}

TEST_F(MediaPlayerTest, AnInvalidScenarioIsRefusedAndLeavesTheEmptyOne)
{
    ErrorRef error;
    // The URL is a number, which makes the whole scenario invalid. The one loaded by the fixture
    // does not survive the refused load, so its asset can no longer be found.
    EXPECT_FALSE(
        MediaService::shared().load(Dictionary { { "assets", Array { Dictionary { { "url", 3 } } } } }, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MediaService::InvalidScenario);
    EXPECT_FALSE(MediaService::shared().assetScript(URL::fromString("https://example.com/a.mp3")));
}

TEST_F(MediaPlayerTest, ProtectionRequirementAndStatusFollowTheScript)
{
    ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
        Array {
            Dictionary { { "url", "https://example.com/protected.m4v" }, { "duration", 60 },
                { "requiresExternalProtection", true },
                { "events",
                    Array { Dictionary { { "at", 0 }, { "status", "ready" } },
                        Dictionary { { "at", 2 }, { "protectionStatus", 3 } },
                        Dictionary { { "at", 4 }, { "protectionStatus", 0 } } } } },
            Dictionary { { "url", "https://example.com/a.mp3" }, { "duration", 10 } },
        } } }));
    // An asset whose script does not mention protection does not require it.
    EXPECT_FALSE(item("https://example.com/a.mp3")->isExternalProtectionRequired());
    auto protectedItem = item("https://example.com/protected.m4v");
    EXPECT_TRUE(protectedItem->isExternalProtectionRequired());

    auto player = MediaPlayer::create();
    EXPECT_EQ(player->externalProtectionStatus(), 0) << "nothing is known before an item plays";
    player->replaceCurrentItemWithPlayerItem(protectedItem);
    player->setRate(1);
    struct Step {
        double advance;
        int64_t status;
    };
    // The steps add up to 1, 2.5 and 4.5 s, each clear of the events at 2 and 4 s: the status is 0
    // before the first, 3 between them and 0 again after the second.
    for (const Step& step : std::vector<Step> { { 1, 0 }, { 1.5, 3 }, { 2, 0 } }) {
        Clock::advance(step.advance);
        pf::testing::runMainUntilIdle();
        EXPECT_EQ(player->externalProtectionStatus(), step.status) << "at " << Clock::media();
    }
}

TEST_F(MediaPlayerTest, ClosedCaptionDisplayIsStoredAndRecorded)
{
    // The player has no item, so the flag is kept by the player itself.
    auto player = MediaPlayer::create();
    EXPECT_FALSE(player->closedCaptionDisplayEnabled());
    player->setClosedCaptionDisplayEnabled(true);
    EXPECT_TRUE(player->closedCaptionDisplayEnabled());
    player->setClosedCaptionDisplayEnabled(false);
    EXPECT_FALSE(player->closedCaptionDisplayEnabled());
    auto calls = MediaService::shared().recordOf("setClosedCaptionDisplayEnabled");
    // Both calls are recorded in order, the one that switches the display off as well; the size is
    // asserted because the entries are indexed next.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].dictionaryValue()["enabled"].boolValue());
    EXPECT_FALSE(calls[1].dictionaryValue()["enabled"].boolValue());
}

} // namespace
