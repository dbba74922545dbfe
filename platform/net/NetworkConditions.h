#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pf::net {

class NetworkReachability;

// The scripted network that reachability references read. A target is the empty string (the default route), a host
// name (compared without case) or a numeric address ("10.0.0.1", "fe80::1"). A target with no flags of its own
// follows the default route. Setting flags calls back every scheduled reference whose effective flags change.
// Thread-safe; every reference creation, flag read and (un)scheduling is recorded.
class NetworkConditions {
public:
    static NetworkConditions& shared();

    void setFlags(const String& target, uint32_t flags);
    // Reading the target's flags fails until flags are set again.
    void setUnreadable(const String& target);
    // The target follows the default route again (the default route itself: flags 0).
    void clearTarget(const String& target);
    void rejectHostName(const String& hostName);

    // Nothing when unreadable.
    std::optional<uint32_t> flagsForTarget(const String& target) const;
    bool isRejected(const String& hostName) const;

    // "createWithName example.com", "createWithAddress 10.0.0.1", "flags example.com", "schedule ", "unschedule "...
    std::vector<String> record() const;
    void clearRecord();

    // A scenario's "network" dictionary: "defaultRoute" (flags), "targets" (target to flags, or null for unreadable)
    // and "rejectedHostNames" (array). Applied as settings, so scheduled references hear of changes.
    void apply(const Dictionary& scenario);
    // Default route with flags 0, no targets, no rejected names, an empty record. References stay registered.
    void reset();

private:
    friend class NetworkReachability;
    NetworkConditions() = default;

    struct Entry {
        std::optional<uint32_t> flags; // nothing: unreadable
    };

    static String key(const String& target);
    std::optional<uint32_t> effectiveFlagsLocked(const String& key) const;
    // Runs change, then tells every reference whose effective flags moved.
    template <typename Change> void update(Change&&);
    void registerReference(const std::shared_ptr<NetworkReachability>&);
    void note(const String& entry);

    mutable std::mutex m_lock;
    std::unordered_map<String, Entry> m_entries;
    std::unordered_set<String> m_rejected;
    std::vector<std::weak_ptr<NetworkReachability>> m_references;
    mutable std::vector<String> m_record;
};

} // namespace pf::net
