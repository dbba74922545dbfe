/*
 * Builds the shared preference suite on first use and transfers single keys into it from the
 * process's standard preferences. Registering defaults and both transfers get the suite through
 * sharedUserDefaults(), so none of them needs it to exist beforehand. The move deletes the source
 * after checking the write; the copy leaves the source alone and reports whether it wrote
 * anything.
 */
#include "podcasts/Classes/Database/MTPreferences.h"

#include "framework/Utilities/GVLogger.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Applications.h"
#include "podcasts/MTConstants.h"

#include <mutex>

namespace {

// Guards sharedSuite for both creation and the test reset; callers get their own shared_ptr, so a
// suite in use outlives a reset.
std::mutex sharedSuiteLock;
std::shared_ptr<pf::UserDefaults> sharedSuite;

} // namespace

std::shared_ptr<pf::UserDefaults> MTPreferences::sharedUserDefaults()
{
    static std::once_flag resetRegistration;
    std::call_once(resetRegistration, [] {
        pf::testing::registerSharedInstanceReset("MTPreferences", [] {
            std::lock_guard guard(sharedSuiteLock);
            sharedSuite = nullptr;
        });
    });
    std::lock_guard guard(sharedSuiteLock);
    if (!sharedSuite) {
        // The container's path as the lookup gives it (the same one sharedContainerURL() is made from).
        auto folder = pf::Applications::groupContainerPath(kMTApplicationBundleIdentifier, kMTSharedGroupContainerId);
        if (folder.isNull())
            folder = pf::Applications::groupContainerLocation(kMTSharedGroupContainerId);
        sharedSuite = pf::UserDefaults::suite(kMTSharedGroupContainerId, folder);
    }
    return sharedSuite;
}

const pf::Dictionary& MTPreferences::_defaultSettings()
{
    // Allocated once and never freed, so the returned reference stays valid even during static
    // destruction.
    static const pf::Dictionary* settings = new pf::Dictionary {
        { kMTUseCustomColorsKey, pf::Value(true) },
        { kMTWiFiDownloadOnly, pf::Value(true) },
        { kMTSyncSubscriptionsKey, pf::Value(true) },
        { kMTPodcastAutoDownloadStateDefaultKey, pf::Value(int32_t(3)) },
        { kMTPodcastUpdateIntervalDefaultKey, pf::Value(int64_t(0)) },
        { kMTPodcastDeletePlayedEpisodesDefaultKey, pf::Value(true) },
        { kMTContinuousPlaybackEnabledKey, pf::Value(true) },
    };
    return *settings;
}

void MTPreferences::registerDefaults()
{
    sharedUserDefaults()->registerDefaults(_defaultSettings());
}

void MTPreferences::moveUserDefaultToSharedContainer(const pf::String& key)
{
    auto standard = pf::UserDefaults::standard();
    auto value = standard->objectForKey(key);
    if (value.isNone())
        return;
    auto shared = sharedUserDefaults();
    auto old = shared->objectForKey(key);
    if (!old.isNone())
        GVLogger::sharedLogger()->logFile(
            "MTPreferences", 65, "WARNING: Overwriting shared user default %@ with %@ from %@", key, value, old);
    shared->setObject(value, key);
    shared->synchronize();
    // A write that did not take leaves the standard value in place, so a later call can retry the
    // move.
    if (shared->objectForKey(key) == value) {
        standard->removeObject(key);
        standard->synchronize();
    }
}

bool MTPreferences::_copyUserDefaultToSharedContainer(const pf::String& key, bool synchronize)
{
    auto value = pf::UserDefaults::standard()->objectForKey(key);
    auto shared = sharedUserDefaults();
    auto old = shared->objectForKey(key);
    // Equal values skip both the write and the synchronize; if the shared suite holds 3 and the
    // standard one 5, then 5 is written and the answer is true.
    if (value == old)
        return false;
    shared->setObject(value, key);
    if (synchronize)
        shared->synchronize();
    return true;
}
