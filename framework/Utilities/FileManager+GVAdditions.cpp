#include "framework/Utilities/FileManager+GVAdditions.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/foundation/Format.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"

namespace FileManager_GVAdditions {

bool isDirectoryPath(const pf::String& path)
{
    bool isDirectory = false;
    return pf::FileManager::defaultManager().fileExists(path, isDirectory) && isDirectory;
}

bool rel0403AwareIsUbiquitousItemAtURL(const pf::URL& url)
{
    if (!isRel0500OrLater())
        return false;
    return pf::CloudContainer::shared().valuesForItem(url.path()).isUbiquitous;
}

pf::String nonCollidingNameForFileName(const pf::String& fileName, const pf::String& destPath)
{
    auto& files = pf::FileManager::defaultManager();
    if (!files.fileExists(destPath.appendingPathComponent(fileName)))
        return fileName;
    pf::String base = fileName.deletingPathExtension();
    pf::String extension = fileName.pathExtension();
    for (int n = 1;; ++n) {
        pf::String candidate = pf::format("%@ %d.%@", base, n, extension);
        if (!files.fileExists(destPath.appendingPathComponent(candidate)))
            return candidate;
    }
}

} // namespace FileManager_GVAdditions
