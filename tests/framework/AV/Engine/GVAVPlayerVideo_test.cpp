/*
 * Drives the shared player engine through scripted media on a virtual clock and checks what it
 * does with its video: local and external views, wireless playback, still frames, output
 * protection, captions and picture in picture. The base fixture loads the scripts, creates the
 * engine and a window, and puts the shared state back afterwards. Tests start an item with play()
 * and move time with advance(), which lets the player queue, the service's queue and the main
 * thread catch up after each step. Derived fixtures run the base SetUp first, because they need
 * its engine, and the base TearDown last.
 */
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/MediaService.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using pf::Array;
using pf::Clock;
using pf::Dictionary;
using pf::MediaService;

namespace {

// Builds a script with a single track. The events carry the times at which the service changes the
// item's state, so a test reaches a state by advancing past its "at" value.
Dictionary asset(const char* url, const char* mediaType, Array events)
{
    return { { "url", url }, { "duration", 600 }, { "tracks", Array { Dictionary { { "mediaType", mediaType } } } },
        { "events", events } };
}

Dictionary readyWithSize(double at)
{
    return { { "at", at }, { "status", "ready" }, { "presentationSize", Array { 1280, 720 } } };
}

class GVAVPlayerVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time turns virtual before the engine is made, so what the engine schedules waits for
        // advance() instead of running on real time.
        Clock::setVirtual();
        pf::testing::resetSharedInstances();
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
            Array {
                asset("https://example.com/video.m4v", "vide", Array { readyWithSize(0) }),
                asset("https://example.com/wavry.m4v", "vide",
                    Array { readyWithSize(0),
                        Dictionary { { "at", 2 }, { "externalPlayback", true }, { "externalPlaybackType", 1 } } }),
                asset("https://example.com/audio.mp3", "soun",
                    Array { Dictionary { { "at", 0 }, { "status", "ready" } } }),
            } } }));
        engine = GVAVPlayer::sharedPlayer();
        token = pf::NotificationCenter::defaultCenter()->addObserver(
            GVAVPlayerNotification_VideoViewReadyForDisplay, engine, nullptr, [this](const pf::Notification&) {
                EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
                ++readyNotifications;
            });
        settle();
        window = pf::Window::create(pf::Rect(0, 0, 375, 667));
    }
    void TearDown() override
    {
        // Work already queued finishes while the observer is still registered and the fixture it
        // captures is still alive.
        settle();
        pf::NotificationCenter::defaultCenter()->removeObserver(token);
        if (auto view = engine->videoView())
            view->removeFromSuperview();
        // The fixture gives up its own references first; otherwise they would keep the engine and
        // window alive past the reset of the shared instances.
        engine = nullptr;
        window = nullptr;
        pf::testing::resetSharedInstances();
        pf::testing::resetScreens();
        // Ten virtual seconds outlast the three-second protection interval, so timers still
        // pending come due before the clock returns to real time.
        Clock::advance(10);
        settle();
        MediaService::shared().reset();
        pf::ImageManifest::setPath(pf::String());
        Clock::setReal();
    }

    // Lets the work handed between the player queue, the service's queue and the main thread run out.
    static void settle()
    {
        // One round waits just for work queued before its markers. That work may hand more to
        // another queue, so the rounds repeat; a chain with more hand-overs than three rounds can
        // follow would need a higher count.
        for (int round = 0; round < 3; ++round) {
            // Each block shares ownership of the counter, so it stays valid however late a block
            // runs.
            auto done = std::make_shared<std::atomic<int>>(0);
            for (const auto& queue : { GVAVPlayer::playerQueue(), MediaService::callbackQueue() })
                queue->async([done] { ++*done; });
            // The main thread is pumped here instead of blocked, since work on the other queues
            // may need it to make progress.
            while (done->load() < 2) {
                pf::testing::runMainUntilIdle();
                std::this_thread::yield();
            }
            // Work ahead of the last marker may have posted to the main thread after the previous
            // pump, so it is drained once more.
            pf::testing::runMainUntilIdle();
        }
    }
    static void advance(double seconds)
    {
        // Small steps let a timer armed in answer to one event be in place before time moves past
        // its due moment. A call with 3.25 makes 13 steps, and 0.3 makes one of 0.25 and one of
        // 0.05. The threshold ignores rounding residue that would otherwise cost an extra step.
        for (double left = seconds; left > 1e-9; left -= 0.25) {
            Clock::advance(std::min(left, 0.25));
            settle();
        }
    }
    // Items of the video assets are marked as video, as their library entries would be.
    void play(const char* url)
    {
        auto item = GVPlayerItem::initWithUrl(pf::URL::fromString(url));
        // The file extension decides, so a new video asset in these scripts needs a URL ending in
        // .m4v.
        item->setIsVideo(std::string(url).ends_with(".m4v"));
        engine->setCurrentItem(item);
        settle();
        engine->play();
        // Half a second passes events scripted at 0 but leaves those at 1 or 2 for the test to
        // reach. Tests that count seconds must include this half.
        advance(0.5);
    }
    // The engine's video view in a window on the main screen.
    std::shared_ptr<GVAVVideoView> showVideoView()
    {
        auto view = engine->videoView();
        view->setFrame(window->bounds());
        window->addSubview(view);
        settle();
        return view;
    }

    std::shared_ptr<GVAVPlayer> engine;
    std::shared_ptr<pf::Window> window;
    pf::NotificationCenter::Token token;
    std::atomic<int> readyNotifications { 0 };
};

