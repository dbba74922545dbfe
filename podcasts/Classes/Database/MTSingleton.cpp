/*
 * Keeps one instance per class name in a process-wide map, building each on first request under
 * the registry's lock. Construction, init() and registration happen under a single hold, so
 * concurrent first requests get the same object.
 */
#include "podcasts/Classes/Database/MTSingleton.h"

#include "platform/dispatch/Testing.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
    // Recursive because make() or init() may ask for another shared instance on the same thread
    // while this lock is held.
    std::recursive_mutex lock;
    std::unordered_map<pf::String, std::shared_ptr<MTSingleton>> instances;
};

Registry& registry()
{
    static std::once_flag once;
    static Registry* shared;
    std::call_once(once, [] {
        shared = new Registry;
        pf::testing::registerSharedInstanceReset("MTSingleton", [] {
            // Destroy the instances outside the lock: their destructors may ask for other shared instances.
            std::unordered_map<pf::String, std::shared_ptr<MTSingleton>> dropped;
            {
                std::lock_guard guard(shared->lock);
                dropped.swap(shared->instances);
            }
        });
    });
    return *shared;
}

} // namespace

std::shared_ptr<MTSingleton> MTSingleton::sharedInstance(
    const pf::String& className, const std::function<std::shared_ptr<MTSingleton>()>& make)
{
    auto& shared = registry();
    std::lock_guard guard(shared.lock);
    auto found = shared.instances.find(className);
    if (found != shared.instances.end())
        return found->second;
    auto instance = make();
    instance->init();
    // Registered only after init() returns, so init() must not request its own class: the lookup
    // would miss and build another one.
    shared.instances.emplace(className, instance);
    return instance;
}

std::shared_ptr<MTSingleton> MTSingleton::copy()
{
    auto& shared = registry();
    std::lock_guard guard(shared.lock);
    auto found = shared.instances.find(className());
    if (found != shared.instances.end())
        return found->second;
    // Only after a test reset can an instance outlive its registration.
    return std::static_pointer_cast<MTSingleton>(shared_from_this());
}
