/*
 * Answers explicit-content questions from one cached device setting. Readers and reloadSettings()
 * share the cache under its lock: the first read fills it, and a reload replaces it and announces
 * a changed answer. The alert functions keep no state and work on the codes 0 to 5.
 */
#include "podcasts/Classes/Utility/MTRestrictionsUtil.h"

#include "platform/device/Restrictions.h"
#include "platform/device/StoreRestrictions.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RecursiveLock.h"
#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"

#include <mutex>
#include <optional>

const char* const MTExplicitContentAllowedDidChangeNotification = "MTExplicitContentAllowedDidChangeNotification";

namespace {

struct ExplicitContentCache {
    pf::RecursiveLock lock;
    // Empty until the first read or reload, and again after a test reset, which makes the next
    // read ask the device.
    std::optional<bool> allowed;
};

ExplicitContentCache& explicitContentCache()
{
    static ExplicitContentCache cache;
    static std::once_flag registration;
    std::call_once(registration, [] {
        pf::testing::registerSharedInstanceReset("MTRestrictionsUtil", [] {
            std::lock_guard lock(explicitContentCache().lock);
            explicitContentCache().allowed.reset();
        });
    });
    return cache;
}

} // namespace

bool MTRestrictionsUtil::_fetchIsExplicitContentAllowed()
{
    return pf::Restrictions::sharedConnection().effectiveRestrictedBoolValueForSetting(
               pf::Restrictions::ExplicitContentAllowedSetting)
        == pf::Restrictions::BoolValue::ExplicitYes;
}

bool MTRestrictionsUtil::isExplicitContentAllowed()
{
    ExplicitContentCache& cache = explicitContentCache();
    std::lock_guard lock(cache.lock);
    // The fetch runs under the lock, so threads racing for the first read ask the device once.
    if (!cache.allowed)
        cache.allowed = _fetchIsExplicitContentAllowed();
    return *cache.allowed;
}

void MTRestrictionsUtil::reloadSettings()
{
    ExplicitContentCache& cache = explicitContentCache();
    {
        std::lock_guard lock(cache.lock);
        bool allowed = _fetchIsExplicitContentAllowed();
        // An empty cache equals neither true nor false, so a reload before the first read counts
        // as a change and posts.
        if (cache.allowed == allowed)
            return;
        cache.allowed = allowed;
    }
    // Queued after the lock is released; observers run later on the main queue and find the new
    // value in the cache.
    pf::dispatch::Queue::main()->async(
        [] { pf::NotificationCenter::defaultCenter()->post(MTExplicitContentAllowedDidChangeNotification); });
}

int64_t MTRestrictionsUtil::explicitRestrictionAlertTypeForTypeString(const pf::String& type)
{
    static constexpr const char* words[]
        = { "onLaunch", "onContainerLoad", "onPlay", "onPurchase", "onAddToLibrary", "onOpen" };
    if (type.isNull())
        return -1;
    for (int64_t code = 0; code < static_cast<int64_t>(std::size(words)); code++) {
        if (type == pf::String(words[code]))
            return code;
    }
    return -1;
}

bool MTRestrictionsUtil::_supportsExplicitRestrictionAlertOfType(int64_t type)
{
    // The unsigned cast turns -1, the code of an unknown word, into a huge number, so one test
    // covers both ends.
    if (static_cast<uint64_t>(type) > 5)
        return false;
    // 0x2F is 101111 in binary: bit 4 is clear, so "onAddToLibrary" gives false and the other five
    // codes give true.
    return (0x2F >> type) & 1;
}

// True only when explicit content is off and the active account cannot change that; the account is
// not asked while content is allowed.
bool MTRestrictionsUtil::_isRestrictedByAdministrator()
{
    if (isExplicitContentAllowed())
        return false;
    return !pf::StoreRestrictions::shared().activeAccountCanChangeRestrictions();
}
