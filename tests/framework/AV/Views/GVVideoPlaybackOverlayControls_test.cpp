/*
 * Drives the controls of a full screen video overlay by touch and checks their effect on the
 * engine, the overlay and its delegate. The fixture puts an overlay in a window, binds it to an
 * engine and only then loads an item, so the tests see the controls react to a load. Touches,
 * playback and hold times run on time that the test advances itself. The delegate writes its calls
 * down as strings, and tests empty that list after the setup so that it holds only what one
 * gesture caused. Tests with tables build and remove an overlay for each case where the setup
 * differs.
 */
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"
#include "platform/av/AudioAndSubtitlesPickerController.h"
#include "platform/av/PictureInPictureController.h"
#include "platform/av/PlayerLayer.h"
#include "tests/framework/AV/Views/VideoPlayerFixture.h"
#include "tests/support/ScopedDeviceFacts.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace {

using Overlay = GVVideoPlaybackOverlayView;
using Events = std::vector<std::string>;

// Adds the overlay, its controller and a recording delegate to the shared player fixture. A test
// calls showOverlay itself, so it can change the delegate or the window's traits beforehand.
class GVVideoPlaybackOverlayControlsTest : public VideoPlayerFixture {
public:
    // The overlay over the whole window, as the root view of a controller, bound to the engine before its item
    // loads.
    void showOverlay()
    {
        controller = pf::ViewController::create();
        window->setRootViewController(controller);
        overlay = Overlay::create(window->bounds());
        // The full screen button is offered only while this is allowed, and the expected button
        // lists count on it.
        overlay->setAllowsExitFromFullscreen(true);
        controller->view()->addSubview(overlay);
        // The delegate is in place before the player is bound, so it is there for whatever the
        // binding reports.
        overlay->setDelegate(delegate);
        overlay->setPlayer(engine);
        window->layoutIfNeeded();
        settle();
    }
    void TearDown() override
    {
        // Tests that remove the overlay in a loop leave it null by the time they end.
        if (overlay)
            overlay->removeFromSuperview();
        overlay = nullptr;
        controller = nullptr;
        // The base class goes last, after the overlay and controller built on its window and
        // engine have been released.
        VideoPlayerFixture::TearDown();
    }
    // Playing the item with alternate tracks, once they are known: the audio and subtitles button is offered.
    void playWithAlternateTracks()
    {
        showOverlay();
        load(tracksURL, true);
        // The alternate tracks are not known directly after loading. The table of auxiliary
        // buttons below shows the same item without its button before this wait.
        advance(2.1);
        window->layoutIfNeeded();
        // A fatal failure here only leaves this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(names(overlay->bottomItems()), Events { "audio and subtitles" });
        delegate->events.clear();
    }
    // Where the scrubber's thumb sits now, in the window.
    pf::Point thumb() const
    {
        auto& scrubber = overlay->scrubber();
        pf::Rect bounds = scrubber->bounds();
        // The place is worked out from the scrubber's current value, so the value has to be up to
        // date before a test puts a finger there.
        pf::Rect rect = scrubber->thumbRectForBounds(bounds, scrubber->trackRectForBounds(bounds), scrubber->value());
        return scrubber->convertPointToView({ rect.midX(), rect.midY() }, window.get());
    }
    std::string nameOf(const std::shared_ptr<pf::Button>& button) const
    {
        // The map is built on each call, so it matches the buttons of the current overlay and not
        // those of one that a loop has replaced.
        const std::map<const pf::Button*, std::string> names {
            { overlay->scaleButton().get(), "scale" },
            { overlay->fullscreenButton().get(), "fullscreen" },
            { overlay->audioAndSubtitlesButton().get(), "audio and subtitles" },
            { overlay->wavryButton().get(), "wavry" },
            { overlay->pictureInPictureButton().get(), "picture in picture" },
        };
        auto it = names.find(button.get());
        // A button that is none of the five shows up as "other", so an unexpected item in a list
        // still fails the comparison.
        return it == names.end() ? "other" : it->second;
    }
    Events names(const std::vector<std::shared_ptr<pf::Button>>& buttons) const
    {
        Events result;
        for (const auto& button : buttons)
            result.push_back(nameOf(button));
        return result;
    }

