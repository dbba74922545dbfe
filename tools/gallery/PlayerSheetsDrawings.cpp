/*
 * Draws the sleep-timer sheet as it looks while a timer is running. The sheet is built from the
 * shared player, so the player is given its timer first, the sheet is presented over a plain
 * screen, and the timer is cleared once the image exists.
 */
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/GVSleepTimerController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // A player screen under the sheets: a coloured ground so that the dimming shows.
    std::shared_ptr<pf::ViewController> playerScreen(pf::Window& window)
    {
        auto screen = pf::ViewController::create();
        window.setRootViewController(screen);
        screen->view()->setBackgroundColor(Color::rgb(0.85, 0.9, 0.96));
        return screen;
    }

    std::shared_ptr<const pf::BitmapImage> sleepTimerSheet()
    {
        return onVirtualClock([] {
            auto player = GVAVPlayer::sharedPlayer();
            player->setAutoStop(1);
            // The time is in seconds: 900 / 60 gives the 15-minute choice that the sheet checks.
            player->setAutoStopTimerTime(900);
            auto render = renderInWindow({ 320, 568 }, [&](pf::Window& window) {
                auto sheet = GVSleepTimerController::initWithPlayer(player)->alertControllerForSleepTimer();
                // The screen becomes the window's root before it presents, and the sheet appears
                // without animation, so it is in its final place when drawn.
                playerScreen(window)->presentViewController(sheet, false);
            });
            // The shared player outlives this drawing, so a timer left on would carry over into
            // later ones.
            player->setAutoStop(0);
            player->setAutoStopTimerTime(0);
            return render;
        });
    }

} // namespace

std::vector<Drawing> playerSheetsDrawings()
{
    return {
        { "sleep_timer_sheet", "The sleep-timer sheet over a player screen, a 15-minute timer checked",
            sleepTimerSheet },
    };
}

} // namespace Gallery
