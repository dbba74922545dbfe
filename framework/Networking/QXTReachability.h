#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/net/NetworkReachability.h"

#include <cstdint>
#include <memory>

struct sockaddr;

// Posted on every change of a started notifier's flags, with the QXTReachability as the object.
extern const char* const kReachabilityChangedNotification;

enum NetworkStatus : int64_t {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2,
};

// Reachability of a host name, an address or the internet connection as a whole. The status operations may be called
// from any thread. startNotifier() schedules the notifier on the calling queue (the main queue on the main thread);
// the notifications come there, and stopNotifier() belongs there too. The owner keeps the object alive as long as it
// wants notifications.
class QXTReachability : public pf::Object {
public:
    static std::shared_ptr<QXTReachability> reachabilityWithHostName(const pf::String& hostName);
    static std::shared_ptr<QXTReachability> reachabilityWithAddress(const struct sockaddr* address);
    static std::shared_ptr<QXTReachability> reachabilityForInternetConnection();

    ~QXTReachability() override;

    pf::String className() const override { return "QXTReachability"; }

    // False when the calling thread runs no queue, or when the reference refuses the callback or the scheduling.
    bool startNotifier();
    void stopNotifier();

    int64_t currentReachabilityStatus() const;
    int64_t networkStatusForFlags(uint32_t flags) const;
    bool connectionRequired() const;

    const std::shared_ptr<pf::net::NetworkReachability>& reachabilityRef() const { return m_reachabilityRef; }

private:
    explicit QXTReachability(std::shared_ptr<pf::net::NetworkReachability>);
    static std::shared_ptr<QXTReachability> withReference(std::shared_ptr<pf::net::NetworkReachability>);

    const std::shared_ptr<pf::net::NetworkReachability> m_reachabilityRef;
};
