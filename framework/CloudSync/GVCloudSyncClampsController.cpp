/*
 * Decides whether a transaction may go to the server now, and records the events that limit it.
 * The scheduling check runs five tests in a fixed order and stops at the first refusal, whose
 * error carries the remaining wait where there is one. The rate limit works only if the caller
 * records a hit for each transaction it accepts. The back-offs and the networking block are stored
 * as end times that the tests clear once they have passed, so asking a question can change state.
 */
#include "framework/CloudSync/GVCloudSyncClampsController.h"

#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// A processor that says no to opt-in escapes the clamps tied to the user's acceptance.
bool optsOut(const GVCloudSyncTransactionRef& transaction)
{
    // The processor's answer is optional: an empty one does not equal false, so it counts as
    // needing opt-in, as does having no processor.
    auto processor = transaction->processor();
    return processor && processor->requiresUserOptInForTransaction(transaction) == false;
}

pf::String processorClassName(const GVCloudSyncTransaction& transaction)
{
    // Transactions without a processor share the name "(null)" and so share one rate limit per
    // type and key count.
    auto processor = transaction.processor();
    if (!processor)
        return "(null)";
    if (auto object = std::dynamic_pointer_cast<pf::Object>(processor))
        return object->className();
    // The fallback is the implementation's own type name, which is good enough for telling keys
    // apart within one run.
    return typeid(*processor).name();
}

} // namespace

double GVCloudSyncClampsController::rightNow()
{
    return pf::Clock::now();
}

pf::String GVCloudSyncClampsController::hitKeyForTransaction(const GVCloudSyncTransaction& transaction)
{
    // Only the number of keys counts, not their names: type 1, class Foo and 3 keys give "1-Foo-3"
    // for two different lists of three keys.
    return pf::format("%d-%@-%lu", static_cast<int>(transaction.type()), processorClassName(transaction),
        static_cast<unsigned long>(transaction.keys().size()));
}

bool GVCloudSyncClampsController::canScheduleTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    // The first refusal ends the chain, so its error is the one reported and later tests neither
    // run nor clear anything.
    return canScheduleTransactionBasedOfNetworkingBlocked(transaction, error)
        && canScheduleTransactionBasedOnBackOff(transaction, error)
        && canScheduleTransactionBasedOnUserCancelledSignIn(transaction, error)
        && canScheduleTransactionBasedOnDSIDCheck(transaction, error)
        && canScheduleTransactionBasedOnType(transaction, error);
}

bool GVCloudSyncClampsController::canScheduleTransactionBasedOfNetworkingBlocked(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    if (!isNetworkingBlocked())
        return true;
    if (error)
        *error = GVCloudSyncError::networkingBlockedErrorWithTransaction(transaction);
    return false;
}

bool GVCloudSyncClampsController::canScheduleTransactionBasedOnBackOff(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    if (m_backOffUntil == 0)
        return true;
    double now = rightNow();
    // The comparison is strict: at the exact end time the transaction is still refused, with a
    // wait of 0.
    if (now > m_backOffUntil) {
        clearBackOff();
        return true;
    }
    if (error)
        *error = GVCloudSyncError::serverClampErrorWithTransaction(transaction, m_backOffUntil - now);
    return false;
}

bool GVCloudSyncClampsController::canScheduleTransactionBasedOnUserCancelledSignIn(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    // Opting out is tested first, so such a transaction leaves the stored back-off untouched even
    // when it has run out.
    if (optsOut(transaction) || m_userCancelledSignInBackOffUntil == 0)
        return true;
    double now = rightNow();
    if (now > m_userCancelledSignInBackOffUntil) {
        clearUserCancelledSignIn();
        return true;
    }
    if (error)
        *error = GVCloudSyncError::userClampErrorWithTransaction(transaction, m_userCancelledSignInBackOffUntil - now);
    return false;
}

bool GVCloudSyncClampsController::canScheduleTransactionBasedOnDSIDCheck(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    // This block has no end time. It holds until the timestamp is cleared, which is why the
    // error's wait is 0.
    if (optsOut(transaction) || m_dsidCheckTimestamp == 0)
        return true;
    if (error)
        *error = GVCloudSyncError::userClampErrorWithTransaction(transaction, 0);
    return false;
}

