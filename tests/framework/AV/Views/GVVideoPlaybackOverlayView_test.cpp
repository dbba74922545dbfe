/*
 * Builds the playback overlay in a window of a chosen size, traits and insets, forces layout, and
 * checks the resulting frames, constraints, hit testing and fades. The base fixture puts the
 * process on a virtual clock, so an animation moves only when a test advances time, and queued
 * work is drained explicitly before its effects are read. A derived fixture adds the shared player
 * engine, whose load state decides whether the loading indicator replaces the scrubber. Both
 * fixtures change process-wide state, and their teardown has to put it back in order.
 */
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedImageManifest.h"
#include "tests/support/ScopedMainScreen.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using pf::Rect;
using pf::TraitCollection;
using SizeClass = pf::UserInterfaceSizeClass;
using Overlay = GVVideoPlaybackOverlayView;

// The one pair here that gets the tall bottom bar, 80 points against 50 for the other two. It
// differs from the landscape phone in the second size class alone.
const TraitCollection portraitPhone { SizeClass::Compact, SizeClass::Regular };
const TraitCollection landscapePhone { SizeClass::Compact, SizeClass::Compact };
const TraitCollection tablet { SizeClass::Regular, SizeClass::Regular };

// Shared setup for the overlay tests. The clock, animations, status bar frame and media route are
// global, so whatever SetUp or a test changes there is reset in TearDown.
class GVVideoPlaybackOverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first so that every animation a test starts is timed by advance() and not by real
        // time.
        pf::Clock::setVirtual();
        pf::testing::resetAnimations();
        pf::Application::sharedApplication()->setStatusBarFrame(Rect(0, 0, 1024, 20));
    }
    void TearDown() override
    {
        // The views are let go before the main queue is drained, so work still pending runs here,
        // while the clock is virtual, and not in the next test.
        overlay = nullptr;
        window = nullptr;
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        pf::Application::sharedApplication()->setStatusBarFrame(Rect());
        pf::MediaRouteController::reset();
        // Stays last: the drain and the animation reset above still run under the virtual clock.
        pf::Clock::setReal();
    }

    // An overlay filling a window of that size and those traits, laid out.
    void show(double width, double height, TraitCollection traits = tablet, int64_t style = Overlay::StyleFullscreen,
        pf::EdgeInsets insets = {})
    {
        // Replaces the window of an earlier call, so a test can call show() once per case in a
        // loop and start each time from a new overlay.
        window = pf::Window::create(Rect(0, 0, width, height));
        // Traits are set before the overlay joins the window, so its first layout already sees the
        // size classes under test.
        window->setTraitCollection(traits);
        overlay = Overlay::create(Rect(0, 0, width, height), style);
        overlay->setSafeAreaInsets(insets);
        window->addSubview(overlay);
        // Forces layout now; callers read frames as soon as show() returns.
        window->layoutIfNeeded();
    }
    // A frame in the overlay's own space.
    Rect frameOf(const std::shared_ptr<pf::View>& view)
    {
        // Controls sit inside different bars, so their own frames are not comparable. Converting
        // the bounds gives positions that can be subtracted from one another.
        return view->convertRectToView(view->bounds(), overlay.get());
    }

    // Members are constructed before SetUp and destroyed after TearDown in reverse order, so the
    // screen and the images outlive the window and the overlay.
    ScopedMainScreen screen;
    ScopedImageManifest images;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<Overlay> overlay;
};

TEST_F(GVVideoPlaybackOverlayViewTest, StyleZeroBuildsTheFullScreenStyleAndAnEqualStyleChangesNothing)
{
    // Style 0 is passed on purpose: the overlay has to report the full-screen style and have built
    // that style's top bar.
    auto made = Overlay::create(Rect(0, 0, 600, 400), 0);
    EXPECT_EQ(made->style(), Overlay::StyleFullscreen);
    ASSERT_TRUE(made->topBarBackdropView());
    ASSERT_TRUE(made->doneButton());
    EXPECT_EQ(made->bottomBarBackdropView()->groupName(), "MPVideoOverlayViewBackgroupGroupName");
    EXPECT_EQ(made->topBarBackdropView()->inputSettings().blurRadius(), 35);
    EXPECT_EQ(made->topBarBackdropView()->inputSettings().colorTintAlpha(), 0.03);
    auto topBar = made->topBarBackdropView();
    made->setStyle(Overlay::StyleFullscreen);
    // Compares pointers: a rebuild would have produced a different backdrop view even if it looked
    // the same.
    EXPECT_EQ(made->topBarBackdropView(), topBar);
}

