/*
 * Holds one process-wide bundle pointer behind a mutex; setting it also registers a reset with the
 * test support, and that reset empties the pointer again under the same lock.
 */
#include "platform/ui/ToolkitBundle.h"

#include "platform/dispatch/Testing.h"

#include <mutex>

namespace pf {

namespace {
    std::mutex bundleMutex;
    std::shared_ptr<Bundle> bundle;
}

std::shared_ptr<Bundle> toolkitBundle()
{
    std::lock_guard lock(bundleMutex);
    return bundle;
}

void setToolkitBundle(std::shared_ptr<Bundle> toolkit)
{
    std::lock_guard lock(bundleMutex);
    bundle = std::move(toolkit);
    testing::registerSharedInstanceReset("ToolkitBundle", [] {
        std::lock_guard lock(bundleMutex);
        bundle.reset();
    });
}

} // namespace pf
