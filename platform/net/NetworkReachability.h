#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

struct sockaddr;

namespace pf::net {

// A reachability reference for one target: a host name, a socket address, or the default route (the zero address).
// Its flags come from the scripted network (NetworkConditions). Once it has a callback and is scheduled on a queue,
// every change of its target's flags calls the callback there, asynchronously, with the new flags.
class NetworkReachability : public Object {
public:
    using Callback = void (*)(NetworkReachability&, uint32_t flags, void* info);

    // Null for an empty name, one with spaces or control characters, or one the scenario rejects.
    static std::shared_ptr<NetworkReachability> createWithName(const String& hostName);
    // Null for a null address or a family other than IPv4 and IPv6. The zero address of either is the default route.
    static std::shared_ptr<NetworkReachability> createWithAddress(const struct sockaddr*);

    ~NetworkReachability() override;

    String className() const override { return "NetworkReachability"; }
    String description() const override;

    // What NetworkConditions keys the target by: the lower-cased host name, the numeric address, or "" for the
    // default route.
    const String& target() const { return m_target; }

    // Nothing when the flags cannot be read.
    std::optional<uint32_t> flags() const;

    // A null callback removes it. info is handed back as it is: not retained.
    bool setCallback(Callback, void* info);
    // False for a null queue or when already scheduled.
    bool scheduleWithQueue(dispatch::QueueRef);
    // False when not scheduled. Once it returns, the callback is not running and is not called again, also not for
    // changes queued before (unless scheduled anew); safe to call from inside the callback.
    bool unschedule();
    bool isScheduled() const;

private:
    friend class NetworkConditions;
    explicit NetworkReachability(String target);
    void deliver(uint64_t generation, uint32_t flags);
    // Queues a callback for new flags, when scheduled.
    void flagsChanged(uint32_t flags);

    String m_target;
    mutable std::mutex m_lock;
    Callback m_callback { nullptr };
    void* m_info { nullptr };
    dispatch::QueueRef m_queue;
    uint64_t m_generation { 0 };
    // Held while the callback runs, so that unscheduling waits for it (recursive: the callback may unschedule).
    std::recursive_mutex m_deliveryLock;
};

} // namespace pf::net
