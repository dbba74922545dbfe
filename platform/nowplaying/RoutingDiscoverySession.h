#pragma once

#include "platform/nowplaying/NowPlayingEndpoint.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pf {

// A running discovery of endpoints: while its mode is not 0 it reports the current endpoint list to its callbacks,
// on the service's queue, as the scenario's discovery batches say.
class RoutingDiscoverySession : public Object {
public:
    using EndpointsChanged = std::function<void(const NowPlayingEndpoints&)>;

    static std::shared_ptr<RoutingDiscoverySession> create(uint32_t features);

    uint32_t features() const { return m_features; }
    void setTargetAudioSessionID(uint32_t identifier) { m_targetAudioSessionID = identifier; }
    // Non-zero starts the batches (once); 0 stops reporting.
    void setDiscoveryMode(int32_t);
    void addEndpointsChangedCallback(EndpointsChanged);
    // Stops reporting for good.
    void end();

    String className() const override { return "RoutingDiscoverySession"; }

private:
    void report(const NowPlayingEndpoints&);

    uint32_t m_features { 0 };
    uint32_t m_targetAudioSessionID { 0 };
    std::mutex m_mutex;
    int32_t m_mode { 0 };
    bool m_started { false };
    bool m_ended { false };
    std::vector<EndpointsChanged> m_callbacks;
};

} // namespace pf
