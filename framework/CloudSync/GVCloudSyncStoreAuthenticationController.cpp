/*
 * Decides whether the signed-in store account fits a transaction and, if not, which error explains
 * it. It compares the active account's id, read afresh from the account store, with the accepted
 * id kept in user defaults. resetAcceptedCredentials() stores the first as the second, so that
 * later checks find them equal.
 */
#include "framework/CloudSync/GVCloudSyncStoreAuthenticationController.h"

#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/Format.h"
#include "platform/net/AccountStore.h"

bool GVCloudSyncStoreAuthenticationController::isAuthenticationValidForTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    // The flag wins over the comparison: while it is set, every transaction passes without an
    // account being looked up.
    if (m_shouldAuthenticate)
        return true;
    pf::String current = DSID();
    pf::String accepted = acceptedDSID();
    // Two nulls do not count as a match. Accepted "123" with "123" active passes here; with "456"
    // active it does not.
    if (!current.isNull() && !accepted.isNull() && current == accepted)
        return true;
    if (shouldForceAuthenticationForTransaction(transaction))
        return true;
    if (error)
        *error = authenticationErrorsForTransaction(transaction);
    return false;
}

bool GVCloudSyncStoreAuthenticationController::shouldForceAuthenticationForTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    if (!m_shouldAuthenticate)
        return false;
    auto error = authenticationErrorsForTransaction(transaction);
    return error
        && (error->code() == GVCloudSyncError::StoreLoggedOut
            || error->code() == GVCloudSyncError::StoreAccountSessionExpired);
}

GVCloudSyncErrorRef GVCloudSyncStoreAuthenticationController::authenticationErrorsForTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    auto processor = transaction ? transaction->processor() : nullptr;
    // Only an explicit false stops here. An empty optional is unequal to false, so a processor
    // that gives no answer, like a missing processor, goes on to the account checks.
    if (processor && processor->requiresUserOptInForTransaction(transaction) == false)
        return nullptr;
    pf::String accepted = acceptedDSID();
    if (accepted.isNull())
        return GVCloudSyncError::noStoreAccountErrorWithTransaction(transaction);
    // The ids are not compared here: with an accepted id, any active account yields the mismatch
    // error. isAuthenticationValidForTransaction has already returned when they are equal.
    if (!DSID().isNull())
        return GVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText(
            acceptedDSIDText(), DSIDText(), transaction);
    return GVCloudSyncError::storeLoggedOutErrorWithPreviousStoreAccountText(accepted, transaction);
}

void GVCloudSyncStoreAuthenticationController::resetAcceptedCredentials()
{
    setAcceptedDSID(DSID());
    setAcceptedDSIDText(DSIDText());
    pf::UserDefaults::standard()->synchronize();
}

pf::String GVCloudSyncStoreAuthenticationController::DSID() const
{
    auto account = pf::net::AccountStore::defaultStore()->activeAccount();
    if (!account)
        return pf::String();
    // The id is saved and compared as text, so a change of this format would stop ids already
    // accepted from matching.
    return pf::format("%llu", static_cast<unsigned long long>(account->uniqueIdentifier()));
}

pf::String GVCloudSyncStoreAuthenticationController::DSIDText() const
{
    auto account = pf::net::AccountStore::defaultStore()->activeAccount();
    return account ? account->accountName() : pf::String();
}

pf::String GVCloudSyncStoreAuthenticationController::acceptedDSID() const
{
    return pf::UserDefaults::standard()->stringForKey(m_acceptedDSIDUserDefaultsKey);
}

void GVCloudSyncStoreAuthenticationController::setAcceptedDSID(const pf::String& DSID)
{
    pf::UserDefaults::standard()->setObject(pf::Value(DSID), m_acceptedDSIDUserDefaultsKey);
}

pf::String GVCloudSyncStoreAuthenticationController::acceptedDSIDText() const
{
    return pf::UserDefaults::standard()->stringForKey(m_acceptedDSIDTextUserDefaultsKey);
}

void GVCloudSyncStoreAuthenticationController::setAcceptedDSIDText(const pf::String& text)
{
    pf::UserDefaults::standard()->setObject(pf::Value(text), m_acceptedDSIDTextUserDefaultsKey);
}
