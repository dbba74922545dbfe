#pragma once

#include "platform/dispatch/SerialAccess.h"
#include "platform/foundation/DiscardableContent.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

class GVMemoryCache;

// An object held by the memory cache, with its type, so that it is answered only as what it was stored as.
class GVCachedObject {
public:
    GVCachedObject() = default;
    template <typename T>
    explicit GVCachedObject(std::shared_ptr<T> object)
        : m_discardable(dynamicDiscardable(object.get()))
        , m_type(typeid(T))
        , m_pointer(std::move(object))
    {
    }

    explicit operator bool() const { return static_cast<bool>(m_pointer); }
    // The object when it was stored as a T, else null.
    template <typename T> std::shared_ptr<T> as() const
    {
        return m_type == std::type_index(typeid(T)) ? std::static_pointer_cast<T>(m_pointer) : nullptr;
    }
    pf::DiscardableContent* discardable() const { return m_discardable; }
    const void* address() const { return m_pointer.get(); }

private:
    template <typename T> static pf::DiscardableContent* dynamicDiscardable(T* object)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return dynamic_cast<pf::DiscardableContent*>(object);
        else
            return nullptr;
    }

    pf::DiscardableContent* m_discardable { nullptr };
    std::type_index m_type { typeid(void) };
    std::shared_ptr<void> m_pointer;
};

class GVMemoryCacheDelegate {
public:
    virtual ~GVMemoryCacheDelegate() = default;
    // Called under the cache's serial access just before an evicted entry leaves (evictions only: not removals,
    // replacements or emptying). It must not call back into the cache.
    virtual void cacheWillEvictObject(GVMemoryCache&, const GVCachedObject&) { }
};

// One entry of the memory cache.
class _GVMemoryCacheItem {
public:
    // Stamped with the current host time; a cost of 0 is logged.
    static std::shared_ptr<_GVMemoryCacheItem> cacheItemWithItem(
        GVCachedObject item, const pf::String& key, uint64_t cost);

    const GVCachedObject& item() const { return m_item; }
    uint64_t cost() const { return m_cost; }
    uint64_t timeStamp() const { return m_timeStamp; }
    void setTimeStamp(uint64_t timeStamp) { m_timeStamp = timeStamp; }
    const pf::String& key() const { return m_key; }
    bool conformsToProtocol() const { return m_conformsToProtocol; }
    pf::String description() const;

private:
    friend class GVMemoryCache;
    GVCachedObject m_item;
    uint64_t m_cost { 0 };
    uint64_t m_timeStamp { 0 };
    pf::String m_key;
    bool m_conformsToProtocol { false };
    std::list<std::shared_ptr<_GVMemoryCacheItem>>::iterator m_position;
};

// A keyed in-memory cache with least-recently-used eviction by total cost and by count (0: no limit). Limits are
// checked after adds, at most once per 0.1 seconds of monotonic time, so the cache may stay over a limit until a
// later add. Entries whose objects can discard their content are asked to, and stay when they cannot.
//
// Any thread may call it: the entries, their order and the counters are touched only under one serial access, the
// caller blocking meanwhile. Not re-entrant (the delegate must not call back). count() and totalCost() read the
// counters without it and may lag; limits and properties are plain fields.
class GVMemoryCache : public pf::Object {
public:
    // Host time stamps are nanoseconds of pf::Clock's monotonic time.
    static uint64_t hostTime();

    GVMemoryCache();
    ~GVMemoryCache() override;
    pf::String className() const override { return "GVMemoryCache"; }

    // A null key is a contract violation ("key != nil"); an empty key is ignored.
    template <typename T> void setObject(std::shared_ptr<T> object, const pf::String& key, uint64_t cost = 0)
    {
        setCachedObject(GVCachedObject(std::move(object)), key, cost);
    }
    void setCachedObject(GVCachedObject, const pf::String& key, uint64_t cost);
    // The object stored as a T under the key, now the most recently used; null when absent (or stored as another
    // type). An empty key is a contract violation ("[key length] > 0").
    template <typename T> std::shared_ptr<T> objectForKey(const pf::String& key)
    {
        return cachedObjectForKey(key).as<T>();
    }
    GVCachedObject cachedObjectForKey(const pf::String& key);
    // A null key does nothing.
    void removeObjectForKey(const pf::String& key);
    // An empty prefix is a contract violation ("[prefix length] > 0").
    void removeObjectsForKeyWithPrefix(const pf::String& prefix);
    void removeAllObjects();
    // Evicts now, without the 0.1 second gate.
    void checkLimitsAndEvictObjects();

    // The not-found marker (the largest signed 64-bit value) for a null or absent key.
    int64_t costForObjectWithKey(const pf::String& key);
    uint64_t numberOfCachedItems();
    uint64_t count() const { return m_count.load(std::memory_order_relaxed); }
    uint64_t totalCost() const { return m_totalCost.load(std::memory_order_relaxed); }
    std::vector<pf::String> allKeys();

    pf::String name() const;
    void setName(const pf::String&);
    std::shared_ptr<GVMemoryCacheDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<GVMemoryCacheDelegate>&);
    uint64_t countLimit() const { return m_countLimit.load(); }
    void setCountLimit(uint64_t limit) { m_countLimit.store(limit); }
    uint64_t totalCostLimit() const { return m_totalCostLimit.load(); }
    void setTotalCostLimit(uint64_t limit) { m_totalCostLimit.store(limit); }
    // Kept and answered; eviction does not look at it.
    bool evictsItemsWithDiscardedContent() const { return m_evictsItemsWithDiscardedContent.load(); }
    void setEvictsItemsWithDiscardedContent(bool value) { m_evictsItemsWithDiscardedContent.store(value); }

    pf::String description() const override;

private:
    using ItemList = std::list<std::shared_ptr<_GVMemoryCacheItem>>;
    template <typename Work> auto perform(Work&& work) { return m_access.perform(std::forward<Work>(work)); }
    void addItemLocked(std::shared_ptr<_GVMemoryCacheItem>);
    void removeObjectForKeyLocked(const pf::String& key);
    void checkLimitsLocked();
    void evictLocked();
    bool shouldRemoveLocked(const _GVMemoryCacheItem&);

    mutable pf::dispatch::SerialAccess m_access { "GVMemoryCache" };
    std::unordered_map<pf::String, std::shared_ptr<_GVMemoryCacheItem>> m_items;
    // Least recently used first; every insert and hit moves its entry to the end with a fresh stamp.
    ItemList m_itemsArray;
    std::atomic<uint64_t> m_totalCost { 0 };
    std::atomic<uint64_t> m_count { 0 };
    mutable std::mutex m_propertyLock; // the name and the delegate
    pf::String m_name;
    std::atomic<uint64_t> m_countLimit { 0 };
    std::atomic<uint64_t> m_totalCostLimit { 0 };
    std::atomic<bool> m_evictsItemsWithDiscardedContent { false };
    std::weak_ptr<GVMemoryCacheDelegate> m_delegate;
    double m_lastCheckTime; // monotonic seconds, under m_access
};
