/*
 * Copies cloud files into a local folder and answers with file URLs. cacheUbiquitousURL checks the
 * identifier, passes files outside the cloud straight through, asks for a download if needed, and
 * makes a copy only when none exists under the target name. emptyCache walks the same folder and
 * spares what the protected set covers. That set lives in memory only, so protection lasts no
 * longer than the object. The folder prefix is set by the init functions, which must therefore
 * come first.
 */
#include "framework/Cache/GVUbiquitousFileCache.h"

#include "framework/Utilities/FileManager+GVAdditions.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/URL+GVCoordinated.h"
#include "framework/Utilities/URL+GVUbiquity.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Value.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"

#include <cerrno>

#define CACHE_LOG(...) GVLogger::sharedLogger()->logFile("GVUbiquitousFileCache.cpp", __LINE__, __VA_ARGS__)

namespace {

// A UUID names a file inside the cache folder; anything that could name a path elsewhere is refused.
bool isPlainFileName(const pf::String& uuid)
{
    if (uuid.isEmpty() || uuid == "." || uuid == "..")
        return false;
    for (uint64_t i = 0; i < uuid.length(); ++i) {
        char16_t c = uuid.characterAt(i);
        if (c == u'/' || c == 0)
            return false;
    }
    // Refuses two dots in a row anywhere, so "a..b" fails as well.
    return !uuid.contains("..");
}

pf::ErrorRef invalidUUIDError()
{
    return pf::Error::make(pf::FileManager::errorDomain(), EINVAL,
        { { pf::LocalizedDescriptionKey, pf::String("The cache identifier is not a plain file name.") } });
}

} // namespace

std::shared_ptr<GVUbiquitousFileCache> GVUbiquitousFileCache::init()
{
    auto cache = std::make_shared<GVUbiquitousFileCache>();
    cache->m_cachePrefix = pf::StandardFolders::caches() + "/UbiquityCache";
    if (!cache->makeCacheDirectory())
        return nullptr;
    return cache;
}

std::shared_ptr<GVUbiquitousFileCache> GVUbiquitousFileCache::initWithCacheName(const pf::String& name)
{
    // Creates the parent folder first; an empty name simply yields that unnamed cache.
    auto cache = init();
    if (!cache || name.isEmpty())
        return cache;
    cache->m_cachePrefix = cache->m_cachePrefix + "/" + name;
    if (!cache->makeCacheDirectory())
        return nullptr;
    return cache;
}

bool GVUbiquitousFileCache::makeCacheDirectory()
{
    pf::ErrorRef error;
    if (pf::FileManager::defaultManager().createDirectory(m_cachePrefix, true, &error))
        return true;
    CACHE_LOG(
        "Failed to create cache folder: %@ -- %@", m_cachePrefix, error ? error->description() : pf::String("(null)"));
    return false;
}

pf::URL GVUbiquitousFileCache::cacheUbiquitousURL(const pf::URL& url, const pf::String& uuid, pf::ErrorRef* error)
{
    // Leaves the error untouched, so a caller has to look at the returned URL to notice this case.
    if (uuid.isEmpty())
        return pf::URL();
    if (!isPlainFileName(uuid)) {
        pf::setError(error, invalidUUIDError());
        return pf::URL();
    }
    // The result can thus be the caller's own file rather than a disposable copy.
    if (!FileManager_GVAdditions::rel0403AwareIsUbiquitousItemAtURL(url))
        return url;
    // Comes before the lookup of an existing copy, so even a cache hit can start a download.
    if (!URL_GVUbiquity::isDownloaded(url) && !URL_GVUbiquity::isDownloading(url))
        pf::CloudContainer::shared().startDownloadingUbiquitousItem(url.path());

    auto& files = pf::FileManager::defaultManager();
    pf::String extension = url.pathExtension();
    // Identifier "A1" for "photo.jpg" gives "A1.jpg"; emptyCache strips the extension again to
    // compare "A1" with the protected set.
    pf::String name = extension.isEmpty() ? uuid : uuid + "." + extension;
    pf::String target = m_cachePrefix + "/" + name;
    // A hit is decided by name alone. Contents are not compared, so a cloud file that has changed
    // since keeps giving the earlier copy until that is removed.
    if (files.fileExists(target))
        return pf::URL::fileURL(target);

    // The copy is made under a name emptyCache does not keep, and renamed into place once whole.
    pf::String partial = m_cachePrefix + "/." + name + "." + pf::UUID::create().string() + ".partial";
    // Set only inside the block below, so a coordinated read that never runs it counts as a
    // failure. The block captures locals by reference and must have finished when the call
    // returns.
    bool copied = false;
    pf::ErrorRef copyError;
    pf::ErrorRef coordinationError;
    URL_GVCoordinated::coordinateReadingItemAtURL(
        url, pf::FileCoordinatorReadingWithoutChanges, &coordinationError, [&](const pf::URL& readURL) {
            // A failed move still succeeds if the target exists by then, as another copy of the
            // same file got there first.
            bool whole = files.copyItem(readURL.path(), partial, &copyError)
                && (files.moveItem(partial, target, &copyError) || files.fileExists(target));
            // What is left under the temporary name is an incomplete copy or the loser of a race.
            if (files.fileExists(partial))
                files.removeItem(partial);
            copied = whole;
        });
    if (copied)
        return pf::URL::fileURL(target);
    // The copy's own error is the more specific one; the coordination error serves when no copy
    // error was recorded.
    pf::setError(error, copyError ? copyError : coordinationError);
    return pf::URL();
}

void GVUbiquitousFileCache::emptyCache()
{
    auto& files = pf::FileManager::defaultManager();
    auto names = files.contentsOfDirectory(m_cachePrefix);
    if (!names)
        return;
    for (auto& name : *names) {
        if (isProtectedUUID(name.deletingPathExtension()))
            continue;
        pf::String path = m_cachePrefix + "/" + name;
        if (path.pathExtension() != "alt") {
            // "A1.jpg" becomes "A1.jpg.alt", whose stripped name "A1.jpg" no longer matches a
            // protected "A1". If the removal then fails, a later emptyCache can still remove the
            // file. When the rename itself fails, the original path is removed directly.
            pf::String moved = path + ".alt";
            if (files.moveItem(path, moved))
                path = moved;
        }
        files.removeItem(path);
    }
}

void GVUbiquitousFileCache::protectCacheForUUID(const pf::String& uuid)
{
    if (uuid.isEmpty())
        m_cacheProtectedUUID.clear();
    else
        m_cacheProtectedUUID.insert(uuid);
}

bool GVUbiquitousFileCache::isProtectedUUID(const pf::String& uuid) const
{
    return !uuid.isEmpty() && m_cacheProtectedUUID.count(uuid);
}

void GVUbiquitousFileCache::emptyCacheExceptForUUID(const pf::String& uuid)
{
    // Adds to the protected set, so identifiers protected earlier survive too. An empty identifier
    // clears the set, and then every entry is up for removal.
    protectCacheForUUID(uuid);
    emptyCache();
}
