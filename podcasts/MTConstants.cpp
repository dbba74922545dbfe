/*
 * Builds the folder URLs of the podcast app and creates the shared folders on first use. The
 * documents folder is looked up through the app's bundle identifier, the cache folder through the
 * calling process's own group container. A folder that cannot be created is logged and its URL is
 * still returned, so a non-null URL does not prove that the folder exists.
 */
#include "podcasts/MTConstants.h"

#include "framework/Utilities/GVLogger.h"
#include "platform/foundation/Error.h"
#include "platform/fs/Applications.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace {

// Linux lets ordinary processes set their own extended attributes only under the "user." prefix.
constexpr const char* excludedFromBackupAttribute = "user.ExcludedFromBackup";

pf::Value errorValue(const pf::ErrorRef& error)
{
    return error ? pf::Value(error->description()) : pf::Value();
}

} // namespace

pf::URL MTConstants::sharedContainerURL()
{
    auto path = pf::Applications::groupContainerPath(kMTApplicationBundleIdentifier, kMTSharedGroupContainerId);
    if (path.isNull())
        return {};
    return pf::URL::fileURL(path, true);
}

pf::URL MTConstants::sharedDocumentsDirectory()
{
    auto container = sharedContainerURL();
    // An unknown container is the one case that returns null; a failed creation further down does
    // not.
    if (container.isNull()) {
        GVLogger::sharedLogger()->logFile(
            "MTConstants", 78, "Error retrieving shared documents directory: %@", pf::Value());
        return {};
    }
    auto url = container.appendingPathComponent(kMTLibraryDocumentsPath, true);
    auto& fileManager = pf::FileManager::defaultManager();
    if (fileManager.fileExists(url.path()))
        return url;
    pf::ErrorRef error;
    if (!fileManager.createDirectory(url.path(), true, &error))
        GVLogger::sharedLogger()->logFile(
            "MTConstants", 78, "Error retrieving shared documents directory: %@", errorValue(error));
    return url;
}

pf::URL MTConstants::sharedCacheDirectory()
{
    auto url = pf::URL::fileURL(pf::Applications::ownGroupContainerPath(kMTSharedGroupContainerId), true)
                   .appendingPathComponent(kMTLibraryCachePath, true);
    auto& fileManager = pf::FileManager::defaultManager();
    pf::ErrorRef creationError;
    bool exists = fileManager.fileExists(url.path());
    if (!exists)
        exists = fileManager.createDirectory(url.path(), true, &creationError);
    // Only a folder that was found or has just been created is marked, since setting an attribute
    // on a missing path would fail.
    if (exists) {
        auto path = url.path().utf8();
        const char yes = '1';
        // Flags of 0 create the attribute or replace it, so marking the folder again on each call
        // does no harm. A failure is logged and does not change the result.
        if (setxattr(path.c_str(), excludedFromBackupAttribute, &yes, 1, 0)) {
            auto error = pf::Error::make("POSIXErrorDomain", errno,
                pf::Dictionary { { pf::LocalizedDescriptionKey, pf::Value(std::strerror(errno)) } });
            GVLogger::sharedLogger()->logFile(
                "MTConstants", 102, "Error excluding %@ from backup %@", url.description(), errorValue(error));
        }
    }
    if (creationError)
        GVLogger::sharedLogger()->logFile(
            "MTConstants", 108, "Error retrieving shared cache directory: %@", errorValue(creationError));
    return url;
}

pf::URL MTConstants::cachesDirectory()
{
    return pf::URL::fileURL(pf::StandardFolders::caches(), true);
}

pf::URL MTConstants::documentsDirectory()
{
    return pf::URL::fileURL(pf::StandardFolders::documents(), true);
}
