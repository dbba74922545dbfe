#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/nowplaying/NowPlayingOrigin.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pf {

// The control connection to the device behind a remote endpoint. How a connection attempt ends (connected, failed,
// silence, after which delay) comes from the scenario.
class ExternalDevice : public Object {
public:
    enum ConnectionState : uint32_t { Disconnected = 0, Connecting = 1, Connected = 2, Failed = 3 };
    using ConnectionStateCallback = std::function<void(ConnectionState, ErrorRef)>;

    enum class ConnectOutcome { Connect, Fail, Silent };

    ExternalDevice(
        const String& identifier, NowPlayingOriginRef customOrigin, ConnectOutcome, double delay, uint64_t generation);
    static std::shared_ptr<ExternalDevice> create(const String& identifier, NowPlayingOriginRef customOrigin,
        ConnectOutcome = ConnectOutcome::Connect, double delay = 0, uint64_t generation = 0);

    const String& identifier() const { return m_identifier; }
    // The origin the device's players live on; null when the device offers none.
    const NowPlayingOriginRef& customOrigin() const { return m_customOrigin; }
    ConnectionState connectionState() const;

    // A null callback removes the one installed.
    void setConnectionStateCallback(dispatch::QueueRef, ConnectionStateCallback);
    // Starts a connection attempt; the outcome reaches the installed callback (if one is installed by then).
    void connect();

    String className() const override { return "ExternalDevice"; }

private:
    void report(ConnectionState, ErrorRef);

    String m_identifier;
    NowPlayingOriginRef m_customOrigin;
    ConnectOutcome m_outcome;
    double m_delay;
    uint64_t m_generation;
    mutable std::mutex m_mutex;
    ConnectionState m_state { Disconnected };
    dispatch::QueueRef m_callbackQueue;
    ConnectionStateCallback m_callback;
};

using ExternalDeviceRef = std::shared_ptr<ExternalDevice>;

} // namespace pf
