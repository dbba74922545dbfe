#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"

#include <memory>
#include <set>

// Local copies of cloud files, one per UUID, in "UbiquityCache" of the caches folder (or a named subfolder of it).
// UUIDs marked protected keep their copies through emptyCache. No lock: one thread at a time uses a cache.
class GVUbiquitousFileCache : public pf::Object {
public:
    // Null when the folder cannot be made.
    static std::shared_ptr<GVUbiquitousFileCache> init();
    static std::shared_ptr<GVUbiquitousFileCache> initWithCacheName(const pf::String& name);

    pf::String className() const override { return "GVUbiquitousFileCache"; }

    bool makeCacheDirectory();
    const pf::String& cachePath() const { return m_cachePrefix; }

    // The local copy of a cloud file: the URL itself for a file outside the cloud, the existing copy when there is
    // one, else a new copy made through a coordinated read. A UUID that is not a plain file name (empty, ".", "..",
    // or holding "/" or NUL) is refused. A copy becomes visible under its name only once it is whole.
    pf::URL cacheUbiquitousURL(const pf::URL&, const pf::String& uuid, pf::ErrorRef* error = nullptr);
    // Removes every copy whose name without its extension is not a protected UUID; each is first renamed with the
    // extension "alt" added.
    void emptyCache();
    // An empty or null UUID clears the protected set.
    void protectCacheForUUID(const pf::String& uuid);
    bool isProtectedUUID(const pf::String& uuid) const;
    void emptyCacheExceptForUUID(const pf::String& uuid);

    // Use init(); public only for make_shared.
    GVUbiquitousFileCache() = default;

private:
    pf::String m_cachePrefix;
    std::set<pf::String> m_cacheProtectedUUID;
};