bool GVCloudSyncClampsController::canScheduleTransactionBasedOnType(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    pf::String key = hitKeyForTransaction(*transaction);
    const pf::Value* entry = m_transactionClamps.get(key);
    if (!entry)
        return true;
    const pf::Dictionary& hit = entry->dictionaryValue();
    // The date is that of the first hit in the window. The absolute value lets a clock set back by
    // more than the window expire the entry too.
    double elapsed = std::fabs(rightNow()
        - hit[kGVcloudSyncClampsControllerHitDictionaryDateKey].dateValue().timeIntervalSinceReferenceDate());
    // With ten hits, the first at 100.0, a try at 101.2 is refused with 1.8 s to wait; with nine
    // hits it passes.
    if (hit[kGVCloudSyncClampsControllerHitDictionaryHitsKey].int64Value() >= rateHits && elapsed <= rateWindow) {
        if (error)
            *error = GVCloudSyncError::serverClampErrorWithTransaction(transaction, rateWindow - elapsed);
        return false;
    }
    // Removing the stale entry makes the next recorded hit start a new window with a count of 1.
    if (elapsed > rateWindow)
        m_transactionClamps.remove(key);
    return true;
}

void GVCloudSyncClampsController::reset()
{
    m_transactionClamps.removeAll();
    clearDSIDCheckTimestamp();
    clearAuthenticationRequest();
    clearBackOff();
    clearNetworkingBlocked();
    clearUserAcceptedSyncTimestamp();
    clearUserCancelledSignIn();
}

void GVCloudSyncClampsController::setTimestampForTransaction(const GVCloudSyncTransactionRef& transaction)
{
    pf::String key = hitKeyForTransaction(*transaction);
    // Later hits raise the count but keep the first date, so the window does not slide. A missing
    // entry, or one that is not a dictionary, is replaced by a fresh one.
    if (pf::Value* entry = m_transactionClamps.getMutable(key)) {
        pf::Dictionary* hit = entry->mutableDictionary();
        if (hit) {
            hit->set(kGVCloudSyncClampsControllerHitDictionaryHitsKey,
                (*hit)[kGVCloudSyncClampsControllerHitDictionaryHitsKey].int64Value() + 1);
            return;
        }
    }
    m_transactionClamps.set(key,
        pf::Dictionary { { kGVCloudSyncClampsControllerHitDictionaryHitsKey, pf::Value(1) },
            { kGVcloudSyncClampsControllerHitDictionaryDateKey, pf::Date(rightNow()) } });
}

void GVCloudSyncClampsController::clearTimestampForTransaction(const GVCloudSyncTransactionRef& transaction)
{
    m_transactionClamps.remove(hitKeyForTransaction(*transaction));
}

bool GVCloudSyncClampsController::hasAuthenticatedTooRecentlyForTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    // A request made 0.4 s ago refuses the next with 0.6 s to wait.
    double elapsed = rightNow() - m_authenticationNeededTimestamp;
    if (elapsed >= 1)
        return false;
    if (error)
        *error = GVCloudSyncError::userClampErrorWithTransaction(transaction, 1 - elapsed);
    return true;
}

bool GVCloudSyncClampsController::hasUserRecentlyAcceptedSync()
{
    if (m_userAcceptedSyncTimestamp != 0) {
        double elapsed = rightNow() - m_userAcceptedSyncTimestamp;
        // Both ends count, so exactly 60 s is still recent. A timestamp in the future, after the
        // clock was set back, is not.
        if (elapsed >= 0 && elapsed <= userAcceptedWindow)
            return true;
    }
    clearUserAcceptedSyncTimestamp();
    return false;
}

void GVCloudSyncClampsController::backOffForTimeInterval(double seconds)
{
    // A 10 s back-off asked for while 50 s remain changes nothing; one of 60 s extends it.
    m_backOffUntil = std::max(m_backOffUntil, rightNow() + seconds);
}

bool GVCloudSyncClampsController::isNetworkingBlocked()
{
    if (m_networkingBlockedUntil == 0)
        return false;
    // Here the end time itself is already free, unlike in the back-off tests.
    if (m_networkingBlockedUntil > rightNow())
        return true;
    clearNetworkingBlocked();
    return false;
}

pf::String GVCloudSyncClampsController::description() const
{
    // Unset times get no special text: they print as the date for 0 seconds.
    auto date = [](double time) { return pf::Value(pf::Date(time)).description(); };
    return pf::format("<%@: %p>\nnow: %@\nclamps: %@\ndsidCheck: %@\nauthenticationNeeded: %@\nuserAcceptedSync: "
                      "%@\nnetworkingBlockedUntil: %@\nbackOffUntil: %@\nuserCancelledSignInBackOffUntil: %@",
        className(), static_cast<const void*>(this), date(rightNow()), m_transactionClamps.description(),
        date(m_dsidCheckTimestamp), date(m_authenticationNeededTimestamp), date(m_userAcceptedSyncTimestamp),
        date(m_networkingBlockedUntil), date(m_backOffUntil), date(m_userCancelledSignInBackOffUntil));
}
