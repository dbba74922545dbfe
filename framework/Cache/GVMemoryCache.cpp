/*
 * Keeps keyed objects in a map and in a list ordered by use; an entry is in both or in neither,
 * and two counters must match them. An add replaces the key's old entry, appends the new one and
 * then checks the limits; a hit moves its entry to the list's end, and eviction walks from the
 * front. Methods ending in Locked expect to run inside perform() and must not enter it again. The
 * name and the delegate have their own mutex, so eviction can read the delegate while it holds the
 * serial access.
 */
#include "framework/Cache/GVMemoryCache.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/log/Log.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const pf::Log& cacheLog()
{
    static const pf::Log log("com.vornel.podcasts.gvframeworks", "Cache");
    return log;
}

// Seconds that must have passed since an add last started an eviction before another add may start
// one.
constexpr double limitCheckInterval = 0.1;

} // namespace

uint64_t GVMemoryCache::hostTime()
{
    // The negated test below also turns NaN into 0, which like a negative number must not reach
    // the unsigned cast. 1.5 seconds give 1500000000.
    double seconds = pf::Clock::monotonic();
    if (!(seconds > 0))
        return 0;
    return static_cast<uint64_t>(std::llround(seconds * 1e9));
}

std::shared_ptr<_GVMemoryCacheItem> _GVMemoryCacheItem::cacheItemWithItem(
    GVCachedObject object, const pf::String& key, uint64_t cost)
{
    auto item = std::make_shared<_GVMemoryCacheItem>();
    item->m_conformsToProtocol = object.discardable() != nullptr;
    item->m_item = std::move(object);
    item->m_key = key;
    item->m_cost = cost;
    item->m_timeStamp = GVMemoryCache::hostTime();
    if (cost == 0)
        cacheLog().log("Adding Cost Zero Cache Item: %@", key);
    return item;
}

pf::String _GVMemoryCacheItem::description() const
{
    return pf::format("<%@: %p>; Item: %p; Cost: %d; Key: %@; Conforms: %d", pf::String("_GVMemoryCacheItem"),
        static_cast<const void*>(this), m_item.address(), static_cast<int>(m_cost), m_key,
        static_cast<int>(m_conformsToProtocol));
}

GVMemoryCache::GVMemoryCache()
    : m_lastCheckTime(pf::Clock::monotonic())
{
}

GVMemoryCache::~GVMemoryCache() = default;

void GVMemoryCache::setCachedObject(GVCachedObject object, const pf::String& key, uint64_t cost)
{
    PF_ASSERT_PARAM(!key.isNull());
    // Built outside the serial access and before the empty-key test, so a cost of 0 is logged even
    // for an empty key that is then ignored.
    auto item = _GVMemoryCacheItem::cacheItemWithItem(std::move(object), key, cost);
    if (key.isEmpty())
        return;
    // The entry being replaced (if any) is let go after the access ends.
    std::shared_ptr<_GVMemoryCacheItem> replaced;
    perform([&] {
        auto found = m_items.find(key);
        if (found != m_items.end())
            replaced = found->second;
        // Must come before the add: emplace() keeps an entry that is already in the map, so the
        // new item would be in the list and the counters but not be found by its key.
        removeObjectForKeyLocked(key);
        addItemLocked(std::move(item));
        checkLimitsLocked();
    });
}

void GVMemoryCache::addItemLocked(std::shared_ptr<_GVMemoryCacheItem> item)
{
    item->m_timeStamp = hostTime();
    m_itemsArray.push_back(item);
    item->m_position = std::prev(m_itemsArray.end());
    m_count.fetch_add(1, std::memory_order_relaxed);
    m_totalCost.fetch_add(item->m_cost, std::memory_order_relaxed);
    // Copied out first, because the item that owns the key is itself moved in the same call.
    pf::String key = item->m_key;
    m_items.emplace(std::move(key), std::move(item));
}