TEST_F(GVVideoPlaybackOverlayViewTest, TouchesOutsideTheBarsFallThroughUnlessThePickerIsShown)
{
    window = pf::Window::create(Rect(0, 0, 600, 400));
    window->setTraitCollection(tablet);
    // Lies under the overlay as its sibling and fills the window, so it receives each touch the
    // overlay lets through.
    auto video = pf::View::create(Rect(0, 0, 600, 400));
    window->addSubview(video);
    overlay = Overlay::create(Rect(0, 0, 600, 400));
    window->addSubview(overlay);
    window->layoutIfNeeded();
    struct Case {
        const char* where;
        pf::Point point;
        bool pickerShown;
        bool overlayTakesIt;
    } cases[] = {
        { "top bar", { 300, 5 }, false, true },
        { "bottom bar", { 300, 395 }, false, true },
        { "between the bars", { 300, 200 }, false, false },
        { "between the bars, picker shown", { 300, 200 }, true, true },
    };
    // The play button's touch area reaches 5 points below it.
    pf::Rect play = overlay->playPauseButton()->bounds();
    // Points are in the button's own coordinates: 4 points below its bottom edge still counts as
    // inside, and 6 does not.
    EXPECT_TRUE(overlay->playPauseButton()->pointInside({ play.midX(), play.maxY() + 4 }));
    EXPECT_FALSE(overlay->playPauseButton()->pointInside({ play.midX(), play.maxY() + 6 }));
    EXPECT_EQ(overlay->playPauseButton()->accessibilityIdentifier(), pf::String("PlayButton"));
    ASSERT_TRUE(overlay->audioAndSubtitlesButton());
    EXPECT_EQ(overlay->audioAndSubtitlesButton()->accessibilityIdentifier(), pf::String("AlternateTracksButton"));
    for (const Case& c : cases) {
        // A non-null controller is what makes the picker count as shown; null clears it again for
        // cases that need it closed.
        overlay->_setAudioAndSubtitlesController(c.pickerShown ? pf::ViewController::create() : nullptr);
        auto hit = window->hitTest(c.point);
        ASSERT_TRUE(hit) << c.where;
        // A hit on one of the overlay's subviews counts as well as a hit on the overlay itself.
        bool inOverlay = hit.get() == overlay.get() || hit->isDescendantOfView(overlay.get());
        EXPECT_EQ(inOverlay, c.overlayTakesIt) << c.where;
        if (!c.overlayTakesIt)
            EXPECT_EQ(hit, video) << c.where;
    }
}

TEST_F(GVVideoPlaybackOverlayViewTest, TintedImagesAreCachedForTheProcessByNameAndState)
{
    auto other = Overlay::create(Rect(0, 0, 600, 400));
    struct Case {
        const char* name;
        uint64_t state;
        // In the first three rows this is the state itself, so the test asks twice for one image
        // and expects the same pointer, which shows it is cached. The selected row expects the
        // normal state's pointer.
        uint64_t sameAs; // the state whose image it shares
        double alpha;
    } cases[] = {
        { "normal", pf::ControlStateNormal, pf::ControlStateNormal, 1 },
        { "highlighted", pf::ControlStateHighlighted, pf::ControlStateHighlighted, 1 },
        { "disabled", pf::ControlStateDisabled, pf::ControlStateDisabled, 0.45 },
        { "selected falls to normal", pf::ControlStateSelected, pf::ControlStateNormal, 1 },
    };
    for (const Case& c : cases) {
        auto image = Overlay::_imageNamed("VideoPlayer_Play", c.state);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image, Overlay::_imageNamed("VideoPlayer_Play", c.sameAs)) << c.name;
        // White everywhere the glyph is, at the state's alpha.
        const auto& bitmap = *image->bitmap();
        // Samples the centre, which the play glyph covers.
        uint32_t pixel = bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2);
        // The top byte is alpha. For the disabled state, 0.45 of 255 is about 115, and 115 / 255
        // is 0.451, inside the tolerance.
        EXPECT_NEAR((pixel >> 24) / 255.0, c.alpha, 0.01) << c.name;
        // Colour is premultiplied, so white at a given alpha has a red byte equal to the alpha
        // byte.
        EXPECT_EQ((pixel >> 16) & 0xFF, pixel >> 24) << c.name;
    }
    // State and name must both be part of the cache key: changing either one gives a different
    // image.
    EXPECT_NE(Overlay::_imageNamed("VideoPlayer_Play", pf::ControlStateNormal),
        Overlay::_imageNamed("VideoPlayer_Play", pf::ControlStateHighlighted));
    EXPECT_NE(Overlay::_imageNamed("VideoPlayer_Play", pf::ControlStateNormal),
        Overlay::_imageNamed("VideoPlayer_Pause", pf::ControlStateNormal));
}

