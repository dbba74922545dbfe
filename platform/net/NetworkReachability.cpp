/*
 * Creates references registered with the shared NetworkConditions and carries flag changes from
 * there to a callback on a queue. flagsChanged() queues a block stamped with the current
 * generation, and deliver() runs the callback only if that stamp still holds. m_lock guards the
 * fields, while m_deliveryLock spans a whole callback run; where both are needed, m_deliveryLock
 * is taken first.
 */
#include "platform/net/NetworkReachability.h"

#include "platform/net/NetworkConditions.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pf::net {

NetworkReachability::NetworkReachability(String target)
    : m_target(std::move(target))
{
}

NetworkReachability::~NetworkReachability() = default;

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(const String& hostName)
{
    NetworkConditions& conditions = NetworkConditions::shared();
    // Noted before the checks, so a name that yields null still shows in the record.
    conditions.note("createWithName " + hostName);
    if (hostName.isEmpty() || conditions.isRejected(hostName))
        return nullptr;
    for (char16_t character : hostName.characters()) {
        if (character <= u' ' || character == 0x7F)
            return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required, as
    // flagsChanged() calls shared_from_this().
    std::shared_ptr<NetworkReachability> reference(new NetworkReachability(NetworkConditions::key(hostName)));
    conditions.registerReference(reference);
    return reference;
}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithAddress(const struct sockaddr* address)
{
    if (!address)
        return nullptr;
    char text[INET6_ADDRSTRLEN] = {};
    bool zero = false;
    // The family decides which structure is read, so the caller must pass storage large enough for
    // it. Port and IPv6 scope are ignored: two addresses that differ only there share a target.
    if (address->sa_family == AF_INET) {
        auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        zero = ipv4->sin_addr.s_addr == INADDR_ANY;
        ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
        zero = IN6_IS_ADDR_UNSPECIFIED(&ipv6->sin6_addr);
        ::inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
    } else
        return nullptr;
    NetworkConditions& conditions = NetworkConditions::shared();
    conditions.note(String("createWithAddress ") + String(text));
    std::shared_ptr<NetworkReachability> reference(new NetworkReachability(zero ? String("") : String(text)));
    conditions.registerReference(reference);
    return reference;
}

String NetworkReachability::description() const
{
    return "<NetworkReachability " + (m_target.isEmpty() ? String("default route") : m_target) + ">";
}

std::optional<uint32_t> NetworkReachability::flags() const
{
    NetworkConditions& conditions = NetworkConditions::shared();
    conditions.note("flags " + m_target);
    return conditions.flagsForTarget(m_target);
}

bool NetworkReachability::setCallback(Callback callback, void* info)
{
    std::lock_guard lock(m_lock);
    // Set together with info under m_lock, so deliver() reads a matching pair. The generation
    // stays as it is: a change already queued goes to the callback in place when it runs.
    m_callback = callback;
    m_info = callback ? info : nullptr;
    return true;
}

bool NetworkReachability::scheduleWithQueue(dispatch::QueueRef queue)
{
    if (!queue)
        return false;
    {
        std::lock_guard lock(m_lock);
        if (m_queue)
            return false;
        m_queue = std::move(queue);
        // Makes blocks from an earlier schedule stale. A block queued in generation 1 is dropped
        // after unscheduling (2) and scheduling again (3).
        m_generation++;
    }
    NetworkConditions::shared().note("schedule " + m_target);
    return true;
}

bool NetworkReachability::unschedule()
{
    // Waits for a callback running on another thread, so the caller must not hold a lock which
    // that callback needs. Taking m_lock first would invert the order in deliver() and could
    // deadlock.
    std::lock_guard delivery(m_deliveryLock);
    {
        std::lock_guard lock(m_lock);
        if (!m_queue)
            return false;
        m_queue = nullptr;
        m_generation++;
    }
    NetworkConditions::shared().note("unschedule " + m_target);
    return true;
}

bool NetworkReachability::isScheduled() const
{
    std::lock_guard lock(m_lock);
    return m_queue != nullptr;
}

void NetworkReachability::flagsChanged(uint32_t flags)
{
    std::lock_guard lock(m_lock);
    // A change while unscheduled is dropped, not kept for a later schedule; flags() gives the
    // current state.
    if (!m_queue)
        return;
    // Weak, so a queued change does not keep the reference alive; if it is gone by then, the block
    // does nothing. The flags travel by value: going from 0 to 2 and back queues 2, then 0.
    std::weak_ptr<NetworkReachability> weakSelf = std::static_pointer_cast<NetworkReachability>(shared_from_this());
    m_queue->async([weakSelf, generation = m_generation, flags] {
        if (auto self = weakSelf.lock())
            self->deliver(generation, flags);
    });
}

void NetworkReachability::deliver(uint64_t generation, uint32_t flags)
{
    std::lock_guard delivery(m_deliveryLock);
    Callback callback;
    void* info;
    {
        std::lock_guard lock(m_lock);
        if (!m_queue || generation != m_generation || !m_callback)
            return;
        callback = m_callback;
        info = m_info;
    }
    // Called without m_lock, so the callback may use setCallback() or isScheduled() on this
    // reference without deadlock.
    callback(*this, flags, info);
}

} // namespace pf::net
