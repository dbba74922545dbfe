/*
 * Gives callers one immutable error type whose numeric code decides how they react. Static
 * factories build an error for a transaction and return it through a shared pointer to const, so
 * one object can be handed around without anyone changing it. Receivers then branch on the code:
 * GVCloudSyncErrorHandler picks a handle by domain and code, while
 * GVCloudSyncKeyValueStoreProcessor uses isClampError() and retrySeconds() to decide whether and
 * when to try again. The group tests work on code values, so the numbers are part of the contract.
 */
#pragma once

#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>

// First half of the lookup key in GVCloudSyncErrorHandler: with code -1001 the key is
// "GVCloudSyncErrorDomain|-1001".
inline constexpr const char* GVCloudSyncErrorDomain = "GVCloudSyncErrorDomain";
inline constexpr const char* GVCloudSyncRetrySecondsKey = "GVCloudSyncRetrySecondsKey";
inline constexpr const char* GVCloudSyncPreviousStoreAccountKey = "GVCloudSyncPreviousStoreAccountKey";
inline constexpr const char* GVCloudSyncCurrentStoreAccountKey = "GVCloudSyncCurrentStoreAccountKey";

class GVCloudSyncError;
using GVCloudSyncErrorRef = std::shared_ptr<const GVCloudSyncError>;

// A refusal or failure of the cloud sync engine: an error of GVCloudSyncErrorDomain whose negative code is grouped by
// thousands (-1001… the store account, -2001… clamps and switches, -3001… an incomplete transaction, -4001…
// cancellation), carrying the transaction it concerns. The description texts are fixed, never looked up.
class GVCloudSyncError : public pf::Error {
public:
    // Choose a new value by the group tests below, not just by the next free number: a code placed
    // between -2004 and -2001 would count as a clamp and be retried by the key-value processor.
    enum Code : int64_t {
        Unknown = -1,
        NoStoreAccount = -1001,
        StoreLoggedOut = -1002,
        StoreAccountMismatch = -1003,
        StoreAccountSessionExpired = -1004,
        UserCancelledSignIn = -1005,
        UserEnteredWrongCredentials = -1006,
        ServerClamp = -2002,
        UserClamp = -2003,
        // Inside the clamp range although it is no rate limit, so a key-value call that fails with
        // it is retried. KillSwitch and Disabled lie just outside the range and are not.
        NetworkingBlocked = -2004,
        KillSwitch = -2005,
        Disabled = -2006,
        MissingURL = -3001,
        MissingDomain = -3002,
        Cancelled = -4001,
        DelegateCancelled = -4002,
    };

    GVCloudSyncError(int64_t code, const pf::Dictionary& userInfo, GVCloudSyncTransactionRef transaction);

    static GVCloudSyncErrorRef cloudSyncErrorWithCode(
        int64_t code, const pf::String& localizedDescription, const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef unknownErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef noStoreAccountErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef storeLoggedOutErrorWithPreviousStoreAccountText(
        const pf::String& previous, const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef storeAccountMismatchErrorWithPreviousStoreAccountText(
        const pf::String& previous, const pf::String& currentStoreAccontText, const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef storeAccountSessionExpiredWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef userCancelledSignInErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef userEnteredWrongCredentialsErrorWithTransaction(const GVCloudSyncTransactionRef&);
    // The wait in seconds that the key-value processor later stretches by one percent, with a
    // floor of half a second.
    static GVCloudSyncErrorRef serverClampErrorWithTransaction(const GVCloudSyncTransactionRef&, double retrySeconds);
    static GVCloudSyncErrorRef userClampErrorWithTransaction(const GVCloudSyncTransactionRef&, double retrySeconds);
    static GVCloudSyncErrorRef networkingBlockedErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef killSwitchErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef cloudSyncDisabledErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef transactionMissingURLErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef transactionMissingDomainErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef transactionCancelledErrorWithTransaction(const GVCloudSyncTransactionRef&);
    static GVCloudSyncErrorRef delegateCancelledErrorWithTransaction(const GVCloudSyncTransactionRef&);

    // A copy carrying another transaction; copies keep everything else.
    GVCloudSyncErrorRef copyWithTransaction(const GVCloudSyncTransactionRef&) const;

    // Leaves out -1005 and -1006, which share the thousand but describe how a sign-in attempt
    // ended rather than the state of the account.
    bool isAuthenticationError() const; // -1004 to -1001
    bool isAccountsChangedError() const; // -1001, -1003
    // Recoverable does not mean retried automatically: -1003 passes this test, yet the key-value
    // processor retries clamp errors only.
    bool isRecoverableError() const; // all but -4002, -4001, -1006, -1005, -2005
    bool isClampError() const; // -2004 to -2001
    bool isTransactionCancelledError() const; // -4002, -4001
    bool isTransactionMissingInformationError() const; // -3002, -3001

    pf::String previousStoreAccountKey() const;
    pf::String currentStoreAccountKey() const;
    double retrySeconds() const; // 0 when absent

    // The reference points into this error, so copy the shared pointer if it must outlive the
    // error.
    const GVCloudSyncTransactionRef& transaction() const { return m_transaction; }

    // "<GVCloudSyncError: 0x…> "<description text>""
    pf::String description() const;

private:
    static GVCloudSyncErrorRef make(
        int64_t code, const char* text, const GVCloudSyncTransactionRef&, pf::Dictionary extra = {});
    static GVCloudSyncErrorRef clamp(int64_t code, const char* text, const GVCloudSyncTransactionRef&, double seconds);

    GVCloudSyncTransactionRef m_transaction;
};