TEST_F(GVVideoPlaybackOverlayViewTest, AnAnimatedHideHoldsTouchesOffForItsDurationAndFades)
{
    show(600, 400);
    auto application = pf::Application::sharedApplication();
    int completions = 0;
    overlay->setHidden(true, true, [&](bool finished) {
        EXPECT_TRUE(finished);
        ++completions;
    });
    // Lets queued work run without moving the clock, so the checks that follow see the fade at its
    // very start.
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
    // The hidden flag waits for the end of the fade; setting it at once would make the view vanish
    // without one.
    EXPECT_FALSE(overlay->isHidden());
    pf::Clock::advance(0.1);
    // The fade lasts 0.2 seconds, so 0.1 is halfway. The presentation layer holds the opacity on
    // screen at this moment.
    EXPECT_NEAR(overlay->layer().presentation()->opacity(), 0.5, 0.05);
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
    pf::Clock::advance(0.1);
    // The clock has reached the end of the fade, and the drain lets the completion work run before
    // its results are checked.
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    EXPECT_EQ(completions, 1);
    // The scrubber and the volume slider are faded on their own as well as with the overlay, so a
    // later show has to bring their alpha back too.
    EXPECT_EQ(overlay->scrubber()->alpha(), 0);
    EXPECT_EQ(overlay->volumeSlider()->alpha(), 0);
}

TEST_F(GVVideoPlaybackOverlayViewTest, AnAnimatedShowUnhidesAtOnceAtAlphaZeroAndFadesIn)
{
    struct Case {
        const char* name;
        // The first case hides through the overlay's own method. The second names the base class
        // explicitly, which bypasses the overlay's version and leaves alpha at 1, so the show must
        // drop alpha to 0 itself before fading in.
        std::function<void(Overlay&)> hide;
    } cases[] = {
        { "after a hide of its own", [](Overlay& o) { o.setHidden(true, false); } },
        { "hidden while still opaque", [](Overlay& o) { o.pf::View::setHidden(true); } },
    };
    for (const Case& c : cases) {
        show(600, 400);
        c.hide(*overlay);
        ASSERT_TRUE(overlay->isHidden()) << c.name;
        overlay->setHidden(false, true);
        // Must be visible from the start, since a hidden view would not show the fade.
        EXPECT_FALSE(overlay->isHidden()) << c.name;
        pf::testing::runMainUntilIdle();
        EXPECT_NEAR(overlay->layer().presentation()->opacity(), 0, 0.01) << c.name;
        EXPECT_NEAR(overlay->scrubber()->layer().presentation()->opacity(), 0, 0.01) << c.name;
        pf::Clock::advance(0.1);
        EXPECT_NEAR(overlay->layer().presentation()->opacity(), 0.5, 0.05) << c.name;
        pf::Clock::advance(0.1);
        pf::testing::runMainUntilIdle();
        EXPECT_EQ(overlay->alpha(), 1) << c.name;
        EXPECT_EQ(overlay->scrubber()->alpha(), 1) << c.name;
        // Interaction has to be given back after a show as well, or the application would go on
        // ignoring touches.
        EXPECT_FALSE(pf::Application::sharedApplication()->isIgnoringInteractionEvents()) << c.name;
    }
}

