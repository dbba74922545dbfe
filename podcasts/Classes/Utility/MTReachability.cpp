/*
 * Keeps one view of the network in atomic flags and reports changes to observers and through the
 * notification center. Updates are set off by the reachability notifier, by the radio preferences'
 * delegate call and by the application's return to the foreground. _updateReachability combines
 * the network status with the cellular flag, so _updateGlobalCellular has to run before it for a
 * new setting to count. The reason methods read the same flags to tell why there is no internet,
 * and the dialog methods log that reason's texts.
 */
#include "podcasts/Classes/Utility/MTReachability.h"

#include "platform/device/CellularDataSettings.h"
#include "platform/device/TelephonyService.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/notifications/NotificationCenter.h"
#include "podcasts/Classes/Database/VextorOSLog.h"

#include <algorithm>

const char* const MTAirplaneModeChangedNotification = "MTAirplaneModeChangedNotification";
const char* const kMTAirplaneModeEnabledKey = "airplaneModeEnabled";

namespace {

// Posted by the application object when it is about to come back to the foreground.
constexpr const char* applicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";

// Bundle keys for one reason. A null member means there is no such text, and localized turns it
// into a null string.
struct ReasonTexts {
    const char* text;
    const char* alertTitle;
    const char* alertMessage;
};

// Indexed by reason code.
constexpr ReasonTexts reasonTexts[] = {
    { nullptr, nullptr, nullptr },
    { "Airplane Mode", "ALERT_TITLE_AIRPLANE_MODE", nullptr },
    { "No Wi-Fi", "ALERT_TITLE_GLOBAL_CELLULAR_DISABLED", "ALERT_MESSAGE_GLOBAL_CELLULAR_DISABLED" },
    { "No Internet", "ALERT_TITLE_NO_INTERNET", nullptr },
};

pf::String localized(const char* key)
{
    if (!key)
        return pf::String();
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

struct SharedReachability {
    std::mutex lock;
    std::shared_ptr<MTReachability> instance;
};

SharedReachability& sharedReachability()
{
    static SharedReachability shared;
    return shared;
}

} // namespace

std::shared_ptr<MTReachability> MTReachability::sharedInstance()
{
    SharedReachability& shared = sharedReachability();
    std::lock_guard lock(shared.lock);
    if (!shared.instance) {
        pf::testing::registerSharedInstanceReset("MTReachability", [] {
            // Declared before the lock guard and so destroyed after it: the instance's destructor
            // runs once the lock is released.
            std::shared_ptr<MTReachability> dropped;
            std::lock_guard lock(sharedReachability().lock);
            dropped = std::move(sharedReachability().instance);
        });
        // init calls shared_from_this, which works only when a shared_ptr already owns the object,
        // hence two steps. The lock is held meanwhile, so nothing init calls on this thread may
        // ask for sharedInstance.
        std::shared_ptr<MTReachability> instance(new MTReachability);
        instance->init();
        shared.instance = std::move(instance);
    }
    return shared.instance;
}

void MTReachability::init()
{
    MTLogCategoryNetwork.log("Initializing Reachability");

    // The handlers hold the object weakly; a strong pointer kept by the notification center would
    // stop the destructor, which removes them, from ever running.
    std::weak_ptr<MTReachability> weakSelf = std::static_pointer_cast<MTReachability>(shared_from_this());
    auto center = pf::NotificationCenter::defaultCenter();

    m_reachability = QXTReachability::reachabilityForInternetConnection();
    center->addObserver(
        this,
        [weakSelf](const pf::Notification&) {
            if (auto self = weakSelf.lock())
                self->_updateReachability();
        },
        kReachabilityChangedNotification, m_reachability);
    m_reachability->startNotifier();

    // Gives a first status without waiting for a notification. The cellular flag is still false
    // here, so a cellular network counts as unreachable until the queued updates have run.
    _updateReachability();

    m_radioPreferences = pf::RadioPreferences::create();
    m_radioPreferences->setDelegate(std::static_pointer_cast<MTReachability>(shared_from_this()));

    center->addObserver(
        this,
        [weakSelf](const pf::Notification&) {
            if (auto self = weakSelf.lock())
                self->_applicationWillForeground();
        },
        applicationWillEnterForegroundNotification, nullptr);

    // Comes after m_radioPreferences is set, because the queued block uses it in
    // _updateAirplaneMode.
    queueUpdates();
}

MTReachability::~MTReachability()
{
    if (m_reachability)
        m_reachability->stopNotifier();
    pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void MTReachability::queueUpdates()
{
    std::weak_ptr<MTReachability> weakSelf = std::static_pointer_cast<MTReachability>(shared_from_this());
    pf::dispatch::Queue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->_updateAirplaneMode();
            // Has to precede _updateReachability, which reads the flag stored here.
            self->_updateGlobalCellular();
            self->_updateReachability();
        }
    });
}

void MTReachability::addObserver(const std::shared_ptr<MTReachabilityObserver>& observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_callbacksLock);
    // Purging expired entries on each add keeps the list from growing with observers that were
    // released without removeObserver.
    std::erase_if(m_callbacks, [&](const auto& member) { return member.expired(); });
    bool present = std::any_of(
        m_callbacks.begin(), m_callbacks.end(), [&](const auto& member) { return member.lock() == observer; });
    if (!present)
        m_callbacks.push_back(observer);
}

void MTReachability::removeObserver(const std::shared_ptr<MTReachabilityObserver>& observer)
{
    std::lock_guard lock(m_callbacksLock);
    // Expired entries go along with the one named, so a null observer just purges the list.
    std::erase_if(m_callbacks, [&](const auto& member) {
        auto held = member.lock();
        return !held || held == observer;
    });
}

