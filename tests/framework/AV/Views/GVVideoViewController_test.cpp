/*
 * Drives the video view controller with simulated touches on a virtual clock and checks when its
 * transport overlay shows, stays and hides. A test usually calls present(), which builds the
 * controller and starts the item, then moves time with advance() and reads the overlay's hidden
 * flag. Two things decide the outcome: a five-second idle timer and a tally of open user events
 * that holds the overlay while it is above zero. The tests bracket the timer by waiting 4.9 s and
 * then 0.2 s more. Picture in picture, the background colour and the Done button are checked
 * against the same controller.
 */
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/AV/Views/GVVideoViewController.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/AudioAndSubtitlesPickerController.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/av/PlayerLayer.h"
#include "tests/framework/AV/Views/VideoPlayerFixture.h"

namespace {

// Adds the controller under test to the engine, window and touch driver of the base fixture.
// SetUp() makes no controller, so a test has to call present() before it uses one.
class GVVideoViewControllerTest : public VideoPlayerFixture {
public:
    // The controller of the item as the window's root, the item started, the transport overlay allowed and shown.
    void present(const char* url, bool playing = false)
    {
        item = videoItem(url);
        controller = GVVideoViewController::create(item, engine);
        window->setRootViewController(controller);
        // Leave to show comes before the request to show: without it
        // setControlsOverlayVisible(true) leaves the overlay hidden.
        controller->setCanShowControlsOverlay(true);
        start(item, playing);
        // start() has already moved the clock by half a second. Showing the overlay after it lets
        // a test count the five seconds from the return of present().
        controller->setControlsOverlayVisible(true);
        window->layoutIfNeeded();
        settle();
    }
    void TearDown() override
    {
        // The test's own references go first, because the base class then drops the window and the
        // engine and resets the shared instances.
        controller = nullptr;
        item = nullptr;
        VideoPlayerFixture::TearDown();
    }
    // Reads the hidden flag alone, so the answer says nothing about opacity or a running fade.
    bool overlayShown() { return !controller->videoOverlayView()->isHidden(); }
    // A tap in the middle of the picture, between the bars.
    void tapPicture()
    {
        // The window is 1024 by 768, so this point is its exact centre.
        touches->tap({ 512, 384 });
        settle();
    }