    // Held as the base type, so a test can put a derived delegate here before showOverlay hands it
    // over.
    std::shared_ptr<RecordingOverlayDelegate> delegate = std::make_shared<RecordingOverlayDelegate>();
    std::shared_ptr<pf::ViewController> controller;
    std::shared_ptr<Overlay> overlay;
};

TEST_F(GVVideoPlaybackOverlayControlsTest, ATapOnASkipButtonSkipsThirtySecondsWithinTheLoadedMedia)
{
    struct Case {
        const char* what;
        const char* url;
        bool playing;
        double start;
        bool left;
        double expected;
        // The expected time is the start plus or minus 30, kept within the media: 12 - 30 becomes
        // 0 and 590 + 30 becomes 600. With nothing loaded there is no end to stop at, so 10 + 30
        // stays 40. The numbers at the beginning and the end can differ: a tap on the left button
        // begins 16 and ends 32.
        Events events;
    } cases[] = {
        { "forward with nothing loaded has no bound", streamingURL, false, 10, false, 40, { "begin 2", "end 2" } },
        { "back from 12 s stops at 0", loadedURL, false, 12, true, 0, { "begin 16", "end 32" } },
        { "back from 100 s", loadedURL, false, 100, true, 70, { "begin 16", "end 32" } },
        { "forward 10 s before the end stops at the end", loadedURL, false, 590, false, 600, { "begin 2", "end 2" } },
        { "forward while playing", loadedURL, true, 100, false, 130, { "begin 2", "end 2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showOverlay();
        load(c.url, c.playing);
        seekTo(c.start);
        delegate->events.clear();
        tap(c.left ? overlay->leftButton() : overlay->rightButton());
        // While playing, the time goes on during the tap itself, so that case gets half a second
        // of room.
        EXPECT_NEAR(engine->currentTime(), c.expected, c.playing ? 0.5 : 1e-6);
        // The pair of events for the touch itself is left out here, which leaves those of the
        // button.
        EXPECT_EQ(delegate->withoutTouches(), c.events);
        EXPECT_EQ(engine->isPlaybackRequested(), c.playing) << "a tap neither starts nor stops playback";
        EXPECT_FALSE(engine->isSeeking());
        overlay->removeFromSuperview();
        overlay = nullptr;
    }
}

TEST_F(GVVideoPlaybackOverlayControlsTest, HoldingASkipButtonScansUntilTheReleaseWhichReportsACancel)
{
    showOverlay();
    load(loadedURL, false);
    seekTo(100);
    delegate->events.clear();
    auto right = centreOf(overlay->rightButton());
    touches->down(0, right);
    // The two waits lie on either side of the half second limit: 0.45 s is too short, and 0.55 s
    // in all starts the scan.
    advance(0.45);
    EXPECT_FALSE(engine->isSeeking()) << "not before half a second";
    advance(0.1);
    EXPECT_TRUE(engine->isSeeking());
    EXPECT_TRUE(overlay->isScanning());
    advance(1);
    double scanned = engine->currentTime();
    EXPECT_GT(scanned, 100);
    touches->up(0);
    settle();
    EXPECT_FALSE(engine->isSeeking());
    EXPECT_FALSE(overlay->isScanning());
    // If the release counted as a tap, 30 seconds would be added to the scanned time.
    EXPECT_LT(engine->currentTime(), scanned + 30) << "the release after a hold skips nothing";
    // A hold that began to scan is closed by a cancel, where a tap closes with an end.
    EXPECT_EQ(delegate->withoutTouches(), (Events { "begin 2", "cancel 2" }));
    EXPECT_EQ(delegate->events.back(), "end 0") << "the touch itself ends";
}

TEST_F(GVVideoPlaybackOverlayControlsTest, ReleasingOutsideBeforeHalfASecondStartsNoScanAndLeavesPlaybackAlone)
{
    showOverlay();
    load(loadedURL, false);
    seekTo(100);
    delegate->events.clear();
    touches->down(0, centreOf(overlay->leftButton()));
    advance(0.1);
    // This point lies away from the skip button, so the finger is outside when it lifts.
    touches->move(0, { 512, 300 });
    advance(0.2);
    touches->up(0);
    // The finger was down for 0.3 s. Waiting past the half second shows that the pending hold was
    // dropped and does not fire after the release.
    advance(1);
    EXPECT_FALSE(engine->isSeeking());
    EXPECT_FALSE(overlay->isScanning());
    EXPECT_FALSE(engine->isPlaybackRequested());
    EXPECT_DOUBLE_EQ(engine->currentTime(), 100);
    // Here the end carries the same number as the beginning, 16, unlike a completed tap on this
    // button, which ends with 32.
    EXPECT_EQ(delegate->withoutTouches(), (Events { "begin 16", "end 16" }));
}

TEST_F(GVVideoPlaybackOverlayControlsTest, AScrubMovesThePlayheadWithTheThumbAloneAndTickingResumesLater)
{
    showOverlay();
    load(loadedURL, false);
    seekTo(60);
    // Brings the thumb to 60 s before its place is read; at an old place the touch could miss it.
    overlay->updateTimeBasedValues();
    delegate->events.clear();
    pf::Point start = thumb();
    touches->down(0, start);
    settle();
    EXPECT_TRUE(engine->scrubbing());
    // Ticking stops for the length of the scrub, so the regular update cannot pull the thumb away
    // from the finger.
    EXPECT_FALSE(overlay->isTicking());
    // 3 s of dragging to the right, in 30 steps, with the thumb held still at the end.
    for (int step = 1; step <= 30; ++step) {
        // Each step is measured from the start and not from the last step, so the thumb ends 30 *
        // 8 = 240 points to the right.
        touches->move(0, { start.x + step * 8, start.y });
        advance(0.1);
        // The playhead has to follow within each step, not just arrive at the end. The small
        // tolerance allows for the slider's rounding.
        ASSERT_NEAR(engine->currentTime(), overlay->scrubber()->value(), 1e-3) << "step " << step;
        ASSERT_FALSE(engine->isSeeking()) << "a scrub never scans";
    }
    double held = engine->currentTime();
    EXPECT_GT(held, 60);
    advance(1);
    // Exact equality holds only if the engine neither plays nor scans while the finger rests.
    EXPECT_DOUBLE_EQ(engine->currentTime(), held) << "nothing moves the playhead while the thumb rests";
    EXPECT_TRUE(overlay->topBarBottomConstraint()) << "the hint grows the top bar";
    EXPECT_FALSE(overlay->scrubInstructions1()->isHidden());
    EXPECT_FALSE(overlay->scrubInstructions2()->text().isEmpty());
    touches->up(0);
    settle();
    EXPECT_FALSE(engine->scrubbing());
    EXPECT_FALSE(engine->isPlaybackRequested()) << "the scrub leaves a paused video paused";
    // The scrub calls and the numbered events interleave: the scrub is reported before its event
    // both when it begins and when it ends.
    EXPECT_EQ(delegate->withoutTouches(), (Events { "scrub begin", "begin 256", "scrub end", "end 256" }));
    EXPECT_FALSE(overlay->topBarBottomConstraint());
    // The constraint is gone at once, but the hint is checked only after 0.4 s, which leaves it
    // time to disappear.
    advance(0.4);
    EXPECT_TRUE(overlay->scrubInstructions1()->isHidden());
    advance(1);
    // 0.4 + 1 = 1.4 s is still too early and 0.15 s more is enough, so the delay lies between 1.4
    // and 1.55 s.
    EXPECT_FALSE(overlay->isTicking()) << "1.4 s after the release";
    advance(0.15);
    EXPECT_TRUE(overlay->isTicking()) << "1.55 s after the release";
}

TEST_F(GVVideoPlaybackOverlayControlsTest, AScrubInADisplayedTimeBaseMovesThePlayerInMediaTime)
{
    // The picture's first 10 s are not shown: displayed time is media time less 10.
    struct Offsetting : RecordingOverlayDelegate {
        std::optional<double> overlayInterpretCurrentTime(GVVideoOverlay&, double seconds) override
        {
            return seconds - 10;
        }
    };
    // The replacement must come before showOverlay, which passes the delegate on to the overlay.
    delegate = std::make_shared<Offsetting>();
    showOverlay();
    load(loadedURL, false);
    seekTo(70);
    overlay->updateTimeBasedValues();
    // Media time 70 is shown as 70 - 10 = 60.
    EXPECT_FLOAT_EQ(overlay->scrubber()->value(), 60);
    pf::Point start = thumb();
    touches->down(0, start);
    for (int step = 1; step <= 5; ++step) {
        touches->move(0, { start.x + step * 20, start.y });
        advance(0.1);
        // The delegate converts from media time only, so a scrub has to apply the difference the
        // other way round. A thumb at 80 must put the engine at 90.
        ASSERT_NEAR(engine->currentTime(), overlay->scrubber()->value() + 10, 1e-3) << "step " << step;
    }
    touches->up(0);
    settle();
}

TEST_F(GVVideoPlaybackOverlayControlsTest, TheAuxiliaryButtonsFollowTheItemTheRoutesAndPictureInPicture)
{
    struct Case {
        const char* what;
        const char* url;
        // Runs after the item has loaded and gets the whole fixture, so a case can change the
        // overlay, the engine or the clock.
        std::function<void(GVVideoPlaybackOverlayControlsTest&)> setUp;
        Events top;
        Events bottom;
    } cases[] = {
        { "plain video", loadedURL, [](auto&) {}, { "scale", "fullscreen" }, {} },
        { "alternate tracks not known yet", tracksURL, [](auto&) {}, { "scale", "fullscreen" }, {} },
        { "alternate tracks known", tracksURL, [](auto& test) { test.advance(2.1); }, { "scale", "fullscreen" },
            { "audio and subtitles" } },
        { "alternate tracks not allowed", tracksURL,
            [](auto& test) {
                test.overlay->setAllowsAudioAndSubtitles(false);
                test.advance(2.1);
            },
            { "scale", "fullscreen" }, {} },
        { "no exit from full screen", loadedURL, [](auto& test) { test.overlay->setAllowsExitFromFullscreen(false); },
            { "scale" }, {} },
        { "an override keeps the scale button out", loadedURL, [](auto& test) { test.overlay->_setOverrideType(1); },
            { "fullscreen" }, {} },
        { "a wireless route around, wireless playback allowed", loadedURL,
            [](auto& test) {
                // The permission is one half of the condition and a wireless route the other. The
                // next case has the same routes without the permission, and its button stays away.
                test.overlay->setAllowsWirelessPlayback(true);
                pf::MediaRouteController::setRoutesAround(
                    { { "Handset", pf::MediaRouteType::Handset }, { "Living Room", pf::MediaRouteType::Wireless } });
                test.settle();
            },
            { "scale", "fullscreen" }, { "wavry" } },
        { "a wireless route around, wireless playback not allowed", loadedURL,
            [](auto&) {
                pf::MediaRouteController::setRoutesAround(
                    { { "Handset", pf::MediaRouteType::Handset }, { "Living Room", pf::MediaRouteType::Wireless } });
            },
            { "scale", "fullscreen" }, {} },
        { "picture in picture possible and allowed", loadedURL,
            [](auto& test) {
                // Picture in picture becomes possible here once the video view has a size, stands
                // in the window below the overlay and its layer is ready for display. The next
                // case reports the layer as not ready, and permission alone then brings no button.
                auto video = test.engine->videoView();
                video->setFrame(test.window->bounds());
                test.controller->view()->insertSubviewAt(video, 0);
                test.window->layoutIfNeeded();
                test.engine->videoLayer()->setReadyForDisplay(true);
                test.settle();
                test.overlay->setAllowsPictureInPicture(true);
            },
            { "scale", "fullscreen" }, { "picture in picture" } },
        { "picture in picture allowed but not possible", loadedURL,
            [](auto& test) {
                test.engine->videoLayer()->setReadyForDisplay(false);
                test.settle();
                test.overlay->setAllowsPictureInPicture(true);
            },
            { "scale", "fullscreen" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showOverlay();
        load(c.url, false);
        c.setUp(*this);
        // The items are read after a layout pass, so that changes made by the case have been taken
        // up.
        window->layoutIfNeeded();
        EXPECT_EQ(names(overlay->topItems()), c.top);
        EXPECT_EQ(names(overlay->bottomItems()), c.bottom);
        overlay->removeFromSuperview();
        overlay = nullptr;
        // The video view belongs to the engine, which outlives the case, so it is taken out of the
        // hierarchy here.
        if (auto video = engine->videoView())
            video->removeFromSuperview();
        // Routes are set on the class and would otherwise still be around in the next case.
        pf::MediaRouteController::reset();
        settle();
    }
}

TEST_F(GVVideoPlaybackOverlayControlsTest, TheOtherButtonsReportTheirTapsAndUserEvents)
{
    struct Case {
        const char* what;
        // A function and not a pointer, because the table is written before showOverlay creates
        // the buttons.
        std::function<std::shared_ptr<pf::View>(Overlay&)> button;
        Events events;
    } cases[] = {
        { "play", [](Overlay& o) { return o.playPauseButton(); }, { "begin 0", "begin 8", "end 8", "end 0" } },
        { "scale", [](Overlay& o) { return o.scaleButton(); },
            { "begin 0", "begin 128", "end 128", "scale", "end 0" } },
        { "full screen", [](Overlay& o) { return o.fullscreenButton(); },
            { "begin 0", "fullscreen", "begin 4", "end 4", "end 0" } },
        { "done", [](Overlay& o) { return o.doneButton(); }, { "begin 0", "back", "end 0" } },
    };
    showOverlay();
    load(loadedURL, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delegate->events.clear();
        tap(c.button(*overlay));
        EXPECT_EQ(delegate->events, c.events);
    }
    // One overlay serves all the cases, so the effects of the play and scale taps are still there
    // to check after the loop.
    EXPECT_TRUE(engine->isPlaybackRequested()) << "the play button toggled playback";
    EXPECT_EQ(engine->videoScale(), 1u) << "the scale button went from fit to fill";
}

TEST_F(GVVideoPlaybackOverlayControlsTest, TheRouteButtonPresentsTheMediaControlsScreen)
{
    showOverlay();
    load(loadedURL, false);
    overlay->setAllowsWirelessPlayback(true);
    pf::MediaRouteController::setRoutesAround({ { "Living Room", pf::MediaRouteType::Wireless } });
    // The route change reaches the overlay only after this, and the button has to be laid out
    // before it can be tapped.
    settle();
    window->layoutIfNeeded();
    ASSERT_EQ(names(overlay->bottomItems()), Events { "wavry" });
    tap(overlay->wavryButton());
    auto presented = pf::MediaService::shared().recordOf("presentMediaControls");
    // The screen belongs to the media service, so the test looks at the request recorded there and
    // not at a presented controller.
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_TRUE(presented[0].dictionaryValue()["animated"].boolValue());
}

TEST_F(GVVideoPlaybackOverlayControlsTest, ThePickerPausesPlaybackIgnoresASecondTapAndResumesWhenItGoes)
{
    ASSERT_NO_FATAL_FAILURE(playWithAlternateTracks());
    // The point is fixed before the picker appears, so the second tap goes to the same place
    // whatever covers it by then.
    auto button = centreOf(overlay->audioAndSubtitlesButton());
    touches->tap(button);
    settle();
    auto picker
        = std::dynamic_pointer_cast<pf::AudioAndSubtitlesPickerController>(overlay->audioAndSubtitlesController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->item(), overlay->avItem());
    EXPECT_EQ(controller->presentedViewController(), picker);
    // The item was started by playWithAlternateTracks, so a false value here can only come from
    // the picker.
    EXPECT_FALSE(engine->isPlaybackRequested()) << "paused under the picker";
    touches->tap(button);
    settle();
    EXPECT_EQ(overlay->audioAndSubtitlesController(), picker);
    // The same pointer alone would not show a second picker that was made and dropped, so the
    // requests are counted too.
    EXPECT_EQ(pf::MediaService::shared().recordOf("createAudioAndSubtitlesPicker").size(), 1u);
    auto shown = pf::MediaService::shared().recordOf("showAudioAndSubtitlesPicker");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].dictionaryValue()["url"].stringValue(), pf::String(tracksURL));

    picker->finish();
    settle();
    EXPECT_FALSE(overlay->audioAndSubtitlesController());
    EXPECT_FALSE(controller->presentedViewController());
    // The overlay has to remember that playback was running before it paused it.
    EXPECT_TRUE(engine->isPlaybackRequested()) << "playback that was running resumes";
    auto events = delegate->withoutTouches();
    // One pair spans the whole stay of the picker. The ignored second tap adds nothing, and the
    // end follows the dismissal.
    EXPECT_EQ(events, (Events { "begin 1", "picker dismissed", "end 1" }));
}

TEST_F(GVVideoPlaybackOverlayControlsTest, TheVolumeGlyphFollowsTheVolumeInQuarters)
{
    showOverlay();
    load(loadedURL, false);
    struct Case {
        double volume;
        const char* image;
    } cases[] = {
        { 0, "VideoPlayer_Speaker_Off" },
        { 0.249, "VideoPlayer_Speaker_Off" },
        { 0.25, "VideoPlayer_Speaker_Low" },
        { 0.5, "VideoPlayer_Speaker_Mid" },
        { 0.75, "VideoPlayer_Speaker_Hi" },
        { 1, "VideoPlayer_Speaker_Hi" },
    };
    for (const Case& c : cases) {
        // The volume is changed for the system and not through the slider, so the glyph has to
        // follow a change from outside.
        pf::VolumeController::setSystemVolume(c.volume);
        settle();
        // The expected image is the one for the disabled state, fetched through the overlay's own
        // lookup.
        EXPECT_EQ(overlay->volumeSlider()->minimumValueImage(), Overlay::_imageNamed(c.image, pf::ControlStateDisabled))
            << c.volume;
    }
}

} // namespace

namespace {

TEST_F(GVVideoPlaybackOverlayControlsTest, OnATabletThePickerIsAPopoverAtItsButtonUnlessTheWidthIsCompact)
{
    // The tablet setting lasts for the whole test and is made before any overlay exists.
    ScopedDeviceFacts device;
    device.set(pf::UserInterfaceIdiom::Pad, pf::InterfaceOrientation::LandscapeLeft);
    struct Case {
        const char* what;
        pf::UserInterfaceSizeClass width;
        pf::ModalPresentationStyle shownAs;
    } cases[] = {
        { "regular width", pf::UserInterfaceSizeClass::Regular, pf::ModalPresentationStyle::Popover },
        { "compact width", pf::UserInterfaceSizeClass::Compact, pf::ModalPresentationStyle::OverFullScreen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The traits are set before the overlay is built. Only the horizontal size class differs
        // between the cases; the vertical one stays regular.
        window->setTraitCollection(pf::TraitCollection { c.width, pf::UserInterfaceSizeClass::Regular });
        ASSERT_NO_FATAL_FAILURE(playWithAlternateTracks());
        tap(overlay->audioAndSubtitlesButton());
        auto picker
            = std::dynamic_pointer_cast<pf::AudioAndSubtitlesPickerController>(overlay->audioAndSubtitlesController());
        ASSERT_TRUE(picker);
        auto popover = picker->popoverPresentationController();
        ASSERT_TRUE(popover);
        // The popover is tied to the button in both cases, because the width decides only how it
        // is finally shown.
        EXPECT_EQ(popover->sourceView(), overlay->audioAndSubtitlesButton());
        EXPECT_EQ(popover->sourceRect(), overlay->audioAndSubtitlesButton()->bounds());
        EXPECT_EQ(picker->preferredContentSize(), pf::Size(320, 400));
        EXPECT_EQ(popover->adaptedStyle(*controller), c.shownAs);
        // In a compact width the popover controller still exists but has no popover view.
        EXPECT_EQ(static_cast<bool>(popover->popoverView()), c.shownAs == pf::ModalPresentationStyle::Popover);
        EXPECT_FALSE(engine->isPlaybackRequested()) << "paused under the picker, either way";
        if (c.shownAs == pf::ModalPresentationStyle::Popover) {
            // A tap outside the popover takes it away.
            touches->tap({ 512, 300 });
            settle();
        } else {
            // Over the full screen there is no outside to tap, so the picker is finished directly.
            // The checks after this are shared, so both ways of leaving must resume playback and
            // report the same events.
            picker->finish();
            settle();
        }
        EXPECT_FALSE(overlay->audioAndSubtitlesController());
        EXPECT_TRUE(engine->isPlaybackRequested());
        EXPECT_EQ(delegate->withoutTouches(), (Events { "begin 1", "picker dismissed", "end 1" }));
        overlay->removeFromSuperview();
        overlay = nullptr;
        // The window outlives the case, so it must let go of the old controller before the next
        // overlay is shown.
        window->setRootViewController(nullptr);
        controller = nullptr;
        settle();
    }
}

} // namespace