TEST_F(GVAVPlayerVideoTest, TheVideoViewIsMadeOnceBlackWithTheEngineAsDelegate)
{
    auto view = engine->videoView();
    ASSERT_TRUE(view);
    EXPECT_EQ(engine->videoView(), view);
    EXPECT_EQ(view->backgroundColor(), pf::Color::black());
    EXPECT_TRUE(view->delegate());
    ASSERT_TRUE(engine->videoLayerView()) << "made for the platform player";
    EXPECT_EQ(engine->videoLayer()->player(), engine->player());
    EXPECT_EQ(view->videoLayerView(), engine->videoLayerView());
}

TEST_F(GVAVPlayerVideoTest, WithoutProvidingAVideoViewNothingIsMadeOrShown)
{
    engine->setProvidesVideoView(false);
    EXPECT_FALSE(engine->videoView());
    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 320, 180));
    play("https://example.com/video.m4v");
    engine->updateVideoView();
    settle();
    EXPECT_FALSE(engine->externalDisplay());
    EXPECT_FALSE(engine->externalVideoWindow());
    engine->setProvidesVideoView(true);
}

TEST_F(GVAVPlayerVideoTest, AScreenConnectingWhileAVideoPlaysGetsTheWindowAndLosesItOnDisconnection)
{
    play("https://example.com/video.m4v");
    auto view = showVideoView();
    // Readiness is set by hand on the layer, and the engine must turn it into exactly one
    // notification on the main thread.
    view->videoLayerView()->videoLayer()->setReadyForDisplay(true);
    settle();
    EXPECT_EQ(readyNotifications.load(), 1);
    EXPECT_FALSE(engine->externalVideoWindow());

    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 320, 180), 1);
    settle();
    // This reference keeps the window alive after the engine lets go of it, so its key state can
    // still be read once the screen has gone.
    auto external = engine->externalVideoWindow();
    ASSERT_TRUE(external) << "the window appears on the screen that connected";
    EXPECT_TRUE(engine->externalDisplay());
    EXPECT_EQ(external->screen(), tv);
    EXPECT_TRUE(external->isKeyWindow());
    EXPECT_EQ(tv->overscanCompensation(), 2);
    ASSERT_TRUE(engine->externalVideoView());
    EXPECT_EQ(engine->externalVideoView()->frame(), tv->bounds());
    ASSERT_TRUE(engine->externalVideoView()->videoLayer());
    EXPECT_EQ(engine->externalVideoView()->videoLayer()->player(), engine->player());
    EXPECT_TRUE(view->videoLayer()->isHidden()) << "the local picture hides while the screen shows it";
    ASSERT_TRUE(view->wavryLabel());
    EXPECT_EQ(view->wavryLabel()->text().utf8(), "TV Connected");
    // What the screen shows: the 16:9 picture fitted on black.
    EXPECT_TRUE(voxlet::testing::matchesGolden(*pf::testing::renderWindow(*external),
        voxlet::testing::goldenFolder("tools/gallery") + "/video_external_window.png"));

    pf::testing::disconnectScreen(tv);
    settle();
    EXPECT_FALSE(engine->externalVideoWindow());
    EXPECT_FALSE(engine->externalVideoView());
    EXPECT_FALSE(engine->externalDisplay());
    EXPECT_FALSE(external->isKeyWindow());
    // Both halves of the local view's change must be undone: the message background goes and the
    // picture shows again.
    EXPECT_FALSE(view->wavryBackground());
    EXPECT_FALSE(view->videoLayer()->isHidden());
}

