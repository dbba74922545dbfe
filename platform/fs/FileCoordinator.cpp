/*
 * Runs an accessor under a reader-writer lock chosen by the item's path, after logging the request
 * and checking for a scripted error. All coordinators share one script. Its mutex covers only the
 * bookkeeping and is released before the item lock is taken, so a slow accessor holds up only
 * conflicting calls on its own path.
 */
#include "platform/fs/FileCoordinator.h"

#include <shared_mutex>
#include <unordered_map>

namespace pf {

namespace {

    struct Script {
        std::mutex lock;
        std::map<String, ErrorRef> errors;
        std::vector<FileCoordinator::Request> requests;
        // One lock per item path; never removed, so a lock stays valid while it is held.
        std::map<String, std::unique_ptr<std::shared_mutex>> itemLocks;
    };

    Script& script()
    {
        static Script instance;
        return instance;
    }

} // namespace

bool FileCoordinator::coordinate(
    const URL& url, bool isWrite, uint64_t options, ErrorRef* error, const Accessor& accessor)
{
    auto& s = script();
    std::shared_mutex* itemLock;
    {
        std::lock_guard guard(s.lock);
        // Logged before the error check, so refused requests are recorded as well.
        s.requests.push_back({ url, isWrite, options });
        auto found = s.errors.find(url.path());
        if (found != s.errors.end()) {
            setError(error, found->second);
            return false;
        }
        auto& slot = s.itemLocks[url.path()];
        if (!slot)
            slot = std::make_unique<std::shared_mutex>();
        // The raw pointer outlives the guard because the map owns the lock through a unique_ptr
        // and never drops it.
        itemLock = slot.get();
    }
    if (isWrite) {
        // The lock is not recursive: an accessor must not coordinate the same path again.
        std::unique_lock hold(*itemLock);
        accessor(url);
    } else {
        std::shared_lock hold(*itemLock);
        accessor(url);
    }
    return true;
}

bool FileCoordinator::coordinateReadingItemAtURL(
    const URL& url, uint64_t options, ErrorRef* error, const Accessor& accessor)
{
    return coordinate(url, false, options, error, accessor);
}

bool FileCoordinator::coordinateWritingItemAtURL(
    const URL& url, uint64_t options, ErrorRef* error, const Accessor& accessor)
{
    return coordinate(url, true, options, error, accessor);
}

void FileCoordinator::setErrorForPath(const String& path, ErrorRef error)
{
    auto& s = script();
    std::lock_guard guard(s.lock);
    if (error)
        s.errors[path] = std::move(error);
    else
        s.errors.erase(path);
}

std::vector<FileCoordinator::Request> FileCoordinator::requests()
{
    auto& s = script();
    std::lock_guard guard(s.lock);
    return s.requests;
}

void FileCoordinator::reset()
{
    auto& s = script();
    std::lock_guard guard(s.lock);
    // The item locks are kept on purpose, as another thread may be waiting on one or holding it.
    s.errors.clear();
    s.requests.clear();
}

} // namespace pf
