#pragma once

#include "framework/Networking/QXTReachability.h"
#include "platform/device/RadioPreferences.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "podcasts/Classes/Utility/MTReachabilityObserver.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Posted when the airplane-mode state changes; the new state is the user info's kMTAirplaneModeEnabledKey (a bool).
extern const char* const MTAirplaneModeChangedNotification;
extern const char* const kMTAirplaneModeEnabledKey;

// Why the internet cannot be reached.
enum MTReachabilityReason : uint64_t {
    MTReachabilityReasonNone = 0,
    MTReachabilityReasonAirplaneMode = 1,
    MTReachabilityReasonCellularDisabled = 2,
    MTReachabilityReasonNoInternet = 3,
};

// The library's one view of the network: whether the internet can be reached (the reachable flag), over which kind
// of network, whether this application may use cellular data and whether airplane mode is on. Created on the thread
// whose queue then receives the reachability notifications (the main thread in the application); updates also run
// on the main queue. The flags are read and written from both, hence atomic.
class MTReachability : public pf::Object, public pf::RadioPreferencesDelegate {
public:
    static std::shared_ptr<MTReachability> sharedInstance();

    ~MTReachability() override;

    pf::String className() const override { return "MTReachability"; }

    bool isReachable() const { return m_reachable.load(); }
    void setReachable(bool reachable) { m_reachable.store(reachable); }
    bool isAirplaneModeEnabled() const { return m_airplaneModeEnabled.load(); }
    bool isGlobalCellularEnabled() const { return m_globalCellularEnabled.load(); }
    bool isReachableViaCellular() const { return networkStatus() == ReachableViaWWAN; }
    int64_t networkStatus() const { return m_networkStatus.load(); }

    // Observers are held weakly: one released by its owner drops out and is not called.
    void addObserver(const std::shared_ptr<MTReachabilityObserver>&);
    void removeObserver(const std::shared_ptr<MTReachabilityObserver>&);

    uint64_t reasonForNoInternet() const;
    // Null for no reason.
    pf::String reasonTextForNoInternet() const;

    // No dialog is shown: the reason's title and message are logged instead and the closure is never called. YES when
    // not reachable for a reason.
    bool showInternetUnreachableDialog();
    bool showInternetUnreachableDialogWithAcknowledmentBlock(std::function<void()> acknowledgment);

    void airplaneModeChanged() override;

    void _updateReachability();
    void _updateGlobalCellular();
    void _updateAirplaneMode();
    void _applicationWillForeground();
    void _showAlertForInternetUnavailableReason(uint64_t reason, std::function<void()> completion);

private:
    MTReachability() = default;
    void init();
    void queueUpdates();

    std::atomic<bool> m_airplaneModeEnabled { false };
    std::atomic<bool> m_globalCellularEnabled { false };
    std::atomic<bool> m_reachable { false };
    std::shared_ptr<QXTReachability> m_reachability;
    std::atomic<int64_t> m_networkStatus { NotReachable };
    std::mutex m_callbacksLock;
    std::vector<std::weak_ptr<MTReachabilityObserver>> m_callbacks;
    std::shared_ptr<pf::RadioPreferences> m_radioPreferences;
};