TEST_F(GVVideoPlaybackOverlayViewTest, TopBarMarginsFollowTheWidth)
{
    // One device pixel in points, which the overlay adds to its whole-point margin: at a scale of
    // 2 the margins are 7.5 and 15.5.
    double pixel = 1 / pf::Screen::mainScreen()->scale();
    struct Case {
        double width;
        double margin;
    } cases[] = { { 400, 7 + pixel }, { 401, 15 + pixel } };
    // The two widths sit on either side of the switch: 400 still takes the narrow margin and 401
    // takes the wide one.
    for (const Case& c : cases) {
        show(c.width, 300);
        EXPECT_DOUBLE_EQ(overlay->previousTopBarMargin(), c.margin) << c.width;
        Rect done = frameOf(overlay->doneButton());
        Rect scrubber = frameOf(overlay->scrubber());
        // The same margin is used before the done button and between it and the scrubber.
        EXPECT_NEAR(done.minX(), c.margin, 1e-6) << c.width;
        EXPECT_NEAR(scrubber.minX() - done.maxX(), c.margin, 1e-6) << c.width;
    }
}

TEST_F(GVVideoPlaybackOverlayViewTest, BottomBarHeightFollowsTheSizeClasses)
{
    struct Case {
        const char* name;
        TraitCollection traits;
        double bottomInset;
        double height;
    } cases[] = {
        { "portrait phone", portraitPhone, 34, 80 + 34 },
        { "portrait phone, no inset", portraitPhone, 0, 80 },
        { "landscape phone", landscapePhone, 21, 50 + 21 },
        { "tablet", tablet, 20, 50 + 20 },
    };
    for (const Case& c : cases) {
        // Insets are given as top, left, bottom, right. The bottom inset is added to the bar's
        // height, so a portrait phone with 34 gets 80 + 34 = 114.
        show(600, 800, c.traits, Overlay::StyleFullscreen, { 0, 0, c.bottomInset, 0 });
        EXPECT_EQ(overlay->bottomBarHeight(), c.height) << c.name;
        EXPECT_NEAR(overlay->bottomBarBackdropView()->frame().height(), c.height, 1e-6) << c.name;
        // The bar's lower edge stays on the window's edge, so a taller bar grows upwards.
        EXPECT_NEAR(overlay->bottomBarBackdropView()->frame().maxY(), 800, 1e-6) << c.name;
    }
}

TEST_F(GVVideoPlaybackOverlayViewTest, VolumeSliderIsCappedOnlyInTheRegularSizeClass)
{
    struct Case {
        const char* name;
        TraitCollection traits;
        bool capped;
    } cases[] = { { "regular", tablet, true }, { "compact", landscapePhone, false } };
    for (const Case& c : cases) {
        show(1024, 768, c.traits);
        auto slider = overlay->volumeSlider();
        // The width constraint object exists in both cases; what changes is whether the slider
        // owns it, that is, whether it is installed.
        EXPECT_EQ(overlay->volumeSliderWidthConstraint()->owner() == slider, c.capped) << c.name;
        if (c.capped)
            EXPECT_NEAR(slider->frame().width(), 225, 1e-6) << c.name;
        else
            EXPECT_GT(slider->frame().width(), 225) << c.name;
    }
    // And it follows a change of traits on the window.
    window->setTraitCollection(tablet);
    // The window is still the compact one from the last case, so this checks that an existing
    // overlay installs the cap when its traits change.
    window->layoutIfNeeded();
    EXPECT_NEAR(overlay->volumeSlider()->frame().width(), 225, 1e-6);
}

TEST_F(GVVideoPlaybackOverlayViewTest, ANarrowScrubberIsHiddenUnlessTheLoadingIndicatorShows)
{
    for (double width : { 220.0, 600.0 }) {
        show(width, 400);
        auto scrubber = overlay->scrubber();
        // The limit applies to the laid-out scrubber, not to the window.
        bool narrow = scrubber->frame().width() < 150;
        // Confirms that the two widths fall on opposite sides of the 150-point limit; otherwise
        // the next check could pass without trying both outcomes.
        EXPECT_EQ(narrow, width < 400) << width;
        EXPECT_EQ(scrubber->isHidden(), narrow) << width;
    }
}

