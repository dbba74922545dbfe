/*
 * Keeps open caches and their request counts in two maps keyed by the path string as given, beside
 * a set of paths the clean-up skips. cacheForPath raises a count and purgeFromCache lowers it; at
 * zero the cache leaves its map. The clean-up measures a folder's files and deletes the oldest
 * first, consulting the cache map so that a file in use stays. The maps and the set are touched
 * only inside perform, while the shared manager itself sits behind a separate mutex.
 */
#include "framework/Cache/GVPersistentCacheManager.h"

#include "platform/dispatch/Testing.h"
#include "platform/fs/FileManager.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Never destroyed: a network completion that finishes after main returns may still drop the last image cache,
// which gives its request back here.
struct SharedSlot {
    std::mutex lock;
    std::shared_ptr<GVPersistentCacheManager> manager;
};

SharedSlot& sharedSlot()
{
    static SharedSlot* slot = new SharedSlot;
    return *slot;
}

} // namespace

std::shared_ptr<GVPersistentCacheManager> GVPersistentCacheManager::sharedInstance()
{
    auto& slot = sharedSlot();
    std::lock_guard lock(slot.lock);
    if (!slot.manager) {
        slot.manager = std::make_shared<GVPersistentCacheManager>();
        pf::testing::registerSharedInstanceReset("GVPersistentCacheManager", [] {
            // Declared before the lock and so destroyed after it: if this is the last reference,
            // the manager and its caches are torn down with the slot already unlocked.
            std::shared_ptr<GVPersistentCacheManager> dropped;
            auto& slot = sharedSlot();
            std::lock_guard lock(slot.lock);
            dropped = std::move(slot.manager);
        });
    }
    return slot.manager;
}

std::shared_ptr<GVPersistentCache> GVPersistentCacheManager::cacheForPath(const pf::String& path, uint64_t maxSize)
{
    return perform([&] {
        auto found = m_caches.find(path);
        if (found == m_caches.end()) {
            // A failed open stores nothing, so the next request for the path tries again.
            if (auto cache = GVPersistentCache::initWithPath(path, maxSize))
                found = m_caches.emplace(path, std::move(cache)).first;
        }
        // Counting a failed open too keeps requests and purges paired. If one request fails and a
        // second opens the cache, the count is 2, and the first purge leaves the cache open for
        // the second user.
        ++m_pathRequestCount[path];
        return found == m_caches.end() ? nullptr : found->second;
    });
}

void GVPersistentCacheManager::purgeFromCache(const pf::String& path)
{
    std::shared_ptr<GVPersistentCache> closing;
    perform([&] {
        auto count = m_pathRequestCount.find(path);
        // Entries are erased on reaching zero, so a stored count is at least 1 and the decrement
        // below cannot wrap. A purge without a request does nothing.
        if (count == m_pathRequestCount.end())
            return;
        if (--count->second == 0) {
            m_pathRequestCount.erase(count);
            auto cache = m_caches.find(path);
            // A count can exist without a cache, when every open for the path failed.
            if (cache != m_caches.end()) {
                closing = std::move(cache->second);
                m_caches.erase(cache);
            }
        }
    });
    // A user still holding the cache keeps it alive; otherwise it closes here, outside the manager's access.
}

void GVPersistentCacheManager::addCleanupExclusionPath(const pf::String& path)
{
    // Compared as a string with the folder joined to the entry name, so the path must be spelled
    // the same way to match.
    perform([&] { m_excludedCachesForCleanup.insert(path); });
}

void GVPersistentCacheManager::cleanUpCacheFilesInPath(const pf::String& directory, const pf::String& extension)
{
    perform([&] {
        auto& files = pf::FileManager::defaultManager();
        struct Record {
            pf::String path;
            uint64_t size;
            pf::Date modificationDate;
        };
        std::vector<Record> records;
        uint64_t total = 0;
        for (const pf::String& entry : files.subpathsOfDirectory(directory).value_or(std::vector<pf::String> {})) {
            if (entry.pathExtension() != extension)
                continue;
            pf::String fullPath = directory.appendingPathComponent(entry);
            auto attributes = files.attributesOfItem(fullPath);
            // Excluded files are left out of the total, whereas open caches count towards it and
            // are only skipped at removal. With 150 MiB open and 80 MiB closed, the total of 230
            // exceeds 200 and the closed file goes.
            if (!attributes || m_excludedCachesForCleanup.count(fullPath))
                continue;
            // The database's write-ahead log and its index count with it, and go with it.
            uint64_t size = attributes->size;
            for (const pf::String& suffix : GVPersistentCache::companionFileSuffixes()) {
                if (auto companion = files.attributesOfItem(fullPath + suffix))
                    size += companion->size;
            }
            records.push_back({ fullPath, size, attributes->modificationDate });
            total += size;
        }
        if (total <= cleanupLimit)
            return;
        std::stable_sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return a.modificationDate < b.modificationDate; });
        for (const Record& record : records) {
            if (total < cleanupLimit)
                break;
            if (m_caches.count(record.path))
                continue;
            // A file that cannot be removed leaves the total unchanged, so the next oldest is
            // tried. Its companions are kept as well, since a database that stays may still need
            // its log.
            if (!files.removeItem(record.path))
                continue;
            for (const pf::String& suffix : GVPersistentCache::companionFileSuffixes())
                files.removeItem(record.path + suffix);
            total = record.size > total ? 0 : total - record.size;
        }
    });
}

void GVPersistentCacheManager::cleanCachesInPath(const pf::String& cacheFilePath)
{
    // Stays outside perform, because the called clean-up enters it itself.
    cleanUpCacheFilesInPath(cacheFilePath.deletingLastPathComponent(), cacheFilePath.pathExtension());
}

bool GVPersistentCacheManager::hasOpenCacheForPath(const pf::String& path)
{
    return perform([&] { return m_caches.count(path) != 0; });
}

uint64_t GVPersistentCacheManager::requestCountForPath(const pf::String& path)
{
    return perform([&] {
        // Uses find because operator[] would insert a zero count, which a later purge would
        // decrement past zero.
        auto found = m_pathRequestCount.find(path);
        return found == m_pathRequestCount.end() ? uint64_t { 0 } : found->second;
    });
}