GVCachedObject GVMemoryCache::cachedObjectForKey(const pf::String& key)
{
    PF_ASSERT_PARAM(key.length() > 0);
    return perform([&] {
        auto found = m_items.find(key);
        if (found == m_items.end())
            return GVCachedObject();
        // The splice below relinks the list node without invalidating iterators, so m_position
        // stays right and needs no update.
        _GVMemoryCacheItem& item = *found->second;
        // Each entry knows its own place in the order, so equal time stamps (the rule under a virtual clock) can
        // never make a hit move or drop another entry.
        m_itemsArray.splice(m_itemsArray.end(), m_itemsArray, item.m_position);
        item.m_timeStamp = hostTime();
        return item.m_item;
    });
}

void GVMemoryCache::removeObjectForKeyLocked(const pf::String& key)
{
    auto found = m_items.find(key);
    if (found == m_items.end())
        return;
    // Held because the map's erase ends found, while the entry's cost and list position are still
    // needed.
    std::shared_ptr<_GVMemoryCacheItem> item = found->second;
    m_count.fetch_sub(1, std::memory_order_relaxed);
    m_totalCost.fetch_sub(item->m_cost, std::memory_order_relaxed);
    m_items.erase(found);
    m_itemsArray.erase(item->m_position);
}

void GVMemoryCache::removeObjectForKey(const pf::String& key)
{
    if (key.isNull())
        return;
    perform([&] { removeObjectForKeyLocked(key); });
}

void GVMemoryCache::removeObjectsForKeyWithPrefix(const pf::String& prefix)
{
    PF_ASSERT_PARAM(prefix.length() > 0);
    perform([&] {
        // The keys are collected first, since erasing inside the loop would invalidate the
        // iterator it stands on.
        std::vector<pf::String> keys;
        for (const auto& [key, item] : m_items) {
            if (key.hasPrefix(prefix))
                keys.push_back(key);
        }
        for (const pf::String& key : keys)
            removeObjectForKeyLocked(key);
    });
}

void GVMemoryCache::removeAllObjects()
{
    // Takes over the list so that the last references go when this method returns, after the
    // access has ended, and no object's destructor runs under it.
    ItemList dropped;
    perform([&] {
        m_items.clear();
        dropped.swap(m_itemsArray);
        m_count.store(0, std::memory_order_relaxed);
        m_totalCost.store(0, std::memory_order_relaxed);
    });
}

void GVMemoryCache::checkLimitsLocked()
{
    double now = pf::Clock::monotonic();
    if (!(now - m_lastCheckTime > limitCheckInterval))
        return;
    uint64_t countLimit = m_countLimit.load();
    uint64_t costLimit = m_totalCostLimit.load();
    bool overCount = countLimit != 0 && countLimit < m_count.load(std::memory_order_relaxed);
    bool overCost = costLimit != 0 && costLimit < m_totalCost.load(std::memory_order_relaxed);
    if (!overCount && !overCost)
        return;
    // Set only when a limit is exceeded, so adds within the limits do not push the gate forward.
    // After an eviction at 10.00 an add at 10.05 skips the test, and one at 10.15 makes it.
    m_lastCheckTime = now;
    evictLocked();
}

void GVMemoryCache::checkLimitsAndEvictObjects()
{
    perform([&] { evictLocked(); });
}

