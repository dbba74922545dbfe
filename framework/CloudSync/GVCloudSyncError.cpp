/*
 * Builds the sync errors and sorts them by code. The named factories go through make(), the clamp
 * ones by way of clamp(), which puts a fixed text and optional extras into the user info; the
 * accessors near the end read those extras back. The classifying methods look at the code alone,
 * so they work equally for an error built from a bare code or copied to another transaction.
 * Errors are created const, and a change means making a new one.
 */
#include "framework/CloudSync/GVCloudSyncError.h"

#include "platform/foundation/Format.h"

GVCloudSyncError::GVCloudSyncError(int64_t code, const pf::Dictionary& userInfo, GVCloudSyncTransactionRef transaction)
    : pf::Error(GVCloudSyncErrorDomain, code, userInfo)
    , m_transaction(std::move(transaction))
{
}

// Takes any code and the caller's own description, for errors that have no named factory. It adds
// no account or retry details, so the accessors for those find nothing to read.
GVCloudSyncErrorRef GVCloudSyncError::cloudSyncErrorWithCode(
    int64_t code, const pf::String& localizedDescription, const GVCloudSyncTransactionRef& transaction)
{
    return std::make_shared<const GVCloudSyncError>(
        code, pf::Dictionary { { pf::LocalizedDescriptionKey, localizedDescription } }, transaction);
}

