/*
 * Gives video tests a complete player on virtual time: scripted media, the shared engine, a window
 * and simulated touches. SetUp() builds these in order of dependence and TearDown() takes them
 * apart, letting leftover work run before the real clock returns. In between, a test loads or
 * starts an item, moves time with advance() and lets the player's queues finish with settle(). A
 * separate delegate writes overlay callbacks down as strings, so that a test can compare whole
 * sequences.
 */
#pragma once

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "framework/AV/Views/GVVideoOverlayDelegate.h"
#include "platform/av/MediaRouteController.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/PlayerQueues.h"
#include "tests/support/ScopedImageManifest.h"
#include "tests/support/ScopedMainScreen.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// The shared engine with scripted 600-second videos, a tablet-sized window and a touch driver, on the virtual clock.
// "loaded.m4v" has its whole length loaded; "streaming.m4v" has nothing loaded and only gets ready after a minute;
// "tracks.m4v" offers two audio tracks and subtitles 2 s after its item is made.
class VideoPlayerFixture : public ::testing::Test {
public:
    // These strings are also the keys of the scripted assets in SetUp(); an item made from another
    // address has no script there.
    static constexpr const char* loadedURL = "https://example.com/loaded.m4v";
    static constexpr const char* streamingURL = "https://example.com/streaming.m4v";
    static constexpr const char* tracksURL = "https://example.com/tracks.m4v";

    void SetUp() override
    {
        // The clock turns virtual before anything else, so that work scheduled from here on waits
        // for advance().
        pf::Clock::setVirtual();
        pf::testing::resetSharedInstances();
        pf::testing::resetAnimations();
        // Builds the one status event of an asset: at 0 s with the single range 0 to 600 loaded,
        // or at 60 s with no range at all.
        auto ready = [](bool loaded) {
            pf::Dictionary event { { "at", loaded ? 0 : 60 }, { "status", "ready" }, { "likelyToKeepUp", true },
                { "bufferEmpty", false }, { "presentationSize", pf::Array { 1280, 720 } } };
            if (loaded)
                event.set("loadedRanges", pf::Array { pf::Array { 0, 600 } });
            return pf::Array { event };
        };
        auto asset = [](const char* url, pf::Array events) {
            return pf::Dictionary { { "url", url }, { "duration", 600 },
                { "tracks", pf::Array { pf::Dictionary { { "mediaType", "vide" } } } }, { "events", events } };
        };
        // Starts as a copy of the loaded script and then gains its extra tracks, so it is ready at
        // once although its tracks come later.
        auto tracks = asset(tracksURL, ready(true));
        tracks.set("alternateTracks", pf::Dictionary { { "audio", 2 }, { "subtitles", 1 }, { "availableAfter", 2 } });
        // The scripts are in place before the engine is fetched and long before an item asks for
        // its asset.
        ASSERT_TRUE(pf::MediaService::shared().load(pf::Dictionary {
            { "assets", pf::Array { asset(loadedURL, ready(true)), asset(streamingURL, ready(false)), tracks } } }));
        engine = GVAVPlayer::sharedPlayer();
        settle();
        window = pf::Window::create(pf::Rect(0, 0, 1024, 768));
        // Regular width and height stand for a tablet; a test may set other traits afterwards.
        window->setTraitCollection(
            pf::TraitCollection { pf::UserInterfaceSizeClass::Regular, pf::UserInterfaceSizeClass::Regular });
        window->makeKeyAndVisible();
        touches = std::make_unique<pf::testing::TouchDriver>(window);
    }
    void TearDown() override
    {
        // The touch driver was made on the window, so it goes before the window does.
        touches = nullptr;
        settle();
        // The engine owns its video view, which a test may have left in a view tree, so it is
        // detached before the window is dropped.
        if (auto view = engine->videoView())
            view->removeFromSuperview();
        window = nullptr;
        engine = nullptr;
        settle();
        pf::testing::resetSharedInstances();
        pf::testing::resetAnimations();
        pf::MediaRouteController::reset();
        // Ten more virtual seconds let delayed work that is still pending come due here and not in
        // the next test. The real clock returns last, once the queues are settled.
        pf::Clock::advance(10);
        settle();
        pf::MediaService::shared().reset();
        pf::Clock::setReal();
    }