TEST_F(GVAVPlayerVideoTest, WirelessVideoStartingDestroysTheExternalWindowAndHidesThePicture)
{
    // The screen is there before playback begins, so the external window must exist first and then
    // be taken away by the wireless event.
    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 320, 180), 1);
    play("https://example.com/wavry.m4v");
    auto view = showVideoView();
    ASSERT_TRUE(engine->externalVideoWindow());
    EXPECT_FALSE(engine->wavryVideoActive());
    // The script turns external playback on at 2 seconds. play() stopped at 0.5, so this step ends
    // at 2.5, just past the event.
    advance(2);
    EXPECT_TRUE(engine->wavryVideoActive());
    EXPECT_FALSE(engine->externalVideoWindow());
    EXPECT_FALSE(engine->externalDisplay());
    EXPECT_TRUE(view->wavryActive());
    ASSERT_TRUE(view->wavryLabel());
    EXPECT_EQ(view->wavryLabel()->text().utf8(), "Wavry");
    EXPECT_TRUE(view->videoLayer()->isHidden());
}

TEST_F(GVAVPlayerVideoTest, AnAudioItemNeverMakesAnExternalDisplay)
{
    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 320, 180), 1);
    play("https://example.com/audio.mp3");
    showVideoView();
    // Asking for an update directly shows that the item's kind rules out the display, not a
    // missing trigger.
    engine->updateVideoView();
    settle();
    EXPECT_FALSE(engine->externalDisplay());
    EXPECT_FALSE(engine->externalVideoWindow());
}

TEST_F(GVAVPlayerVideoTest, PausingDropsTheExternalDisplayAtTheNextUpdate)
{
    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 320, 180), 1);
    play("https://example.com/video.m4v");
    showVideoView();
    ASSERT_TRUE(engine->externalDisplay());
    engine->pause();
    settle();
    // The engine weighs playback again during an update, so the test asks for one after the pause
    // has settled.
    engine->updateVideoView();
    settle();
    EXPECT_FALSE(engine->externalDisplay());
}

TEST_F(GVAVPlayerVideoTest, VideoScaleSetsTheGravityOfBothLayersAndLeavesItForOtherValues)
{
    auto tv = pf::testing::connectScreen(pf::Rect(0, 0, 320, 180), 1);
    play("https://example.com/video.m4v");
    auto view = showVideoView();
    auto externalLayer = engine->externalVideoView()->videoLayer();
    ASSERT_TRUE(externalLayer);
    struct Case {
        uint64_t scale;
        pf::VideoGravity expected;
    };
    // The order of the cases matters. 0 follows 2, so ResizeAspect is a real change from Resize,
    // and 5 follows 0 and must find the gravity as 0 left it.
    for (const Case& c : std::vector<Case> { { 1, pf::VideoGravity::ResizeAspectFill }, { 2, pf::VideoGravity::Resize },
             { 0, pf::VideoGravity::ResizeAspect }, { 5, pf::VideoGravity::ResizeAspect } }) {
        engine->setVideoScale(c.scale);
        EXPECT_EQ(engine->videoScale(), c.scale);
        EXPECT_EQ(view->videoLayer()->videoGravity(), c.expected) << c.scale;
        EXPECT_EQ(externalLayer->videoGravity(), c.expected) << c.scale;
    }
    // The present value does nothing, not even a re-application.
    view->videoLayer()->setVideoGravity(pf::VideoGravity::Resize);
    // The scale is already 5, so the gravity changed by hand on the layer has to survive this
    // call.
    engine->setVideoScale(5);
    EXPECT_EQ(view->videoLayer()->videoGravity(), pf::VideoGravity::Resize);
}

TEST_F(GVAVPlayerVideoTest, TheVideoViewsOperationsRefuseOtherThreads)
{
    std::atomic<bool> threw { false };
    // The exception is caught inside the thread, since one leaving a std::thread function would
    // end the process. Joining before the check guarantees that the result has been written.
    std::thread([&] {
        try {
            engine->videoView();
        } catch (...) {
            threw = true;
        }
    }).join();
    EXPECT_TRUE(threw);
}

} // namespace

