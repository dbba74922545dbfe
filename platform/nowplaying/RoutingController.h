#pragma once

#include "platform/foundation/Error.h"
#include "platform/nowplaying/OutputDeviceRoute.h"

#include <functional>
#include <memory>

namespace pf {

// The route picker's controller: picks the route this device's audio takes.
class RoutingController : public Object {
public:
    static std::shared_ptr<RoutingController> create(const String& name);

    const String& name() const { return m_name; }

    // The answer comes on a global queue, as the scenario's "routePicker" rule says.
    void pickRoute(const OutputDeviceRouteRef&, const String& password, std::function<void(ErrorRef)> completion);

    String className() const override { return "RoutingController"; }

private:
    String m_name;
};

} // namespace pf