// Decides on one entry and, when it answers true, has already told the delegate and lowered both
// counters. The caller must then erase the entry from the map and the list, or the counters no
// longer match.
bool GVMemoryCache::shouldRemoveLocked(const _GVMemoryCacheItem& item)
{
    if (pf::DiscardableContent* discardable = item.m_item.discardable()) {
        discardable->discardContentIfPossible();
        if (!discardable->isContentDiscarded())
            return false;
    }
    if (auto delegate = this->delegate())
        delegate->cacheWillEvictObject(*this, item.m_item);
    m_totalCost.fetch_sub(item.m_cost, std::memory_order_relaxed);
    m_count.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

void GVMemoryCache::evictLocked()
{
    auto pass = [this](uint64_t limit, const std::atomic<uint64_t>& measure) {
        if (limit == 0 || !(measure.load(std::memory_order_relaxed) > limit))
            return;
        // Bounds the walk to the entries present at its start. Entries that refuse to discard are
        // stepped over, so the measure can still be above the limit at the end.
        uint64_t visits = m_count.load(std::memory_order_relaxed);
        uint64_t visited = 0;
        auto position = m_itemsArray.begin();
        while (position != m_itemsArray.end() && visited < visits && measure.load(std::memory_order_relaxed) > limit) {
            ++visited;
            std::shared_ptr<_GVMemoryCacheItem> item = *position;
            if (shouldRemoveLocked(*item)) {
                m_items.erase(item->m_key);
                position = m_itemsArray.erase(position);
            } else {
                ++position;
            }
        }
    };
    // Cost goes first, and the count pass starts from what is left. With costs 40, 30 and 50 from
    // the front and a cost limit of 60, the total goes 120, 80, 50: two entries leave and one
    // remains for the count limit.
    pass(m_totalCostLimit.load(), m_totalCost);
    pass(m_countLimit.load(), m_count);
}

int64_t GVMemoryCache::costForObjectWithKey(const pf::String& key)
{
    if (key.isNull())
        return std::numeric_limits<int64_t>::max();
    return perform([&] {
        auto found = m_items.find(key);
        if (found == m_items.end())
            return std::numeric_limits<int64_t>::max();
        // Clamped, so that a cost beyond the signed range does not come out negative; such a cost
        // reads the same as the not-found marker.
        return static_cast<int64_t>(std::min<uint64_t>(found->second->m_cost, std::numeric_limits<int64_t>::max()));
    });
}

uint64_t GVMemoryCache::numberOfCachedItems()
{
    return perform([&] { return static_cast<uint64_t>(m_itemsArray.size()); });
}

std::vector<pf::String> GVMemoryCache::allKeys()
{
    return perform([&] {
        std::vector<pf::String> keys;
        keys.reserve(m_items.size());
        for (const auto& [key, item] : m_items)
            keys.push_back(key);
        return keys;
    });
}

pf::String GVMemoryCache::name() const
{
    std::lock_guard lock(m_propertyLock);
    return m_name;
}

void GVMemoryCache::setName(const pf::String& name)
{
    std::lock_guard lock(m_propertyLock);
    m_name = name;
}

std::shared_ptr<GVMemoryCacheDelegate> GVMemoryCache::delegate() const
{
    std::lock_guard lock(m_propertyLock);
    return m_delegate.lock();
}

void GVMemoryCache::setDelegate(const std::shared_ptr<GVMemoryCacheDelegate>& delegate)
{
    std::lock_guard lock(m_propertyLock);
    m_delegate = delegate;
}

pf::String GVMemoryCache::description() const
{
    std::vector<pf::String> items;
    size_t mapCount = 0;
    size_t arrayCount = 0;
    // The entries and both sizes come from one access. The counters are read after it, so they can
    // differ from those sizes while other threads add or remove.
    m_access.perform([&] {
        for (const auto& item : m_itemsArray)
            items.push_back(item->description());
        mapCount = m_items.size();
        arrayCount = m_itemsArray.size();
    });
    return pf::format("<%@: %p>; Item Dictionary Count: %d; Item Array Count: %d; Internal Count: %d; Count Limit: %d; "
                      "Current Cost: %d; Cost Limit: %d; Items: %@",
        className(), static_cast<const void*>(this), static_cast<int>(mapCount), static_cast<int>(arrayCount),
        static_cast<int>(m_count.load()), static_cast<int>(m_countLimit.load()), static_cast<int>(m_totalCost.load()),
        static_cast<int>(m_totalCostLimit.load()), pf::String::join(items, "\n"));
}
