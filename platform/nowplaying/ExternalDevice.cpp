/*
 * Plays out a scripted connection: connect() enters Connecting and schedules the outcome on the
 * global queue, then report() stores the final state and passes it to the callback on the
 * callback's own queue. The mutex guards the state, the callback and its queue; the other fields
 * stay as constructed.
 */
#include "platform/nowplaying/ExternalDevice.h"

#include "platform/nowplaying/NowPlayingService.h"

namespace pf {

ExternalDevice::ExternalDevice(const String& identifier, NowPlayingOriginRef customOrigin, ConnectOutcome outcome,
    double delay, uint64_t generation)
    : m_identifier(identifier)
    , m_customOrigin(std::move(customOrigin))
    , m_outcome(outcome)
    , m_delay(delay)
    , m_generation(generation)
{
}

std::shared_ptr<ExternalDevice> ExternalDevice::create(const String& identifier, NowPlayingOriginRef customOrigin,
    ConnectOutcome outcome, double delay, uint64_t generation)
{
    return std::make_shared<ExternalDevice>(identifier, std::move(customOrigin), outcome, delay, generation);
}

ExternalDevice::ConnectionState ExternalDevice::connectionState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void ExternalDevice::setConnectionStateCallback(dispatch::QueueRef queue, ConnectionStateCallback callback)
{
    std::lock_guard lock(m_mutex);
    // Queue and callback change under one lock, so report() cannot pair a callback with another
    // one's queue.
    m_callbackQueue = callback ? std::move(queue) : nullptr;
    m_callback = std::move(callback);
}

void ExternalDevice::connect()
{
    auto& service = NowPlayingService::shared();
    service.recordCall("connectExternalDevice", { { "device", m_identifier } });
    bool alreadyConnected;
    {
        std::lock_guard lock(m_mutex);
        alreadyConnected = m_state == Connected;
        if (!alreadyConnected)
            m_state = Connecting;
    }
    // A silent attempt stays in Connecting and reports nothing.
    if (m_outcome == ConnectOutcome::Silent && !alreadyConnected)
        return;
    // The closure owns the device, which keeps it alive through the delay; the device must
    // therefore be held by a shared_ptr.
    auto self = std::static_pointer_cast<ExternalDevice>(shared_from_this());
    // A connected device reports so again at once.
    auto finish = [self, alreadyConnected] {
        if (alreadyConnected || self->m_outcome == ConnectOutcome::Connect)
            self->report(Connected, nullptr);
        else
            self->report(Failed, Error::make(NowPlayingService::errorDomain, NowPlayingService::ConnectionFailed));
    };
    auto queue = dispatch::Queue::global();
    if (m_delay > 0 && !alreadyConnected)
        queue->after(m_delay, std::move(finish));
    else
        queue->async(std::move(finish));
}

void ExternalDevice::report(ConnectionState state, ErrorRef error)
{
    // An outcome from an earlier scenario is dropped and leaves the state untouched.
    if (NowPlayingService::shared().generation() != m_generation)
        return;
    dispatch::QueueRef queue;
    ConnectionStateCallback callback;
    {
        std::lock_guard lock(m_mutex);
        m_state = state;
        queue = m_callbackQueue;
        // Read at report time, so a callback installed after connect() still gets the outcome.
        callback = m_callback;
    }
    if (!callback)
        return;
    queue->async([callback = std::move(callback), state, error = std::move(error)] { callback(state, error); });
}

} // namespace pf
