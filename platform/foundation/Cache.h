#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace pf {

// An evicting key-value cache, safe for use from any thread. Entries may go at any time: once there are more than
// the count limit the oldest are dropped, and removeAllObjects empties it under memory pressure. A miss is always a
// correct answer, so callers recompute and put back.
class Cache {
public:
    explicit Cache(size_t countLimit = 0); // 0: no limit

    std::optional<Value> objectForKey(const Value& key) const;
    void setObject(const Value& object, const Value& key);
    void removeObjectForKey(const Value& key);
    void removeAllObjects();
    size_t count() const;

private:
    void removeLocked(const Value& key);

    size_t m_countLimit;
    mutable std::mutex m_lock;
    std::map<Value, Value> m_entries;
    std::deque<Value> m_order; // oldest first
};

} // namespace pf
