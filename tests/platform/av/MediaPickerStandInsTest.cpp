/*
 * Checks alternate audio and subtitle tracks, the picker shown for them, the media controls screen
 * and the picture-in-picture flag. A scenario loaded into the shared media service says which
 * tracks an item has and when they become known, and the same service records calls, which the
 * tests read back by name. Clock and main queue are moved by hand: advancing makes an event due,
 * and running the queue until idle delivers it. Service and shared instances are reset after each
 * test.
 */
#include "platform/av/AudioAndSubtitlesPickerController.h"
#include "platform/av/MediaControlsScreen.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaService.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

// Loads three assets that differ only in their alternates: none, known at once, and known after
// 1.5 s.
class MediaPickerStandInsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        auto asset = [](const char* url, pf::Value alternates) {
            // The alternateTracks entry is left out altogether for a null value, so that the first
            // asset shows what a script without it means.
            pf::Dictionary entry { { "url", url }, { "duration", 60 } };
            if (!alternates.isNull())
                entry.set("alternateTracks", alternates);
            return entry;
        };
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its scenario.
        ASSERT_TRUE(pf::MediaService::shared().load(pf::Dictionary { { "assets",
            pf::Array {
                asset("https://example.com/none.m4v", pf::Value()),
                asset("https://example.com/now.m4v", pf::Dictionary { { "audio", 3 }, { "subtitles", 2 } }),
                asset("https://example.com/later.m4v",
                    pf::Dictionary { { "audio", 2 }, { "subtitles", -4 }, { "availableAfter", 1.5 } }),
            } } }));
    }
    void TearDown() override
    {
        // Work still queued runs first, while the service has its scenario and the clock is
        // virtual.
        pf::testing::runMainUntilIdle();
        pf::MediaService::shared().reset();
        pf::testing::resetSharedInstances();
        pf::Clock::setReal();
    }
    static std::shared_ptr<pf::MediaPlayerItem> item(const char* url)
    {
        return pf::MediaPlayerItem::create(pf::MediaAsset::create(pf::URL::fromString(url)));
    }
};

// A script without alternates counts as known to have none: the tracks are available at once with
// counts of 0, unlike tracks that are still to come.
TEST_F(MediaPickerStandInsTest, AlternateTrackCountsComeFromTheScenarioOnceKnown)
{
    struct Case {
        const char* url;
        int64_t audio;
        int64_t subtitles;
    } cases[] = {
        { "https://example.com/none.m4v", 0, 0 },
        { "https://example.com/now.m4v", 3, 2 },
    };
    for (const Case& c : cases) {
        auto made = item(c.url);
        EXPECT_TRUE(made->areAlternateTracksAvailable()) << c.url;
        EXPECT_EQ(made->alternateTrackCount(pf::AlternateTrackAudio), c.audio) << c.url;
        EXPECT_EQ(made->alternateTrackCount(pf::AlternateTrackSubtitle), c.subtitles) << c.url;
        EXPECT_EQ(made->alternateTrackCount(7), 0) << "an unknown type has none";
    }
}

TEST_F(MediaPickerStandInsTest, LaterAlternatesArriveWithANoticeOnTheMainThread)
{
    auto later = item("https://example.com/later.m4v");
    auto other = item("https://example.com/later.m4v");
    int notices = 0;
    // Both items have the same URL and the same delay, but the observer is tied to one object, so
    // it must count one notice and not two.
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::PlayerItemAlternateTracksAvailableNotification, later, nullptr, [&](const pf::Notification&) {
            EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
            ++notices;
        });
    EXPECT_FALSE(later->areAlternateTracksAvailable());
    // Before the tracks are known the count reads 0, so only areAlternateTracksAvailable tells
    // "not yet" from "none".
    EXPECT_EQ(later->alternateTrackCount(pf::AlternateTrackAudio), 0);
    // 1.4 s stays just short of the scripted 1.5 s, and the 0.2 s below brings the total to 1.6 s.
    // The queue is run after each step because the notice is delivered on the main thread.
    pf::Clock::advance(1.4);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(notices, 0);
    pf::Clock::advance(0.2);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(notices, 1) << "only the observed item's notice";
    EXPECT_EQ(later->alternateTrackCount(pf::AlternateTrackAudio), 2);
    EXPECT_EQ(later->alternateTrackCount(pf::AlternateTrackSubtitle), 0) << "a negative count reads as none";
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
    // An item that goes before its alternates arrive posts nothing.
    other = nullptr;
    pf::Clock::advance(2);
    pf::testing::runMainUntilIdle();
}

TEST_F(MediaPickerStandInsTest, ThePickerRecordsWhatItIsShownForAndFinishesOnce)
{
    // The picker is presented from a root controller in a visible window, so that it really
    // appears and not just exists.
    auto window = pf::Window::create(pf::Rect(0, 0, 320, 480));
    auto root = pf::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    int completions = 0;
    auto shown = item("https://example.com/now.m4v");
    auto picker = pf::AudioAndSubtitlesPickerController::create(shown, [&] { ++completions; });
    EXPECT_EQ(picker->item(), shown);
    picker->setOrientationSource(root);
    EXPECT_EQ(picker->orientationSource(), root);
    root->presentViewController(picker, false);
    pf::testing::runMainUntilIdle();
    ASSERT_EQ(root->presentedViewController(), picker);
    auto& service = pf::MediaService::shared();
    // Making the picker and showing it are recorded separately: the first entry comes from create,
    // the second from the presentation. The sizes are asserted because the entry is indexed below.
    ASSERT_EQ(service.recordOf("createAudioAndSubtitlesPicker").size(), 1u);
    auto appeared = service.recordOf("showAudioAndSubtitlesPicker");
    ASSERT_EQ(appeared.size(), 1u);
    EXPECT_EQ(appeared[0].dictionaryValue()["url"].stringValue(), pf::String("https://example.com/now.m4v"));

    // Finishing dismisses the picker and runs the completion. A second call must change nothing,
    // which is why the completions are counted only after both.
    picker->finish();
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(picker->isFinished());
    picker->finish();
    EXPECT_EQ(completions, 1);
}

TEST_F(MediaPickerStandInsTest, TheMediaControlsScreenAndThePictureInPictureFlagAreRecordedAndSettable)
{
    pf::MediaControlsScreen::present(true);
    pf::MediaControlsScreen::present(false);
    // Records keep the order of the calls, so the first entry is the animated one.
    auto presented = pf::MediaService::shared().recordOf("presentMediaControls");
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_TRUE(presented[0].dictionaryValue()["animated"].boolValue());
    EXPECT_FALSE(presented[1].dictionaryValue()["animated"].boolValue());

    EXPECT_TRUE(pf::PictureInPictureController::isPictureInPictureSupported());
    // The flag holds for the whole process. TearDown makes the same reset as below, so it does not
    // leak even if this test stops early.
    pf::testing::setPictureInPictureSupported(false);
    EXPECT_FALSE(pf::PictureInPictureController::isPictureInPictureSupported());
    pf::testing::resetSharedInstances();
    EXPECT_TRUE(pf::PictureInPictureController::isPictureInPictureSupported()) << "a reset puts it back";
}

} // namespace