// The text is stored as given, without any lookup of a translation. Extras are added after it, so
// they should not use the description key; the callers here pass only account and retry keys.
GVCloudSyncErrorRef GVCloudSyncError::make(
    int64_t code, const char* text, const GVCloudSyncTransactionRef& transaction, pf::Dictionary extra)
{
    pf::Dictionary userInfo { { pf::LocalizedDescriptionKey, pf::String(text) } };
    userInfo.addEntries(extra);
    return std::make_shared<const GVCloudSyncError>(code, userInfo, transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::clamp(
    int64_t code, const char* text, const GVCloudSyncTransactionRef& transaction, double seconds)
{
    pf::Dictionary extra;
    // Zero means that no wait is known, and the key is then left out: 30 seconds stores 30, while
    // 0 leaves only the description in the user info.
    if (seconds != 0)
        extra.set(GVCloudSyncRetrySecondsKey, seconds);
    return make(code, text, transaction, std::move(extra));
}

GVCloudSyncErrorRef GVCloudSyncError::unknownErrorWithTransaction(const GVCloudSyncTransactionRef& transaction)
{
    return make(Unknown, "GVCloudSyncErrorUnknown", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::noStoreAccountErrorWithTransaction(const GVCloudSyncTransactionRef& transaction)
{
    return make(NoStoreAccount, "GVCloudSyncErrorNoStoreAccount", transaction);
}

// Records only the previous account, as there is no current one after a logout;
// currentStoreAccountKey() therefore has no entry to read on this error.
GVCloudSyncErrorRef GVCloudSyncError::storeLoggedOutErrorWithPreviousStoreAccountText(
    const pf::String& previous, const GVCloudSyncTransactionRef& transaction)
{
    return make(StoreLoggedOut, "GVCloudSyncErrorStoreAccountLoggedOut", transaction,
        pf::Dictionary { { GVCloudSyncPreviousStoreAccountKey, previous } });
}

GVCloudSyncErrorRef GVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText(
    const pf::String& previous, const pf::String& current, const GVCloudSyncTransactionRef& transaction)
{
    return make(StoreAccountMismatch, "GVCloudSyncErrorStoreAccountMismatch", transaction,
        pf::Dictionary {
            { GVCloudSyncPreviousStoreAccountKey, previous }, { GVCloudSyncCurrentStoreAccountKey, current } });
}

GVCloudSyncErrorRef GVCloudSyncError::storeAccountSessionExpiredWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(StoreAccountSessionExpired, "GVCloudSyncErrorStoreAccountSessionExpired", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::userCancelledSignInErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(UserCancelledSignIn, "GVCloudSyncErrorStoreAccountUserCancelledSignedIn", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::userEnteredWrongCredentialsErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(UserEnteredWrongCredentials, "GVCloudSyncErrorStoreAccountUserEnteredWrongCredentials", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::serverClampErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction, double retrySeconds)
{
    return clamp(ServerClamp, "GVCloudSyncErrorServerClamp", transaction, retrySeconds);
}

GVCloudSyncErrorRef GVCloudSyncError::userClampErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction, double retrySeconds)
{
    return clamp(UserClamp, "GVCloudSyncErrorUserClamp", transaction, retrySeconds);
}

GVCloudSyncErrorRef GVCloudSyncError::networkingBlockedErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(NetworkingBlocked, "GVCloudSyncErrorNetworkingBlocked", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::killSwitchErrorWithTransaction(const GVCloudSyncTransactionRef& transaction)
{
    return make(KillSwitch, "GVCloudSyncErrorKillSwitch", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::cloudSyncDisabledErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(Disabled, "GVCloudSyncErrorDisabled", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::transactionMissingURLErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(MissingURL, "GVCloudSyncErrorMissingURL", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::transactionMissingDomainErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(MissingDomain, "GVCloudSyncErrorMissingDomain", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::transactionCancelledErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(Cancelled, "GVCloudSyncErrorCancelled", transaction);
}

GVCloudSyncErrorRef GVCloudSyncError::delegateCancelledErrorWithTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    return make(DelegateCancelled, "GVCloudSyncErrorDelegateCancelled", transaction);
}

// Keeps the code and the whole user info, including any retry time and account texts, and changes
// only the transaction. The original error stays tied to its own transaction.
GVCloudSyncErrorRef GVCloudSyncError::copyWithTransaction(const GVCloudSyncTransactionRef& transaction) const
{
    return std::make_shared<const GVCloudSyncError>(code(), userInfo(), transaction);
}

bool GVCloudSyncError::isAuthenticationError() const
{
    // Tests an inclusive numeric range, with the session-expired code as the lower end. A new code
    // numbered between the two ends counts as an authentication error without any edit here.
    return code() >= StoreAccountSessionExpired && code() <= NoStoreAccount;
}

bool GVCloudSyncError::isAccountsChangedError() const
{
    // Narrower than the authentication test: a logged-out store or an expired session does not
    // count as a change of accounts.
    return code() == NoStoreAccount || code() == StoreAccountMismatch;
}

bool GVCloudSyncError::isRecoverableError() const
{
    // Only the listed codes are final. Anything else counts as recoverable, including Unknown, the
    // clamps, a missing URL or domain, and codes this class does not know, so a new final code has
    // to be added to the list.
    switch (code()) {
    case DelegateCancelled:
    case Cancelled:
    case UserEnteredWrongCredentials:
    case UserCancelledSignIn:
    case KillSwitch:
        return false;
    default:
        return true;
    }
}

bool GVCloudSyncError::isClampError() const
{
    // Both ends are included and the codes are negative, so NetworkingBlocked is the lowest that
    // passes: -2001 is the upper end and -2000 is already outside.
    return code() >= NetworkingBlocked && code() <= -2001;
}

bool GVCloudSyncError::isTransactionCancelledError() const
{
    // A sign-in cancelled by the user is not counted here, although isRecoverableError() treats it
    // as final too.
    return code() == Cancelled || code() == DelegateCancelled;
}

bool GVCloudSyncError::isTransactionMissingInformationError() const
{
    return code() == MissingURL || code() == MissingDomain;
}

pf::String GVCloudSyncError::previousStoreAccountKey() const
{
    // Answers the account text stored under the key, not the key itself. Only the logged-out and
    // mismatch factories store one.
    return userInfo()[GVCloudSyncPreviousStoreAccountKey].stringValue();
}

pf::String GVCloudSyncError::currentStoreAccountKey() const
{
    return userInfo()[GVCloudSyncCurrentStoreAccountKey].stringValue();
}

double GVCloudSyncError::retrySeconds() const
{
    // The entry exists only when clamp() was given a nonzero time.
    return userInfo()[GVCloudSyncRetrySecondsKey].doubleValue();
}

pf::String GVCloudSyncError::description() const
{
    // The address tells apart two errors with the same text, such as an error and its copy for
    // another transaction.
    return pf::format("<GVCloudSyncError: %p> \"%@\"", static_cast<const void*>(this), localizedDescription());
}