TEST_F(GVVideoPlaybackOverlayViewTest, AnEqualButtonListKeepsItsConstraints)
{
    show(600, 400);
    auto bar = overlay->bottomBarBackdropView();
    std::vector<std::shared_ptr<pf::Button>> buttons { overlay->wavryButton(), overlay->pictureInPictureButton() };
    overlay->_setButtons(buttons, bar, false);
    window->layoutIfNeeded();
    // A copy of the list, which keeps the constraints alive so they can still be inspected after
    // the overlay has dropped them.
    auto installed = overlay->bottomItemsConstraints();
    ASSERT_EQ(installed.size(), 5u);
    EXPECT_NEAR(frameOf(buttons[1]).minX() - frameOf(buttons[0]).maxX(), 20, 1e-6);
    // The last button ends 15 points from the bar's right edge, at 585 in a 600-point window.
    EXPECT_NEAR(frameOf(buttons[1]).maxX(), 600 - 15, 1e-6);

    overlay->_setButtons(buttons, bar, false);
    // Compares pointers, so rebuilding identical constraints would fail. An equal list has to
    // leave the installed ones alone.
    EXPECT_EQ(overlay->bottomItemsConstraints(), installed);
    for (const auto& constraint : installed)
        EXPECT_EQ(constraint->owner(), bar);

    // An empty list is how the buttons are cleared: their constraints are deactivated and the
    // buttons leave the view tree.
    overlay->_setButtons({}, bar, false);
    EXPECT_TRUE(overlay->bottomItemsConstraints().empty());
    for (const auto& constraint : installed)
        EXPECT_FALSE(constraint->isActive());
    for (const auto& button : buttons)
        EXPECT_FALSE(button->superview());
}

TEST_F(GVVideoPlaybackOverlayViewTest, GoingInlineAndBackPlacesDoneAndTheScrubberAgain)
{
    show(600, 400);
    // Taken before the style changes, to compare with the layout after the round trip.
    double margin = overlay->previousTopBarMargin();
    overlay->setStyle(Overlay::StyleInline);
    window->layoutIfNeeded();
    // The inline style has no top bar, so the scrubber has to move to the bottom bar and later
    // back to a newly built top bar.
    EXPECT_FALSE(overlay->topBarBackdropView());
    EXPECT_NEAR(overlay->bottomBarBackdropView()->frame().height(), 44, 1e-6);
    EXPECT_NEAR(frameOf(overlay->playPauseButton()).minX(), 34, 1e-6);

    overlay->setStyle(Overlay::StyleFullscreen);
    window->layoutIfNeeded();
    auto topBar = overlay->topBarBackdropView();
    ASSERT_TRUE(topBar);
    ASSERT_FALSE(overlay->topBarTraitCollectionConstraints().empty());
    // Each constraint must belong to the new bar; one still held by the discarded bar would not
    // position anything in it.
    for (const auto& constraint : overlay->topBarTraitCollectionConstraints())
        EXPECT_EQ(constraint->owner(), topBar);
    Rect done = frameOf(overlay->doneButton());
    Rect scrubber = frameOf(overlay->scrubber());
    EXPECT_NEAR(done.minX(), margin, 1e-6);
    EXPECT_NEAR(scrubber.minX() - done.maxX(), margin, 1e-6);
    EXPECT_GT(scrubber.width(), 150);
    // The top bar's buttons live in the new bar.
    ASSERT_FALSE(overlay->topItems().empty());
    for (const auto& button : overlay->topItems())
        EXPECT_TRUE(button->isDescendantOfView(topBar.get()));
    // Constraints left over from the inline style would clash with the full-screen ones and show
    // up here.
    EXPECT_TRUE(window->layoutEngine()->refusedConstraints().empty());
}

