/*
 * Keeps one process-wide picture of the routes around the device and the picked one, and tells
 * route controllers when what they can see changes. Routes set from outside go into the shared
 * world, then each discovering controller posts a notice and calls its delegate. A pick goes into
 * the same world, but the system audio controller announces it instead. Nothing here locks, so all
 * calls belong on one thread.
 */
#include "platform/av/MediaRouteController.h"

#include "platform/notifications/NotificationCenter.h"

#include <algorithm>
#include <functional>

namespace pf {

namespace {

    const MediaRoute& speaker()
    {
        static const MediaRoute route { "Speaker", MediaRouteType::Speaker };
        return route;
    }

    struct RouteWorld {
        std::vector<MediaRoute> around;
        std::optional<MediaRoute> picked;
        std::vector<std::weak_ptr<MediaRouteController>> controllers;
    };

    RouteWorld& world()
    {
        static RouteWorld routes;
        return routes;
    }

    void forEachController(const std::function<void(MediaRouteController&)>& body)
    {
        // Walks a copy, since a delegate may create or destroy controllers, which changes the
        // shared list in the middle of the loop.
        auto controllers = world().controllers;
        for (const auto& weak : controllers) {
            if (auto controller = weak.lock())
                body(*controller);
        }
    }

} // namespace

std::shared_ptr<SystemAudioController> SystemAudioController::shared()
{
    static auto controller = std::make_shared<SystemAudioController>();
    return controller;
}

void SystemAudioController::noteActiveAudioRouteDidChange()
{
    NotificationCenter::defaultCenter()->post(SystemAudioControllerActiveAudioRouteDidChangeNotification, shared());
}

std::shared_ptr<MediaRouteController> MediaRouteController::create(const String& name)
{
    std::shared_ptr<MediaRouteController> controller(new MediaRouteController(name));
    world().controllers.push_back(controller);
    return controller;
}

MediaRouteController::~MediaRouteController()
{
    auto& controllers = world().controllers;
    // The strong count is already zero here, so this controller's own weak entry counts as expired
    // and goes too.
    controllers.erase(std::remove_if(controllers.begin(), controllers.end(), [](const auto& c) { return c.expired(); }),
        controllers.end());
}

void MediaRouteController::setDiscoveryMode(int64_t mode)
{
    bool wasOn = m_discoveryMode != 0;
    m_discoveryMode = mode;
    m_discoveryLog.push_back(mode);
    // Only a step between off and on changes what is seen: 1 to 2 is logged but not announced, and
    // with nothing around the list is the speaker either way.
    if (wasOn != (mode != 0) && !world().around.empty())
        routesDidChange();
}

std::vector<MediaRoute> MediaRouteController::availableRoutes() const
{
    std::vector<MediaRoute> routes { speaker() };
    if (m_discoveryMode != 0) {
        for (const auto& route : world().around) {
            if (!(route == speaker()))
                routes.push_back(route);
        }
    }
    return routes;
}

bool MediaRouteController::hasRouteOtherThanHandsetAndSpeaker() const
{
    auto routes = availableRoutes();
    return std::any_of(routes.begin(), routes.end(), [](const MediaRoute& route) {
        return route.type != MediaRouteType::Handset && route.type != MediaRouteType::Speaker;
    });
}

// The reference points into shared state, so copy the route to keep it past the next pick or
// reset.
const MediaRoute& MediaRouteController::pickedRoute() const
{
    return world().picked ? *world().picked : speaker();
}

void MediaRouteController::pickRoute(const MediaRoute& route)
{
    world().picked = route;
    SystemAudioController::shared()->noteActiveAudioRouteDidChange();
}

void MediaRouteController::setRoutesAround(std::vector<MediaRoute> routes)
{
    world().around = std::move(routes);
    forEachController([](MediaRouteController& controller) {
        if (controller.m_discoveryMode != 0)
            controller.routesDidChange();
    });
}

void MediaRouteController::reset()
{
    world().around.clear();
    world().picked.reset();
}

void MediaRouteController::routesDidChange()
{
    // An observer or the delegate may drop the last outside reference; this one keeps the
    // controller alive until both have been told.
    auto keep = shared_from_this();
    NotificationCenter::defaultCenter()->post(MediaRouteControllerAvailableRoutesDidChangeNotification, keep);
    if (auto delegate = m_delegate.lock())
        delegate->routingControllerAvailableRoutesDidChange(*this);
}

} // namespace pf