namespace {

TEST_F(GVAVPlayerVideoTest, StillFramesRespectTheSizeTimesTheScaleAndUseTheScreenScaleBelowOne)
{
    play("https://example.com/video.m4v");
    struct Case {
        double scale;
        int64_t maxWidth;
        int64_t maxHeight;
    };
    double screenScale = pf::Screen::mainScreen()->scale();
    // At scale 2 a 100 by 50 request allows 200 by 100 pixels. The 1280 by 720 picture then meets
    // the height limit first, at about 178 by 100. Scale 0 falls back to the screen's scale for
    // the same calculation.
    for (const Case& c : std::vector<Case> { { 2, 200, 100 },
             { 0, static_cast<int64_t>(100 * screenScale), static_cast<int64_t>(50 * screenScale) } }) {
        auto frame = engine->stillFrameAt(30, pf::Size(100, 50), c.scale);
        ASSERT_TRUE(frame) << c.scale;
        EXPECT_LE(frame->bitmap()->width(), c.maxWidth) << c.scale;
        EXPECT_LE(frame->bitmap()->height(), c.maxHeight) << c.scale;
        EXPECT_TRUE(frame->bitmap()->width() == c.maxWidth || frame->bitmap()->height() == c.maxHeight)
            << "the frame fills the limit in one dimension";
        EXPECT_EQ(frame->scale(), screenScale);
    }
    // One image copy for each of the two cases: a frame is neither fetched twice nor reused from
    // the earlier request.
    EXPECT_EQ(MediaService::shared().recordOf("copyImageAtTime").size(), 2u);
}

TEST_F(GVAVPlayerVideoTest, NoStillFrameForAnAudioItemOrWithoutAnItem)
{
    EXPECT_FALSE(engine->stillFrameAt(1, pf::Size(100, 50), 1)) << "no current item";
    play("https://example.com/audio.mp3");
    EXPECT_FALSE(engine->stillFrameAt(1, pf::Size(100, 50), 1)) << "no video track";
}

} // namespace

