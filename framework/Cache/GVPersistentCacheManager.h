#pragma once

#include "framework/Cache/GVPersistentCache.h"
#include "platform/dispatch/SerialAccess.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

// The process-wide registry of open persistent caches: one cache per file path, shared by every user of that file,
// closed when the last request for it is given back. Each cacheForPath must be matched by one purgeFromCache once
// the cache has been used.
//
// Every operation runs under the manager's serial access, the caller blocking meanwhile: opening a cache (which may
// check, delete and re-create its file) and trimming a folder hold up other callers. Not re-entrant.
class GVPersistentCacheManager : public pf::Object {
public:
    // Folders of cache files are trimmed to this many bytes.
    static constexpr uint64_t cleanupLimit = 200ull * 1024 * 1024;

    static std::shared_ptr<GVPersistentCacheManager> sharedInstance();
    pf::String className() const override { return "GVPersistentCacheManager"; }

    // The cache for the path, opened with maxSize when none is open (an open cache keeps its own maximum). Counts a
    // request also when no cache could be made, in which case it answers null.
    std::shared_ptr<GVPersistentCache> cacheForPath(const pf::String& path, uint64_t maxSize);
    // Gives back one request; the last one closes the path's cache.
    void purgeFromCache(const pf::String& path);
    // The clean-up never removes this file.
    void addCleanupExclusionPath(const pf::String& path);
    // Removes the oldest files with the extension (exactly) under the folder, at any depth, while their total is
    // above cleanupLimit; open and excluded files stay, even when the folder then remains above it. A file's
    // companions ("-wal", "-shm", "-journal") count with it and are removed with it.
    void cleanUpCacheFilesInPath(const pf::String& directory, const pf::String& extension);
    // The clean-up of the cache file's own folder and extension.
    void cleanCachesInPath(const pf::String& cacheFilePath);

    // Open caches and outstanding requests, for tests and diagnostics.
    bool hasOpenCacheForPath(const pf::String& path);
    uint64_t requestCountForPath(const pf::String& path);

private:
    template <typename Work> auto perform(Work&& work) { return m_access.perform(std::forward<Work>(work)); }

    pf::dispatch::SerialAccess m_access { "GVPersistentCacheManager" };
    std::map<pf::String, std::shared_ptr<GVPersistentCache>> m_caches;
    std::map<pf::String, uint64_t> m_pathRequestCount;
    std::set<pf::String> m_excludedCachesForCleanup;
};
