/*
 * Answers a device search from the scenario: the search is recorded, a "search" rule is chosen by
 * the same facts, and the outcome is worked out at once but delivered later on the service's
 * queue. The timeout is weighed against the scripted delay up front, so no timer runs beside the
 * answer. The completion gets either the found devices and perhaps an endpoint, or an error with
 * neither.
 */
#include "platform/nowplaying/ReconnaissanceSession.h"

#include "platform/nowplaying/NowPlayingService.h"

namespace pf {

std::shared_ptr<ReconnaissanceSession> ReconnaissanceSession::create(std::vector<String> uids, uint32_t features)
{
    auto session = std::make_shared<ReconnaissanceSession>();
    session->m_uids = std::move(uids);
    session->m_features = features;
    return session;
}

void ReconnaissanceSession::beginSearch(double timeout, Completion completion)
{
    auto& service = NowPlayingService::shared();
    Array uids;
    for (auto& uid : m_uids)
        uids.push_back(uid);
    Dictionary facts { { "uids", uids }, { "features", m_features },
        { "waitForUnanimousEndpoints", m_waitForUnanimousEndpoints }, { "timeout", timeout } };
    if (m_targetAudioSessionID)
        facts.set("targetAudioSession", m_targetAudioSessionID);
    service.recordCall("reconnaissanceSearch", facts);
    auto reply = service.nextReply("search", facts);

    OutputDevices devices;
    NowPlayingEndpointRef endpoint;
    ErrorRef error = service.replyError(reply.fields);
    // This overrides a scripted error too: with a timeout of 5, a delay of 5 times out and one of
    // 4.9 does not.
    if (reply.silent || reply.delay >= timeout) {
        // A search that hears nothing ends at its own time-out.
        error = Error::make(NowPlayingService::errorDomain, NowPlayingService::TimedOut);
        // deliver drops silent replies, so the flag must be cleared for the time-out to reach the
        // caller.
        reply.silent = false;
        reply.delay = timeout;
    } else if (!error) {
        for (auto& uid : m_uids) {
            if (auto device = service.outputDeviceWithUID(uid))
                devices.push_back(device);
        }
        // Endpoint order decides here, not request order, and devices match by object identity.
        for (auto& candidate : service.endpoints()) {
            for (auto& device : candidate->outputDevices()) {
                for (auto& found : devices) {
                    if (!endpoint && device == found)
                        endpoint = candidate;
                }
            }
        }
    }
    if (error)
        devices.clear();
    service.deliver(reply, service.serviceQueue(),
        [completion = std::move(completion), devices, endpoint, error] { completion(devices, endpoint, error); });
}

void ReconnaissanceSession::end()
{
    Array uids;
    for (auto& uid : m_uids)
        uids.push_back(uid);
    NowPlayingService::shared().recordCall("endReconnaissanceSession", { { "uids", uids } });
}

} // namespace pf
