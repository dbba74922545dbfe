/*
 * Maps keys to files in one folder and answers lookups and removals from the file system, with no
 * index in memory and no lock. A key is escaped into a file name, checked, and joined to the base
 * path; an unusable key yields a null path, which the operations treat as no item. The creators
 * build the object and then call initialize() to make the folder. With an empty base path nothing
 * is created, found or removed.
 */
#include "framework/Cache/GVBaseDiskCache.h"

#include "framework/Utilities/Application+GVCompatibility.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/FileManager.h"

#include <climits>
#include <unistd.h>

namespace {

pf::FileManager& files()
{
    return pf::FileManager::defaultManager();
}

// The longest file name the folder's file system takes, in bytes.
size_t nameLimit(const pf::String& folder)
{
    long limit = folder.isEmpty() ? -1 : ::pathconf(folder.utf8().c_str(), _PC_NAME_MAX);
    // pathconf answers -1 on an error, such as a folder that does not exist yet, and also when
    // there is no fixed limit; both fall back to NAME_MAX.
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

} // namespace

GVBaseDiskCache::GVBaseDiskCache(const pf::String& basePath)
    : m_basePath(basePath)
{
}

std::shared_ptr<GVBaseDiskCache> GVBaseDiskCache::create()
{
    return create(defaultBasePath("GVBaseDiskCache"));
}

std::shared_ptr<GVBaseDiskCache> GVBaseDiskCache::create(const pf::String& basePath)
{
    auto cache = std::shared_ptr<GVBaseDiskCache>(new GVBaseDiskCache(basePath));
    // Called after construction because initialize() is virtual: from the base constructor, a
    // subclass's override would not run.
    cache->initialize();
    return cache;
}

pf::String GVBaseDiskCache::defaultBasePath(const pf::String& className)
{
    pf::String caches = Application_GVCompatibility::applicationCacheDirectory();
    return caches.isNull() ? pf::String() : caches.appendingPathComponent(className);
}

void GVBaseDiskCache::initialize()
{
    if (m_basePath.isEmpty() || files().fileExists(m_basePath))
        return;
    files().createDirectory(m_basePath, true);
}

pf::String GVBaseDiskCache::fileNameForKey(const pf::String& key) const
{
    if (key.isEmpty())
        return pf::String();
    pf::String name = String_GVAdditions::stringWithPercentEscape(key);
    // The length is checked after escaping and in bytes. An escaped byte takes three characters,
    // so a key of 100 such bytes needs 300 and is refused where the limit is 255.
    if (name.isEmpty() || name == pf::String(".") || name == pf::String("..")
        || name.utf8().size() > nameLimit(m_basePath))
        return pf::String();
    return name;
}

pf::String GVBaseDiskCache::pathForKey(const pf::String& key)
{
    pf::String name = fileNameForKey(key);
    if (name.isNull() || m_basePath.isEmpty())
        return pf::String();
    return m_basePath.appendingPathComponent(name);
}

bool GVBaseDiskCache::hasItemForKey(const pf::String& key)
{
    pf::String path = pathForKey(key);
    return !path.isEmpty() && files().fileExists(path);
}

void GVBaseDiskCache::removeItemForKey(const pf::String& key)
{
    pf::String path = pathForKey(key);
    if (!path.isEmpty())
        files().removeItem(path);
}

void GVBaseDiskCache::removeItemsWithPrefx(const pf::String& prefix)
{
    if (prefix.isEmpty())
        pf::throwInvalidParameter("[prefix length] > 0");
    // Names hold escaped keys; escaping works byte by byte, so the escaped prefix starts every escaped key that
    // the prefix starts.
    pf::String escaped = String_GVAdditions::stringWithPercentEscape(prefix);
    auto names = _allFiles();
    if (!names)
        return;
    for (const auto& name : *names) {
        // Listed names are already escaped, so they are joined to the folder directly;
        // pathForKey() would escape them a second time and point at another file.
        if (name.hasPrefix(escaped))
            files().removeItem(m_basePath.appendingPathComponent(name));
    }
}

void GVBaseDiskCache::clearCache()
{
    // The whole folder goes, including files that were not stored under a key. initialize() must
    // follow, or later writes would have no folder.
    if (!m_basePath.isEmpty())
        files().removeItem(m_basePath);
    initialize();
}

bool GVBaseDiskCache::isEmpty()
{
    auto names = _allFiles();
    return !names || names->empty();
}

std::optional<std::vector<pf::String>> GVBaseDiskCache::_allFiles() const
{
    // Null means the folder could not be listed, unlike an empty vector, which means it was read
    // and holds nothing.
    if (m_basePath.isEmpty())
        return std::nullopt;
    return files().contentsOfDirectory(m_basePath);
}
