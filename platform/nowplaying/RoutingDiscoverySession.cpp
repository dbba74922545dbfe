/*
 * Plays the scenario's discovery batches to the registered callbacks. The first non-zero mode
 * schedules the batches together, and each one, when due, goes through report, which checks the
 * mode and the ended flag at that moment. The mutex guards these flags and the callback list,
 * which callers and the service's queue share.
 */
#include "platform/nowplaying/RoutingDiscoverySession.h"

#include "platform/nowplaying/NowPlayingService.h"

namespace pf {

std::shared_ptr<RoutingDiscoverySession> RoutingDiscoverySession::create(uint32_t features)
{
    auto session = std::make_shared<RoutingDiscoverySession>();
    session->m_features = features;
    return session;
}

void RoutingDiscoverySession::setDiscoveryMode(int32_t mode)
{
    auto& service = NowPlayingService::shared();
    Dictionary facts { { "mode", mode }, { "features", m_features } };
    if (m_targetAudioSessionID)
        facts.set("targetAudioSession", m_targetAudioSessionID);
    service.recordCall("setDiscoveryMode", facts);
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
        // Modes 1, 0, 1 schedule only once: batches that come due during the 0 are lost, later
        // ones are reported.
        start = mode && !m_started && !m_ended;
        m_started = m_started || start;
    }
    if (!start)
        return;
    // A weak reference, so that pending batches do not keep a dropped session alive.
    std::weak_ptr<RoutingDiscoverySession> weakSelf
        = std::static_pointer_cast<RoutingDiscoverySession>(shared_from_this());
    for (auto& batch : service.discoveryBatches()) {
        NowPlayingEndpoints endpoints;
        for (auto& identifier : batch["endpoints"].arrayValue()) {
            // Unknown identifiers are skipped, so a batch may report an empty list.
            if (auto endpoint = service.endpointWithIdentifier(identifier.stringValue()))
                endpoints.push_back(endpoint);
        }
        service.deliverAfter(batch["delay"].doubleValue(), service.serviceQueue(), [weakSelf, endpoints] {
            if (auto self = weakSelf.lock())
                self->report(endpoints);
        });
    }
}

void RoutingDiscoverySession::addEndpointsChangedCallback(EndpointsChanged callback)
{
    std::lock_guard lock(m_mutex);
    m_callbacks.push_back(std::move(callback));
}

void RoutingDiscoverySession::end()
{
    NowPlayingService::shared().recordCall("endDiscoverySession", { { "features", m_features } });
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_callbacks.clear();
}

void RoutingDiscoverySession::report(const NowPlayingEndpoints& endpoints)
{
    std::vector<EndpointsChanged> callbacks;
    {
        std::lock_guard lock(m_mutex);
        if (!m_mode || m_ended)
            return;
        // Copied so that callbacks run unlocked: one that calls end() would otherwise deadlock on
        // m_mutex.
        callbacks = m_callbacks;
    }
    for (auto& callback : callbacks)
        callback(endpoints);
}

} // namespace pf
