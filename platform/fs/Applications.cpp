/*
 * Turns application and group identifiers into folders under one container root. The location
 * methods check the identifier and build a path; the lookups start from them and also test that
 * the folder exists, so a null answer can mean a refused identifier as well as a missing folder.
 * The root is worked out again on each call, and the override behind lock() is the only state kept
 * here.
 */
#include "platform/fs/Applications.h"

#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"

#include <cstdlib>
#include <mutex>

namespace pf {

namespace {

    std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }

    String& chosenRoot()
    {
        static String root;
        return root;
    }

    // An identifier is one path component: no separators, no "." or "..", so a lookup never leaves the root.
    bool isSafeIdentifier(const String& identifier)
    {
        if (identifier.isEmpty() || identifier == String(".") || identifier == String(".."))
            return false;
        for (char16_t c : identifier.characters()) {
            if (c == u'/' || c == u'\0')
                return false;
        }
        return true;
    }

    String existingFolder(const String& path)
    {
        return FileManager::defaultManager().isDirectory(path) ? path : String();
    }

} // namespace

String Applications::containerRoot()
{
    {
        // The guard ends with this block, so the environment and home lookups below run without
        // the mutex.
        std::lock_guard guard(lock());
        if (!chosenRoot().isEmpty())
            return chosenRoot();
    }
    // A variable that is set but empty counts as unset, and the home folder is used.
    if (const char* root = std::getenv("VOXLET_CONTAINER_ROOT"); root && *root)
        return String::fromUTF8Lossy(root);
    return StandardFolders::home().appendingPathComponent("Containers");
}

void Applications::setContainerRoot(const String& path)
{
    std::lock_guard guard(lock());
    chosenRoot() = path;
}

String Applications::dataContainerLocation(const String& bundleIdentifier)
{
    if (!isSafeIdentifier(bundleIdentifier))
        return String();
    // With the root "/r", the identifier "com.a" gives "/r/Applications/com.a".
    return containerRoot().appendingPathComponent("Applications").appendingPathComponent(bundleIdentifier);
}

String Applications::groupContainerLocation(const String& groupIdentifier)
{
    if (!isSafeIdentifier(groupIdentifier))
        return String();
    return containerRoot().appendingPathComponent("Shared/AppGroup").appendingPathComponent(groupIdentifier);
}

bool Applications::isInstalled(const String& bundleIdentifier)
{
    return !dataContainerPath(bundleIdentifier).isNull();
}

String Applications::dataContainerPath(const String& bundleIdentifier)
{
    String location = dataContainerLocation(bundleIdentifier);
    return location.isNull() ? String() : existingFolder(location);
}

String Applications::bundlePath(const String& bundleIdentifier)
{
    // This also screens the identifier, since a refused one is never installed; the path below is
    // built without a check of its own.
    if (!isInstalled(bundleIdentifier))
        return String();
    return existingFolder(containerRoot().appendingPathComponent("Bundles").appendingPathComponent(bundleIdentifier));
}

String Applications::groupContainerPath(const String& bundleIdentifier, const String& groupIdentifier)
{
    if (!isInstalled(bundleIdentifier))
        return String();
    String location = groupContainerLocation(groupIdentifier);
    return location.isNull() ? String() : existingFolder(location);
}

String Applications::ownGroupContainerPath(const String& groupIdentifier)
{
    // Neither the folder nor an installed app is checked for, but a refused identifier still gives
    // null.
    return groupContainerLocation(groupIdentifier);
}

} // namespace pf
