// The full-screen video overlay in the middle of a scrub, the finger 60 points below the track so that the hint
// reads the half speed.

#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    // The scrub is played with simulated touches on the virtual clock, and the image is taken
    // while the finger is still down. The application's status bar frame is shared state, so it is
    // saved first and put back before returning.
    std::shared_ptr<const pf::BitmapImage> midScrub()
    {
        auto application = pf::Application::sharedApplication();
        pf::Rect savedStatusBar = application->statusBarFrame();
        application->setStatusBarFrame(pf::Rect(0, 0, 568, 20));
        auto window = pf::Window::create(pf::Rect(0, 0, 568, 320));
        window->setTraitCollection(
            pf::TraitCollection { pf::UserInterfaceSizeClass::Compact, pf::UserInterfaceSizeClass::Compact });
        auto picture = pf::View::create(window->bounds());
        picture->setBackgroundColor(pf::Color::rgb(0.12, 0.16, 0.22));
        window->addSubview(picture);
        auto overlay = GVVideoPlaybackOverlayView::create(window->bounds());
        overlay->setAllowsExitFromFullscreen(true);
        window->addSubview(overlay);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        auto& scrubber = overlay->scrubber();
        // The values place the thumb a third of the way along, 600 of 1800, with the available
        // part reaching to two thirds, so both can be told apart in the picture.
        scrubber->setDuration(1800);
        scrubber->setValue(600);
        scrubber->setAvailableDuration(1200);
        // A second layout pass, so that the thumb rectangle below is computed from settled bounds.
        window->layoutIfNeeded();

        pf::Rect bounds = scrubber->bounds();
        pf::Rect thumb = scrubber->thumbRectForBounds(bounds, scrubber->trackRectForBounds(bounds), scrubber->value());
        // The thumb's centre is in the scrubber's own coordinates, while the touches are given in
        // the window's.
        pf::Point start = scrubber->convertPointToView({ thumb.midX(), thumb.midY() }, window.get());
        {
            pf::testing::TouchDriver touches(window);
            touches.down(0, start);
            pf::Clock::advance(0.1);
            // The finger drops 60 points and moves 40 to the right at once, then goes 20 further
            // at the same depth, so the last stretch is scrubbed entirely at that distance from
            // the track.
            touches.move(0, { start.x + 40, start.y + 60 });
            pf::Clock::advance(0.1);
            touches.move(0, { start.x + 60, start.y + 60 });
            // The hint's growth and fade-in end by 0.45 s.
            pf::Clock::advance(0.6);
            window->layoutIfNeeded();
            window->displayIfNeeded();
            auto image = pf::renderLayerToImage(window->layer(), window->frame(), pf::Screen::mainScreen()->scale());
            // The touch is ended only after rendering, as the hint belongs to a scrub in progress.
            touches.cancel(0);
            overlay->removeFromSuperview();
            application->setStatusBarFrame(savedStatusBar);
            return image;
        }
    }

} // namespace

std::vector<Drawing> videoControlsDrawings()
{
    return { { "video_controls_mid_scrub", "The full-screen video overlay mid-scrub, with the scrub hint at half speed",
        [] { return onVirtualClock([] { return midScrub(); }); } } };
}

} // namespace Gallery
