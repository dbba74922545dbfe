/*
 * Wraps a platform reachability reference and turns its flags into a simple network status. The
 * factories hand out an object only when the reference could be made. startNotifier() registers a
 * callback that posts a notification with this object, while the status calls read the flags
 * afresh and work without a started notifier.
 */
#include "framework/Networking/QXTReachability.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Exception.h"
#include "platform/net/ReachabilityFlags.h"
#include "platform/notifications/NotificationCenter.h"

#include <netinet/in.h>
#include <new>
#include <sys/socket.h>

using namespace pf::net;

const char* const kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

namespace {

[[noreturn]] void assertionFailure(const char* function, const pf::String& object, int line, const char* message)
{
    pf::Exception::raise(pf::InternalInconsistencyException, message,
        pf::Dictionary {
            { "function", pf::Value(function) },
            { "object", pf::Value(object) },
            { "file", pf::Value("Reachability") },
            { "line", pf::Value(line) },
        });
}

void ReachabilityCallback(NetworkReachability&, uint32_t, void* info)
{
    constexpr const char* function = "void ReachabilityCallback(NetworkReachability&, uint32_t, void *)";
    if (!info)
        assertionFailure(function, "", 59, "info was NULL in ReachabilityCallback");
    // startNotifier() passed a pf::Object pointer, so the void pointer must go back to exactly
    // that type before the dynamic_cast can check the real class.
    auto* object = static_cast<pf::Object*>(info);
    if (!dynamic_cast<QXTReachability*>(object))
        assertionFailure(function, object->description(), 60, "info was wrong class in ReachabilityCallback");
    // Held for the post; an object already on its way out posts nothing.
    pf::ObjectRef reachability = object->weak_from_this().lock();
    if (!reachability)
        return;
    pf::NotificationCenter::defaultCenter()->post(kReachabilityChangedNotification, reachability);
}

} // namespace

QXTReachability::QXTReachability(std::shared_ptr<NetworkReachability> reference)
    : m_reachabilityRef(std::move(reference))
{
}

QXTReachability::~QXTReachability()
{
    // The reference holds a raw pointer to this object as callback info, so it is unscheduled
    // before the object goes.
    stopNotifier();
}

// A null reference and a failed allocation both come back as null, so the factories have one
// failure to check for. The constructor is private, which rules out std::make_shared.
std::shared_ptr<QXTReachability> QXTReachability::withReference(std::shared_ptr<NetworkReachability> reference)
{
    if (!reference)
        return nullptr;
    try {
        return std::shared_ptr<QXTReachability>(new QXTReachability(std::move(reference)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<QXTReachability> QXTReachability::reachabilityWithHostName(const pf::String& hostName)
{
    return withReference(NetworkReachability::createWithName(hostName));
}

std::shared_ptr<QXTReachability> QXTReachability::reachabilityWithAddress(const struct sockaddr* address)
{
    return withReference(NetworkReachability::createWithAddress(address));
}

std::shared_ptr<QXTReachability> QXTReachability::reachabilityForInternetConnection()
{
    sockaddr_in zeroAddress {};
    zeroAddress.sin_family = AF_INET;
    zeroAddress.sin_port = 0;
    zeroAddress.sin_addr.s_addr = INADDR_ANY;
    return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zeroAddress));
}

bool QXTReachability::startNotifier()
{
    // The callback is set before scheduling, so no change can arrive without one.
    if (!m_reachabilityRef->setCallback(ReachabilityCallback, static_cast<pf::Object*>(this)))
        return false;
    return m_reachabilityRef->scheduleWithQueue(pf::dispatch::Queue::current());
}

void QXTReachability::stopNotifier()
{
    if (m_reachabilityRef)
        m_reachabilityRef->unschedule();
}

int64_t QXTReachability::networkStatusForFlags(uint32_t flags) const
{
    if (!(flags & ReachabilityFlagReachable))
        return NotReachable;
    // Tested before the connection-required flag: Reachable with IsWWAN and ConnectionRequired
    // still gives ReachableViaWWAN.
    if (flags & ReachabilityFlagIsWWAN)
        return ReachableViaWWAN;
    if (!(flags & ReachabilityFlagConnectionRequired))
        return ReachableViaWiFi;
    // A connection that comes up by itself counts as present. Reachable, ConnectionRequired and
    // ConnectionOnTraffic give ReachableViaWiFi; adding InterventionRequired gives NotReachable.
    if ((flags & (ReachabilityFlagConnectionOnDemand | ReachabilityFlagConnectionOnTraffic))
        && !(flags & ReachabilityFlagInterventionRequired))
        return ReachableViaWiFi;
    return NotReachable;
}

int64_t QXTReachability::currentReachabilityStatus() const
{
    if (!m_reachabilityRef)
        assertionFailure("QXTReachability::currentReachabilityStatus", description(), 234,
            "currentNetworkStatus called with NULL reachability reference");
    std::optional<uint32_t> flags = m_reachabilityRef->flags();
    // Flags that can't be read count as NotReachable.
    return flags ? networkStatusForFlags(*flags) : NotReachable;
}

bool QXTReachability::connectionRequired() const
{
    if (!m_reachabilityRef)
        assertionFailure("QXTReachability::connectionRequired", description(), 220,
            "connectionRequired called with NULL reachabilityRef");
    std::optional<uint32_t> flags = m_reachabilityRef->flags();
    // Also false when the flags can't be read, so false alone doesn't prove a connection.
    return flags && (*flags & ReachabilityFlagConnectionRequired);
}
