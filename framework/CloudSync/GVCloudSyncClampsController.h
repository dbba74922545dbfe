#pragma once

#include "framework/CloudSync/GVCloudSyncError.h"
#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"

inline constexpr const char* kGVCloudSyncClampsControllerHitDictionaryHitsKey
    = "kGVCloudSyncClampsControllerHitDictionaryHitsKey";
inline constexpr const char* kGVcloudSyncClampsControllerHitDictionaryDateKey
    = "kGVcloudSyncClampsControllerHitDictionaryDateKey";

// The limits on the engine's server traffic: a networking block, a server back-off, a back-off after a cancelled
// sign-in, a block while an account check is unresolved, a rate limit per kind of transaction (ten within 3 s) and
// a one-second limit between authentication requests. Times are pf::Clock wall seconds; 0 means unset. Used only on
// the controller's queue, so not locked; held in memory only.
class GVCloudSyncClampsController : public pf::Object {
public:
    static constexpr double rateWindow = 3;
    static constexpr int64_t rateHits = 10;
    static constexpr double userAcceptedWindow = 60;
    static constexpr double userCancelledSignInBackOff = 86400;
    static constexpr double networkingBlock = 31536000;

    bool canScheduleTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef* error = nullptr);
    void reset();
    void setTimestampForTransaction(const GVCloudSyncTransactionRef&);
    void clearTimestampForTransaction(const GVCloudSyncTransactionRef&);
    void setDSIDCheckTimestamp() { m_dsidCheckTimestamp = rightNow(); }
    void clearDSIDCheckTimestamp() { m_dsidCheckTimestamp = 0; }
    void setAuthenticationRequest() { m_authenticationNeededTimestamp = rightNow(); }
    void clearAuthenticationRequest() { m_authenticationNeededTimestamp = 0; }
    bool hasAuthenticatedTooRecentlyForTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef* error);
    void setUserAcceptedSyncTimestamp() { m_userAcceptedSyncTimestamp = rightNow(); }
    void clearUserAcceptedSyncTimestamp() { m_userAcceptedSyncTimestamp = 0; }
    // Clears the timestamp whenever it answers false.
    bool hasUserRecentlyAcceptedSync();
    void setUserCancelledSignIn() { m_userCancelledSignInBackOffUntil = rightNow() + userCancelledSignInBackOff; }
    void clearUserCancelledSignIn() { m_userCancelledSignInBackOffUntil = 0; }
    // Keeps the later of the current back-off and now + seconds.
    void backOffForTimeInterval(double seconds);
    void clearBackOff() { m_backOffUntil = 0; }
    void setNetworkingBlocked() { m_networkingBlockedUntil = rightNow() + networkingBlock; }
    void clearNetworkingBlocked() { m_networkingBlockedUntil = 0; }
    // Clears a block that has run out.
    bool isNetworkingBlocked();

    const pf::Dictionary& transactionClamps() const { return m_transactionClamps; }
    double dsidCheckTimestamp() const { return m_dsidCheckTimestamp; }
    double authenticationNeededTimestamp() const { return m_authenticationNeededTimestamp; }
    double userAcceptedSyncTimestamp() const { return m_userAcceptedSyncTimestamp; }
    double networkingBlockedUntil() const { return m_networkingBlockedUntil; }
    double backOffUntil() const { return m_backOffUntil; }
    double userCancelledSignInBackOffUntil() const { return m_userCancelledSignInBackOffUntil; }

    // "%d-%@-%lu": type, processor class, key count.
    static pf::String hitKeyForTransaction(const GVCloudSyncTransaction&);

    pf::String description() const override;
    pf::String className() const override { return "GVCloudSyncClampsController"; }

private:
    static double rightNow();
    bool canScheduleTransactionBasedOfNetworkingBlocked(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool canScheduleTransactionBasedOnBackOff(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool canScheduleTransactionBasedOnUserCancelledSignIn(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool canScheduleTransactionBasedOnDSIDCheck(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool canScheduleTransactionBasedOnType(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);

    pf::Dictionary m_transactionClamps;
    double m_dsidCheckTimestamp { 0 };
    double m_authenticationNeededTimestamp { 0 };
    double m_userAcceptedSyncTimestamp { 0 };
    double m_networkingBlockedUntil { 0 };
    double m_backOffUntil { 0 };
    double m_userCancelledSignInBackOffUntil { 0 };
};
