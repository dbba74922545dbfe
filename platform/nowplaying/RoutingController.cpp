/*
 * Turns a route pick into a record entry and a scripted answer; the entry is written before the
 * rule is looked up, so even a pick that gets no answer leaves a trace.
 */
#include "platform/nowplaying/RoutingController.h"

#include "platform/nowplaying/NowPlayingService.h"

namespace pf {

std::shared_ptr<RoutingController> RoutingController::create(const String& name)
{
    auto controller = std::make_shared<RoutingController>();
    controller->m_name = name;
    return controller;
}

void RoutingController::pickRoute(
    const OutputDeviceRouteRef& route, const String& password, std::function<void(ErrorRef)> completion)
{
    auto& service = NowPlayingService::shared();
    Array uids;
    // A null route is recorded with an empty device list.
    if (route) {
        for (auto& device : route->outputDevices())
            uids.push_back(device->uid());
    }
    // Only whether a password was given is recorded, not its text.
    service.recordCall(
        "pickRoute", { { "controller", m_name }, { "devices", uids }, { "withPassword", !password.isEmpty() } });
    auto reply = service.nextReply("routePicker", {});
    ErrorRef error = service.replyError(reply.fields);
    service.deliver(reply, dispatch::Queue::global(), [completion = std::move(completion), error] {
        if (completion)
            completion(error);
    });
}

} // namespace pf
