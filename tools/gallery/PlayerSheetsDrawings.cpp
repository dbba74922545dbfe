#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/GVSleepTimerController.h"
#include "framework/AV/Views/GVAVRoutingViewController.h"
#include "platform/av/MediaRouteController.h"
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
            player->setAutoStopTimerTime(900);
            auto render = renderInWindow({ 320, 568 }, [&](pf::Window& window) {
                auto sheet = GVSleepTimerController::initWithPlayer(player)->alertControllerForSleepTimer();
                playerScreen(window)->presentViewController(sheet, false);
            });
            player->setAutoStop(0);
            player->setAutoStopTimerTime(0);
            return render;
        });
    }

    std::shared_ptr<const pf::BitmapImage> routeSheet()
    {
        return onVirtualClock([] {
            pf::MediaRoute den { "Den", pf::MediaRouteType::Wireless };
            pf::MediaRouteController::pickRoute(den);
            auto render = renderInWindow({ 320, 568 }, [&](pf::Window& window) {
                auto sheet = GVAVRoutingViewController::initWithType(1);
                sheet->routingViewController()->setRoutes({ { "Speaker", pf::MediaRouteType::Speaker }, den,
                    { "Living Room", pf::MediaRouteType::Wireless } });
                playerScreen(window)->presentViewController(sheet, false);
            });
            pf::MediaRouteController::reset();
            return render;
        });
    }

} // namespace

std::vector<Drawing> playerSheetsDrawings()
{
    return {
        { "sleep_timer_sheet", "The sleep-timer sheet over a player screen, a 15-minute timer checked",
            sleepTimerSheet },
        { "route_sheet", "The route sheet: the route picker above Cancel, the picked receiver checked", routeSheet },
    };
}

} // namespace Gallery