    // Both are null until present() fills them, and a second present() in the same test replaces
    // them.
    std::shared_ptr<GVPlayerItem> item;
    std::shared_ptr<GVVideoViewController> controller;
};

TEST_F(GVVideoViewControllerTest, TheOverlayHidesFiveSecondsAfterItShows)
{
    present(loadedURL);
    ASSERT_TRUE(overlayShown());
    // 4.9 s is just short of the limit and the next 0.2 s makes 5.1 s, so the two checks pin the
    // hiding to the moment between them.
    advance(4.9);
    EXPECT_TRUE(overlayShown());
    advance(0.2);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(controller->isIdleTimerArmed());
    tapPicture();
    EXPECT_TRUE(overlayShown()) << "a tap on the picture shows it again";
    tapPicture();
    EXPECT_FALSE(overlayShown()) << "and another hides it";
}

TEST_F(GVVideoViewControllerTest, ALongScrubHoldsTheOverlayUntilFiveSecondsAfterTheRelease)
{
    present(loadedURL);
    auto& scrubber = controller->videoOverlayView()->scrubber();
    // The touch driver works in window coordinates, so the middle of the thumb is worked out in
    // the scrubber's own space and then converted. A touch beside the thumb might not begin a
    // scrub.
    pf::Rect bounds = scrubber->bounds();
    pf::Rect thumb = scrubber->thumbRectForBounds(bounds, scrubber->trackRectForBounds(bounds), scrubber->value());
    pf::Point start = scrubber->convertPointToView({ thumb.midX(), thumb.midY() }, window.get());
    touches->down(0, start);
    // 70 steps of 0.1 s make a drag of 7 s over 140 points. That is longer than the idle time, so
    // a timer left running during the drag would have hidden the overlay.
    for (int step = 1; step <= 70; ++step) {
        touches->move(0, { start.x + step * 2, start.y });
        advance(0.1);
    }
    EXPECT_TRUE(overlayShown()) << "7 s into the scrub";
    touches->up(0);
    settle();
    // The count begins at the release: the 7 s of the drag take nothing off the five seconds.
    advance(4.9);
    EXPECT_TRUE(overlayShown());
    advance(0.2);
    EXPECT_FALSE(overlayShown());
}

TEST_F(GVVideoViewControllerTest, TheOpenPickerKeepsTheOverlayShown)
{
    present(tracksURL, true);
    // The tracks come 2 s after the item is made, and until then there is no button to tap. The
    // layout pass then gives the button its place before tap() works out its centre.
    advance(2.1);
    window->layoutIfNeeded();
    auto& overlay = controller->videoOverlayView();
    // The size is asserted first, so that the index below is in range.
    ASSERT_EQ(overlay->bottomItems().size(), 1u);
    ASSERT_EQ(overlay->bottomItems()[0], overlay->audioAndSubtitlesButton());
    tap(overlay->audioAndSubtitlesButton());
    auto picker
        = std::dynamic_pointer_cast<pf::AudioAndSubtitlesPickerController>(overlay->audioAndSubtitlesController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(controller->openUserEvents(), 1u) << "the touch ended, the picker is still open";
    // Four times the idle time, so the open picker must be what holds the overlay.
    advance(20);
    EXPECT_TRUE(overlayShown());
    // Finishing the picker closes the last open event, and the five seconds start from here.
    picker->finish();
    settle();
    EXPECT_EQ(controller->openUserEvents(), 0u);
    advance(4.9);
    EXPECT_TRUE(overlayShown());
    advance(0.2);
    EXPECT_FALSE(overlayShown());
}

TEST_F(GVVideoViewControllerTest, InteractionsThatEndUnderAnotherCodeStillLetTheTimerRun)
{
    present(loadedURL);
    seekTo(100);
    // With the 0.2 s of seekTo(), 3.2 s of the idle time are gone before the tap. A timer that was
    // not restarted would hide the overlay 1.8 s after it, so finding it shown 4.9 s later proves
    // the restart.
    advance(3);
    // The back skip button begins 16 and ends 32, each beside the touch's own code 0.
    tap(controller->videoOverlayView()->leftButton());
    EXPECT_EQ(controller->openUserEvents(), 0u);
    EXPECT_TRUE(controller->isIdleTimerArmed());
    advance(4.9);
    EXPECT_TRUE(overlayShown()) << "the tap started the 5 s again";
    advance(0.2);
    EXPECT_FALSE(overlayShown());
}

TEST_F(GVVideoViewControllerTest, WithoutLeaveToShowTheControlsTapsDoNothing)
{
    present(loadedURL);
    controller->setCanShowControlsOverlay(false);
    EXPECT_FALSE(overlayShown()) << "hidden at once";
    EXPECT_FALSE(controller->tap()->isEnabled());
    tapPicture();
    EXPECT_FALSE(overlayShown());
    controller->setControlsOverlayVisible(true);
    EXPECT_FALSE(overlayShown()) << "not even when asked";
    EXPECT_FALSE(controller->isIdleTimerArmed());
}

TEST_F(GVVideoViewControllerTest, ShowingTheInlineOverlayKeepsTheRunningTimerAndBothHideTogether)
{
    present(loadedURL);
    controller->setCanShowInlineOverlay(true);
    // 3 s and the later 2.1 s make 5.1 s since present(). Had showing the inline overlay restarted
    // the timer, both would stay up until 8 s.
    advance(3);
    controller->setInlineOverlayVisible(true);
    EXPECT_FALSE(controller->videoInlineView()->isHidden());
    advance(2.1);
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(controller->videoInlineView()->isHidden());
}

TEST_F(GVVideoViewControllerTest, PictureInPictureStartsOnlyWhereTheDeviceSupportsIt)
{
    struct Case {
        bool supported;
        bool started;
    } cases[] = { { true, true }, { false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supported);
        // Set before present(), so that the new controller of this round meets the device as the
        // case describes it.
        pf::testing::setPictureInPictureSupported(c.supported);
        present(loadedURL);
        auto pip = engine->pictureInPictureController();
        ASSERT_TRUE(pip);
        engine->videoLayer()->setReadyForDisplay(true);
        settle();
        // Asserted in both rounds: playback allows picture in picture either way, which leaves
        // device support as the one difference.
        ASSERT_TRUE(pip->isPictureInPicturePossible());
        EXPECT_EQ(controller->videoOverlayView()->allowsPictureInPicture(), c.supported);
        // Two fingers, twice.
        for (int round = 0; round < 2; ++round) {
            // Both fingers go down together, stay for 0.05 s and lift, and the second round
            // follows 0.1 s later, which makes a two-finger double tap.
            touches->down(0, { 400, 384 });
            touches->down(1, { 600, 384 });
            advance(0.05);
            touches->up(0);
            touches->up(1);
            advance(0.1);
        }
        EXPECT_EQ(pip->isPictureInPictureActive(), c.started);
        // The engine is shared by both rounds, so picture in picture is stopped and the controller
        // let go before the next present().
        pip->stopPictureInPicture();
        window->setRootViewController(nullptr);
        controller = nullptr;
        settle();
    }
    // The setting belongs to no object, so it is put back for the tests that run after this one.
    pf::testing::setPictureInPictureSupported(true);
}

TEST_F(GVVideoViewControllerTest, TheBackgroundFollowsTheWidthAndTheInlineOverlay)
{
    present(loadedURL);
    // Reads the colour afresh at each call, as every change below may replace it.
    auto background = [&] { return controller->view()->backgroundColor(); };
    window->setTraitCollection(
        pf::TraitCollection { pf::UserInterfaceSizeClass::Compact, pf::UserInterfaceSizeClass::Regular });
    EXPECT_EQ(background(), pf::Color::black());
    window->setTraitCollection(
        pf::TraitCollection { pf::UserInterfaceSizeClass::Regular, pf::UserInterfaceSizeClass::Regular });
    // At regular width a phone stays black and other devices turn clear; at compact width both are
    // black.
    EXPECT_EQ(background(), isPhone() ? pf::Color::black() : pf::Color::clear());
    controller->setCanShowInlineOverlay(true);
    controller->setCanShowControlsOverlay(true);
    EXPECT_EQ(background(), pf::Color::black()) << "the inline overlay needs the black";
}

TEST_F(GVVideoViewControllerTest, DoneTellsTheDelegateThatTheUserLeft)
{
    struct Leaving : GVVideoViewControllerDelegate {
        void overlayBackButtonTapped(GVVideoViewController&) override { ++left; }
        int left = 0;
    };
    auto delegate = std::make_shared<Leaving>();
    present(loadedURL);
    controller->setVideoViewControllerDelegate(delegate);
    tap(controller->videoOverlayView()->doneButton());
    EXPECT_EQ(delegate->left, 1);
}

} // namespace