    static void settle() { testsupport::settlePlayerQueues(); }
    // In steps of at most 0.05 s, so that delayed work lands at its instant.
    static void advance(double seconds)
    {
        // advance(0.12) makes steps of 0.05, 0.05 and 0.02. The bound of 1e-9 keeps a rounding
        // remainder from adding a tiny extra step, and zero or less does nothing, not even a
        // settle().
        for (double left = seconds; left > 1e-9; left -= 0.05) {
            pf::Clock::advance(std::min(left, 0.05));
            settle();
        }
    }

    static std::shared_ptr<GVPlayerItem> videoItem(const char* url)
    {
        auto item = GVPlayerItem::initWithUrl(pf::URL::fromString(url));
        // Marked as video before the engine ever sees the item.
        item->setIsVideo(true);
        return item;
    }
    // The item becomes the engine's current one and plays, so that the platform player has it, then goes on
    // playing or is paused.
    void start(const std::shared_ptr<GVPlayerItem>& item, bool playing)
    {
        engine->setCurrentItem(item);
        settle();
        engine->play();
        // Half a second of virtual time passes even for an item that ends up paused, so timers
        // started earlier have moved on by then.
        advance(0.5);
        if (!playing) {
            engine->pause();
            settle();
        }
    }
    std::shared_ptr<GVPlayerItem> load(const char* url, bool playing)
    {
        auto item = videoItem(url);
        start(item, playing);
        return item;
    }
    void seekTo(double seconds)
    {
        engine->setCurrentTime(seconds);
        // The short wait lets the seek and the work it sets off finish, and it counts towards any
        // running timer.
        advance(0.2);
    }

    pf::Point centreOf(const std::shared_ptr<pf::View>& view) const
    {
        // Uses the bounds as they are now, so a view that still needs layout has to get it before
        // it is tapped.
        pf::Rect bounds = view->bounds();
        return view->convertPointToView({ bounds.midX(), bounds.midY() }, window.get());
    }
    void tap(const std::shared_ptr<pf::View>& view)
    {
        touches->tap(centreOf(view));
        settle();
    }

    // Both guards are members, so they take effect before SetUp() and end only after TearDown().
    ScopedMainScreen screen;
    ScopedImageManifest images;
    std::shared_ptr<GVAVPlayer> engine;
    std::shared_ptr<pf::Window> window;
    std::unique_ptr<pf::testing::TouchDriver> touches;
};

// Writes down every event an overlay reports, as "begin 16", "cancel 2", "end 32", "scrub begin" and so on.
class RecordingOverlayDelegate : public GVVideoOverlayDelegate {
public:
    void overlayDidBeginUserEvent(GVVideoOverlay&, uint64_t event) override { add("begin", event); }
    void overlayDidCancelUserEvent(GVVideoOverlay&, uint64_t event) override { add("cancel", event); }
    void overlayDidEndUserEvent(GVVideoOverlay&, uint64_t event) override { add("end", event); }
    void overlayDidBeginScrubbing(GVVideoOverlay&) override { events.push_back("scrub begin"); }
    void overlayDidEndScrubbing(GVVideoOverlay&) override { events.push_back("scrub end"); }
    void overlayTappedBackButton(GVVideoOverlay&) override { events.push_back("back"); }
    void overlayTappedScaleModeButton(GVVideoOverlay&) override { events.push_back("scale"); }
    void overlayTappedFullscreenButton(GVVideoOverlay&) override { events.push_back("fullscreen"); }
    void overlayTappedPictureInPictureButton(GVVideoOverlay&) override { events.push_back("pip"); }
    void overlayDidDismissAlternateTracksPicker(GVVideoOverlay&) override { events.push_back("picker dismissed"); }

    // The events apart from the generic touch events (code 0).
    std::vector<std::string> withoutTouches() const
    {
        std::vector<std::string> kept;
        // The space in " 0" matters: "begin 0" is dropped, while "begin 10" and "scrub begin" are
        // kept. The order stays as it was.
        std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
            [](const std::string& event) { return !event.ends_with(" 0"); });
        return kept;
    }

    // Kept in the order of the callbacks, and open to the test for comparing or clearing.
    std::vector<std::string> events;

private:
    void add(const char* phase, uint64_t event) { events.push_back(std::string(phase) + " " + std::to_string(event)); }
};