namespace {

// Errors the engine reports, with the thread each arrived on.
class ErrorDelegate : public GVAVPlayerDelegate {
public:
    void playerErrorDidOccur(GVAVPlayer&, const pf::ErrorRef& error) override
    {
        EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
        std::lock_guard lock(mutex);
        errors.push_back(error);
    }
    // Returns a copy made under the lock, so an error arriving later cannot alter the list a test
    // is checking.
    std::vector<pf::ErrorRef> received()
    {
        std::lock_guard lock(mutex);
        return errors;
    }

private:
    std::mutex mutex;
    std::vector<pf::ErrorRef> errors;
};

// Outputs that stop protecting content one second in, under items that need protection and items that do not.
class GVAVPlayerProtectionTest : public GVAVPlayerVideoTest {
protected:
    void SetUp() override
    {
        GVAVPlayerVideoTest::SetUp();
        auto unprotectedAt = [](double at) {
            return Array { readyWithSize(0), Dictionary { { "at", at }, { "protectionStatus", 2 } } };
        };
        auto guarded = [](Dictionary script) {
            // The script comes in by value, so the flag is added to this copy and the caller's
            // dictionary is untouched.
            script.set("requiresExternalProtection", true);
            return script;
        };
        ASSERT_TRUE(MediaService::shared().load(Dictionary { { "assets",
            Array {
                guarded(asset("https://example.com/protected.m4v", "vide", unprotectedAt(1))),
                asset("https://example.com/open.m4v", "vide", unprotectedAt(1)),
                guarded(asset("https://example.com/safe.m4v", "vide", Array { readyWithSize(0) })),
            } } }));
        delegate = std::make_shared<ErrorDelegate>();
        // The fixture holds its own reference, so the delegate lives through the test whether or
        // not the engine owns it.
        engine->setDelegate(delegate);
    }
    void TearDown() override
    {
        // Enforcement goes off while the engine reference is still set. Left on, the check would
        // keep re-arming during the ten seconds the base TearDown advances.
        engine->setShouldEnforceHDCP(false);
        GVAVPlayerVideoTest::TearDown();
    }
    std::shared_ptr<ErrorDelegate> delegate;
};

TEST_F(GVAVPlayerProtectionTest, OnlyProtectedContentOnAnUnprotectedOutputIsPausedAndReported)
{
    struct Case {
        const char* url;
        bool paused;
    };
    // The outputs' status outlasts an item, so the unprotected output comes after the safe case.
    for (const Case& c : std::vector<Case> { { "https://example.com/safe.m4v", false },
             { "https://example.com/open.m4v", false }, { "https://example.com/protected.m4v", true } }) {
        SCOPED_TRACE(c.url);
        play(c.url);
        engine->setShouldEnforceHDCP(true);
        // In the first case enforcement starts at 0.5 seconds, so its check is due at 3.5 and this
        // step ends at 3.75. Output protection scripted to end at 1 second has therefore changed
        // before the check looks.
        advance(3.25);
        EXPECT_EQ(engine->isPlaybackRequested(), !c.paused);
        auto errors = delegate->received();
        if (!c.paused) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        // The delegate is shared by the three cases, so a total of one also shows that the earlier
        // two reported nothing.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->domain(), "GVAVPlayer");
        EXPECT_EQ(errors[0]->code(), -1);
        EXPECT_EQ(errors[0]->localizedDescription(), "HDCP error");
    }
}

TEST_F(GVAVPlayerProtectionTest, TheCheckRepeatsEveryThreeSecondsUntilTurnedOff)
{
    EXPECT_FALSE(engine->shouldEnforceHDCP());
    play("https://example.com/safe.m4v");
    engine->setShouldEnforceHDCP(true);
    auto first = engine->hdcpTimer();
    ASSERT_TRUE(first);
    EXPECT_TRUE(engine->shouldEnforceHDCP());
    EXPECT_EQ(first->timeInterval(), 3);

    // Counting from when enforcement began, the first timer is due at 3 seconds and this step ends
    // at 3.25. Its replacement is therefore armed but not yet due.
    advance(3.25);
    auto second = engine->hdcpTimer();
    ASSERT_TRUE(second) << "enforcement stays on after the timer fired";
    EXPECT_NE(second, first) << "the check re-armed itself";
    EXPECT_TRUE(second->isValid());
    // This reaches 6.25, past the second timer's due time near 6, so a third should now be in
    // place.
    advance(3);
    auto third = engine->hdcpTimer();
    EXPECT_NE(third, second) << "and again three seconds later";

    // The outputs stop protecting the content; the next check finds it.
    engine->setCurrentItem(GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/protected.m4v")));
    settle();
    engine->play();
    // Protection ends one second into the new item, near 7.25. The third timer is due near 9,
    // before this step ends at 9.5, so one check sees the change.
    advance(3.25);
    EXPECT_FALSE(engine->isPlaybackRequested());
    EXPECT_EQ(delegate->received().size(), 1u);

    engine->setShouldEnforceHDCP(false);
    EXPECT_FALSE(engine->shouldEnforceHDCP());
    EXPECT_FALSE(third->isValid());
    engine->play();
    // Two full intervals fit in 6.5 seconds. A check still running would find the same unprotected
    // output, pause playback and add a second error.
    advance(6.5);
    EXPECT_TRUE(engine->isPlaybackRequested()) << "no check runs once enforcement is off";
    EXPECT_EQ(delegate->received().size(), 1u);
}

TEST_F(GVAVPlayerProtectionTest, ACheckUnderWayNeverTurnsEnforcementBackOn)
{
    play("https://example.com/safe.m4v");
    engine->setShouldEnforceHDCP(true);
    // Without an argument hdcpTimer() returns the current timer; with one it runs the check as if
    // that timer had fired. Keeping the old timer lets the test stage a late check at a chosen
    // moment instead of depending on a race.
    auto fired = engine->hdcpTimer();
    engine->setShouldEnforceHDCP(false);
    // The timer's check was already on its way to the player queue when enforcement was turned off.
    engine->hdcpTimer(fired);
    settle();
    EXPECT_FALSE(engine->shouldEnforceHDCP());

    // Enforcement is on again here, so the on/off setting alone cannot expose the late check. It
    // has to be recognised by its timer, or it would replace the one just armed.
    engine->setShouldEnforceHDCP(true);
    auto armedAnew = engine->hdcpTimer();
    engine->hdcpTimer(fired);
    settle();
    EXPECT_EQ(engine->hdcpTimer(), armedAnew) << "a stale check leaves the new timer alone";
    EXPECT_TRUE(armedAnew->isValid());
}

TEST_F(GVAVPlayerVideoTest, ThePlayerShowsClosedCaptionsAsTheAccessibilitySettingSays)
{
    play("https://example.com/video.m4v");
    EXPECT_FALSE(engine->player()->closedCaptionDisplayEnabled());
    pf::testing::setClosedCaptioningEnabled(true);
    settle();
    EXPECT_TRUE(engine->player()->closedCaptionDisplayEnabled());
    pf::testing::setClosedCaptioningEnabled(false);
    settle();
    EXPECT_FALSE(engine->player()->closedCaptionDisplayEnabled());

    // Every video update applies the setting again, whatever the player was told meanwhile.
    engine->player()->setClosedCaptionDisplayEnabled(true);
    // Clearing the record after the manual change leaves the update's own call as the one entry
    // counted below.
    MediaService::shared().clearRecord();
    engine->updateVideoView();
    settle();
    EXPECT_FALSE(engine->player()->closedCaptionDisplayEnabled());
    EXPECT_EQ(MediaService::shared().recordOf("setClosedCaptionDisplayEnabled").size(), 1u);
}

class GVAVPlayerPictureInPictureTest : public GVAVPlayerVideoTest {
protected:
    void SetUp() override
    {
        GVAVPlayerVideoTest::SetUp();
        // The engine must exist before it can be observed. Registering after the base SetUp has
        // settled also means that reports from creating the first controller are not counted, so
        // the tests start from zero.
        possibleToken = pf::NotificationCenter::defaultCenter()->addObserver(
            GVAVPlayerNotification_PictureInPicturePossibleChanged, engine, nullptr, [this](const pf::Notification&) {
                EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
                ++possibleChanges;
            });
    }
    void TearDown() override
    {
        pf::NotificationCenter::defaultCenter()->removeObserver(possibleToken);
        // Restored here as well as in the test, because a failed assertion could leave it early
        // with the old version set. The caches are cleared so that later answers follow the
        // restored version.
        pf::Device::current().setSystemVersion("12.0");
        GVResetPlatformCaches();
        GVAVPlayerVideoTest::TearDown();
    }
    // A new platform player, as a media-services reset makes one.
    void replacePlayer()
    {
        // The closure holds its own reference to the engine, so it does not depend on the fixture
        // when it runs.
        auto target = engine;
        GVAVPlayer::perform([target] { target->_createPlayer(); });
        settle();
    }

    pf::NotificationCenter::Token possibleToken;
    std::atomic<int> possibleChanges { 0 };
};

TEST_F(GVAVPlayerPictureInPictureTest, EachPlayerGetsAControllerOnItsLayerThatReportsPossibility)
{
    auto controller = engine->pictureInPictureController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->playerLayer(), engine->videoLayer());
    EXPECT_FALSE(controller->isPictureInPicturePossible());

    engine->videoLayer()->setReadyForDisplay(true);
    settle();
    EXPECT_TRUE(controller->isPictureInPicturePossible());
    EXPECT_EQ(possibleChanges.load(), 1);

    auto oldLayer = engine->videoLayer();
    // Readiness brought the count to 1. The new controller reports its starting value even without
    // a change of readiness, which makes 2.
    replacePlayer();
    auto replaced = engine->pictureInPictureController();
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, controller);
    EXPECT_EQ(replaced->playerLayer(), engine->videoLayer());
    EXPECT_EQ(replaced->playerLayer()->player(), engine->player());
    EXPECT_EQ(possibleChanges.load(), 2) << "the new controller's initial value is reported";
    // Readiness on the old layer drove the first controller's value, so a leftover observation
    // would raise the count to 3.
    oldLayer->setReadyForDisplay(false);
    settle();
    EXPECT_EQ(possibleChanges.load(), 2) << "the old controller is no longer observed";
}

TEST_F(GVAVPlayerPictureInPictureTest, NoControllerBeforeRelease9OrWithoutAVideoView)
{
    // The order is fixed: change the version, clear the cached answers, then make a new player,
    // because the controller is decided on when the player is created.
    pf::Device::current().setSystemVersion("8.4");
    GVResetPlatformCaches();
    replacePlayer();
    EXPECT_FALSE(engine->pictureInPictureController());
    EXPECT_TRUE(engine->videoLayerView()) << "the layer view is made all the same";

    pf::Device::current().setSystemVersion("12.0");
    GVResetPlatformCaches();
    // The version now allows a controller, so this setting alone must account for its absence.
    engine->setProvidesVideoView(false);
    replacePlayer();
    EXPECT_FALSE(engine->pictureInPictureController());
    // Turning the setting back on must bring the controller back, which ties the absence above to
    // the setting and not to replacing the player.
    engine->setProvidesVideoView(true);
    replacePlayer();
    EXPECT_TRUE(engine->pictureInPictureController());
}

} // namespace
