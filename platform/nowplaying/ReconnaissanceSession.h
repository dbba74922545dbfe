#pragma once

#include "platform/foundation/Error.h"
#include "platform/nowplaying/NowPlayingEndpoint.h"

#include <functional>
#include <memory>
#include <vector>

namespace pf {

// A one-shot search for the output devices with given unique identifiers, and the endpoint that holds them.
class ReconnaissanceSession : public Object {
public:
    using Completion = std::function<void(const OutputDevices&, NowPlayingEndpointRef, ErrorRef)>;

    static std::shared_ptr<ReconnaissanceSession> create(std::vector<String> uids, uint32_t features);

    const std::vector<String>& uids() const { return m_uids; }
    uint32_t features() const { return m_features; }
    void setWaitForUnanimousEndpoints(bool flag) { m_waitForUnanimousEndpoints = flag; }
    void setTargetAudioSessionID(uint32_t identifier) { m_targetAudioSessionID = identifier; }

    // Answers once on the service's queue: the requested devices the scenario lists (in request order) and the
    // first endpoint holding one of them, or a time-out error once timeout seconds have passed without an answer.
    void beginSearch(double timeout, Completion);
    void end();

    String className() const override { return "ReconnaissanceSession"; }

private:
    std::vector<String> m_uids;
    uint32_t m_features { 0 };
    bool m_waitForUnanimousEndpoints { false };
    uint32_t m_targetAudioSessionID { 0 };
};

} // namespace pf
