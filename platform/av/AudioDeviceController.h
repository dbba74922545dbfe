#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstddef>
#include <memory>

namespace pf {

class MediaRouteController;

// The media framework's audio device controller: what a volume view asks about the audio routes. The stand-in
// answers from the route controller stand-in's pick and counts the questions. Main thread only.
class AudioDeviceController : public Object {
public:
    static std::shared_ptr<AudioDeviceController> create() { return std::make_shared<AudioDeviceController>(); }

    // Whether the route picked now is a wireless receiver.
    bool isWirelessRoutePicked();
    size_t wirelessRouteQueries() const { return m_queries; }

    String className() const override { return "AudioDeviceController"; }

private:
    size_t m_queries { 0 };
    std::shared_ptr<MediaRouteController> m_routes;
};

} // namespace pf
