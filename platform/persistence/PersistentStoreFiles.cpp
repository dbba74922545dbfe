/*
 * Moves and deletes a SQLite store together with its companion files through POSIX calls, and
 * turns errno into the error handed back. Both operations take the main file first, go on with the
 * other companions when one fails, and report only the first error.
 */
#include "platform/persistence/PersistentStoreFiles.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace pf {

static ErrorRef fileError(int code, const String& path, const String& destination = String())
{
    Dictionary info { { LocalizedDescriptionKey, String::fromUTF8Lossy(std::strerror(code)) }, { "Path", path } };
    if (!destination.isNull())
        info.set("DestinationPath", destination);
    return Error::make("FileErrorDomain", code, std::move(info));
}

// lstat does not follow links, so a symbolic link with a missing target still counts as existing
// and moveStore will not rename over it.
static bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool PersistentStoreFiles::moveStore(const URL& from, const URL& to, ErrorRef* error)
{
    std::string source = from.path().utf8();
    std::string destination = to.path().utf8();
    // Never replace what sits at the destination: it may be an earlier backup that nothing else keeps.
    if (!source.empty() && exists(destination)) {
        setError(error, fileError(EEXIST, from.path(), to.path()));
        return false;
    }
    if (source.empty() || destination.empty() || ::rename(source.c_str(), destination.c_str()) != 0) {
        // With an empty path rename was not called and errno would be left from some earlier call,
        // so ENOENT is given instead.
        setError(error, fileError(source.empty() || destination.empty() ? ENOENT : errno, from.path(), to.path()));
        return false;
    }
    bool moved = true;
    for (const char* suffix : companionSuffixes) {
        std::string companion = source + suffix;
        std::string target = destination + suffix;
        if (exists(companion)) {
            // The rename comes before the test of moved, so it is tried even after an earlier
            // failure. It replaces a log already at the target.
            if (::rename(companion.c_str(), target.c_str()) != 0 && moved) {
                setError(error, fileError(errno, String::fromUTF8Lossy(companion), String::fromUTF8Lossy(target)));
                moved = false;
            }
        } else if (exists(target)) {
            // A log left at the destination does not belong to the file that now sits there.
            ::unlink(target.c_str());
        }
    }
    return moved;
}

bool PersistentStoreFiles::destroyStore(const URL& url, ErrorRef* error)
{
    std::string path = url.path().utf8();
    if (path.empty()) {
        setError(error, fileError(ENOENT, url.path()));
        return false;
    }
    bool removed = true;
    auto removeOne = [&](const std::string& file) {
        // The unlink comes first in the condition for the same reason: once removed is false the
        // later files are still deleted, but the first error is kept.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT && removed) {
            setError(error, fileError(errno, String::fromUTF8Lossy(file)));
            removed = false;
        }
    };
    removeOne(path);
    for (const char* suffix : companionSuffixes)
        removeOne(path + suffix);
    return removed;
}

} // namespace pf