TEST_F(GVVideoPlaybackOverlayViewTest, ConflictingConstraintsBreakTheLowestPriorityAndLogTheRequiredOneLeftOut)
{
    // A left inset beats the slider's 999 margin: the required left edge holds, silently.
    show(1024, 768, tablet, Overlay::StyleFullscreen, { 0, 40, 0, 0 });
    // The slider's usual margin is 15, but at priority 999 it yields to the required edge at 40.
    EXPECT_NEAR(frameOf(overlay->volumeSlider()).minX(), 40, 1e-6);
    // Giving up an optional constraint is normal solving, so it is not listed as refused.
    EXPECT_TRUE(window->layoutEngine()->refusedConstraints().empty());

    // A top inset asks the spacer to start both below the status bar and below the inset plus the status bar:
    // two required constraints that cannot both hold. One is left out and logged; the rest is laid out.
    pf::testing::LogCapture log;
    // With a 20-point status bar the spacer is asked to start at 20 and also at 24 + 20 = 44. The
    // log capture is already in place, because show() runs the layout that reports this.
    show(1024, 768, tablet, Overlay::StyleFullscreen, { 24, 0, 0, 0 });
    auto refused = window->layoutEngine()->refusedConstraints();
    // Exactly one constraint is dropped; refusing more would lose layout that could still be met.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]->priority(), pf::LayoutPriority::Required);
    EXPECT_TRUE(log.contains("Unable to satisfy every constraint at once"));
    EXPECT_NEAR(overlay->bottomBarBackdropView()->frame().maxY(), 768, 1e-6);
    EXPECT_NEAR(overlay->bottomBarBackdropView()->frame().width(), 1024, 1e-6);
}

// The player engine's load state drives the loading indicator.
class GVVideoPlaybackOverlayLoadingTest : public GVVideoPlaybackOverlayViewTest {
protected:
    void SetUp() override
    {
        // The base setup runs first so that the engine is created under the virtual clock.
        GVVideoPlaybackOverlayViewTest::SetUp();
        // Drops the shared instances of an earlier test, so the player fetched next does not carry
        // over its load state.
        pf::testing::resetSharedInstances();
        engine = GVAVPlayer::sharedPlayer();
        pf::testing::runMainUntilIdle();
    }
    void TearDown() override
    {
        // Overlay and engine are released before the shared instances are reset, so the test no
        // longer holds the old player. The base teardown comes last because it returns the clock
        // to real time.
        overlay = nullptr;
        engine = nullptr;
        pf::testing::runMainUntilIdle();
        pf::testing::resetSharedInstances();
        pf::MediaService::shared().reset();
        GVVideoPlaybackOverlayViewTest::TearDown();
    }
    std::shared_ptr<GVAVPlayer> engine;
};

TEST_F(GVVideoPlaybackOverlayLoadingTest, LoadStateOneShowsTheIndicatorAndHidesTheScrubber)
{
    show(600, 400);
    // Set before the overlay gets the player, so attaching the player must itself pick up the
    // current state. LoadReady is the state that brings up the indicator, and LoadStalled below
    // takes it away.
    engine->setLoadState(GVAVPlayer::LoadReady);
    overlay->setPlayer(engine);
    window->layoutIfNeeded();
    ASSERT_TRUE(overlay->loadingIndicator());
    EXPECT_TRUE(overlay->loadingIndicator()->isAnimating());
    EXPECT_EQ(overlay->loadingLabel()->text(), "LOADING");
    EXPECT_TRUE(overlay->loadingIndicator()->isDescendantOfView(overlay->topBarBackdropView().get()));
    // Wide enough for the scrubber, which layout would show, but the indicator keeps it hidden.
    EXPECT_GE(overlay->scrubber()->frame().width(), 150);
    EXPECT_TRUE(overlay->scrubber()->isHidden());
    double gap = frameOf(overlay->loadingLabel()).minX() - frameOf(overlay->loadingIndicator()).maxX();
    // The gap uses the narrow margin, 7 points plus a pixel, even though a 600-point window gives
    // the rest of the top bar the wide one.
    EXPECT_NEAR(gap, 7 + 1 / pf::Screen::mainScreen()->scale(), 1e-6);

    engine->setLoadState(GVAVPlayer::LoadStalled);
    // Called directly so the check does not depend on how or when the overlay hears of a state
    // change.
    overlay->_updateLoadingIndicator();
    window->layoutIfNeeded();
    EXPECT_FALSE(overlay->loadingIndicator());
    // With the indicator gone, the width rule alone decides, and the scrubber is wide enough to
    // show.
    EXPECT_FALSE(overlay->scrubber()->isHidden());

    // The inline style never shows it.
    engine->setLoadState(GVAVPlayer::LoadReady);
    overlay->setStyle(Overlay::StyleInline);
    // Asked for explicitly while the engine is in the state that showed the indicator before, so
    // the style alone must be what keeps it away.
    overlay->_updateLoadingIndicator();
    EXPECT_FALSE(overlay->loadingIndicator());
}

} // namespace