void MTReachability::_updateReachability()
{
    MTLogCategoryNetwork.log("Updating reachability");
    bool wasReachable = m_reachable.load();
    int64_t status = m_reachability->currentReachabilityStatus();
    m_networkStatus.store(status);
    // For cellular the result follows the cellular flag. With ReachableViaWWAN and the flag off,
    // reachable becomes false while networkStatus still says cellular, and reasonForNoInternet
    // then answers MTReachabilityReasonCellularDisabled.
    bool reachable = true;
    if (status == NotReachable)
        reachable = false;
    else if (status == ReachableViaWWAN)
        reachable = m_globalCellularEnabled.load();
    m_reachable.store(reachable);

    MTLogCategoryNetwork.log(
        "\treachability status <%ld>", static_cast<long>(m_reachability->currentReachabilityStatus()));
    MTLogCategoryNetwork.log("\tcellular enabled <%x>", static_cast<unsigned>(m_globalCellularEnabled.load()));
    MTLogCategoryNetwork.log(
        "\treachability changing from %i to %i", static_cast<int>(wasReachable), static_cast<int>(m_reachable.load()));

    // Observers are collected under the lock but called without it, so a callback may add or
    // remove observers. The strong pointers keep each one alive through its call; one removed in
    // the meantime can still get this last call.
    std::vector<std::shared_ptr<MTReachabilityObserver>> observers;
    {
        std::lock_guard lock(m_callbacksLock);
        for (const auto& member : m_callbacks) {
            if (auto observer = member.lock())
                observers.push_back(std::move(observer));
        }
    }
    bool now = m_reachable.load();
    for (const auto& observer : observers)
        observer->reachabilityChangedFrom(wasReachable, now);
}

// Cellular counts as enabled when this bundle's policy allows data, cellular data is switched on
// and the device supports it. A missing connection, policy or policy value counts as not allowed.
// Observers are not told here but by the next _updateReachability.
void MTReachability::_updateGlobalCellular()
{
    pf::String bundleIdentifier = pf::Bundle::mainBundle()->bundleIdentifier();
    bool dataAllowed = false;
    if (auto connection = pf::TelephonyService::shared().openConnection(pf::dispatch::Queue::main())) {
        std::optional<pf::CellularUsagePolicy> policy = connection->copyCellularUsagePolicy(bundleIdentifier);
        dataAllowed = policy && policy->dataAllowed.value_or(false);
    }
    pf::CellularDataSettings& settings = pf::CellularDataSettings::shared();
    bool switchedOn = settings.isCellularDataEnabled();
    bool supported = switchedOn && settings.deviceSupportsCellularData();
    m_globalCellularEnabled.store(dataAllowed && switchedOn && supported);
}

void MTReachability::_updateAirplaneMode()
{
    m_radioPreferences->refresh();
    bool enabled = m_radioPreferences->airplaneMode();
    // exchange stores the new state and returns the old one in a single step, so two threads
    // bringing the same change post one notification between them.
    if (m_airplaneModeEnabled.exchange(enabled) == enabled)
        return;
    pf::NotificationCenter::defaultCenter()->post(MTAirplaneModeChangedNotification, nullptr,
        pf::Dictionary { { kMTAirplaneModeEnabledKey, pf::Value(enabled) } });
}

void MTReachability::_applicationWillForeground()
{
    queueUpdates();
}

void MTReachability::airplaneModeChanged()
{
    _updateAirplaneMode();
}

uint64_t MTReachability::reasonForNoInternet() const
{
    int64_t status = networkStatus();
    if (status == ReachableViaWWAN)
        return isGlobalCellularEnabled() ? MTReachabilityReasonNone : MTReachabilityReasonCellularDisabled;
    if (status != NotReachable)
        return MTReachabilityReasonNone;
    if (isAirplaneModeEnabled())
        return MTReachabilityReasonAirplaneMode;
    // With no network and airplane mode off, a disabled cellular setting is named as the reason
    // only if the device supports cellular data; a device without it gets
    // MTReachabilityReasonNoInternet.
    if (isGlobalCellularEnabled())
        return MTReachabilityReasonNoInternet;
    if (pf::CellularDataSettings::shared().deviceSupportsCellularData())
        return MTReachabilityReasonCellularDisabled;
    return MTReachabilityReasonNoInternet;
}

pf::String MTReachability::reasonTextForNoInternet() const
{
    uint64_t reason = reasonForNoInternet();
    // The bound keeps a code without an entry from reading past the end of the table.
    if (reason == MTReachabilityReasonNone || reason >= std::size(reasonTexts))
        return pf::String();
    return localized(reasonTexts[reason].text);
}

bool MTReachability::showInternetUnreachableDialog()
{
    return showInternetUnreachableDialogWithAcknowledmentBlock(nullptr);
}

bool MTReachability::showInternetUnreachableDialogWithAcknowledmentBlock(std::function<void()> acknowledgment)
{
    if (isReachable())
        return false;
    uint64_t reason = reasonForNoInternet();
    // The flag and the reason can disagree: after setReachable(false) on a Wi-Fi connection there
    // is no reason to report, and the result is false.
    if (reason == MTReachabilityReasonNone)
        return false;
    _showAlertForInternetUnavailableReason(reason, std::move(acknowledgment));
    return true;
}

void MTReachability::_showAlertForInternetUnavailableReason(uint64_t reason, std::function<void()>)
{
    // Nothing here shows dialogs, so the completion is never called.
    if (reason == MTReachabilityReasonNone || reason >= std::size(reasonTexts))
        return;
    pf::String title = localized(reasonTexts[reason].alertTitle);
    pf::String message = localized(reasonTexts[reason].alertMessage);
    MTLogCategoryNetwork.error(
        "Unable to show Internet Unavailable dialog. Title = [%@], Message = [%@]", title, message);
}
