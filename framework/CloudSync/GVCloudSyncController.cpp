/*
 * Sends sync transactions to the server one at a time, keeping its working state on
 * m_dispatchQueue while shared properties sit behind m_propertyLock. An accepted transaction joins
 * the pending list, becomes current, and turns into a request and then a store operation, whose
 * output a deserializer handles. A failure is told to the processor, then to the delegate on the
 * main thread, and a failed current transaction stays current until a resolution retries or
 * cancels it. Output and errors of operations hop to the queue and are matched against the current
 * operation, so late answers are dropped.
 */
#include "framework/CloudSync/GVCloudSyncController.h"

#include "framework/CloudSync/GVCloudSyncRequest.h"
#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVLogger.h"
#include "platform/foundation/Exception.h"
#include "platform/log/LogArgument.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t storeErrorUserCancelled = 16;
constexpr int64_t storeErrorWrongCredentials = 5;
// This is the HTTP status 511; operationDidReceiveResponse() treats it as an order to stop all
// traffic.
constexpr int64_t networkAuthenticationRequired = 511;
constexpr double validationBackOff = 60;
constexpr double genericErrorBackOff = 10;
// A store that refuses authenticated requests is asked again after 1 s, then 2, 4 ... (at most 5 minutes apart),
// and given up on after this many such tries.
constexpr double firstAuthenticationRetryDelay = 1;
constexpr double longestAuthenticationRetryDelay = 300;
constexpr int32_t authenticationRetries = 5;

} // namespace

// Instances need a shared_ptr owner, because self() and the blocks queued from here rely on it.
std::shared_ptr<GVCloudSyncController> GVCloudSyncController::create()
{
    return std::shared_ptr<GVCloudSyncController>(new GVCloudSyncController());
}

GVCloudSyncController::GVCloudSyncController()
    : m_authenticationController(std::make_shared<GVCloudSyncStoreAuthenticationController>())
    , m_clampsController(std::make_shared<GVCloudSyncClampsController>())
    , m_operationQueue(pf::dispatch::OperationQueue::create("com.vornel.GVCloudSyncQueue"))
    , m_dispatchQueue(pf::dispatch::Queue::create("com.vornel.GVCloudSyncController"))
{
    // One operation at a time matches the single current transaction.
    m_operationQueue->setMaxConcurrentOperationCount(1);
}

GVCloudSyncController::~GVCloudSyncController()
{
    // Blocks queued through performBlock() hold a strong reference, so none of them is still
    // waiting when this runs. A delayed resend holds a weak one and finds the controller gone.
    m_operationQueue->cancelAllOperations();
    if (m_backgroundTaskIdentifier != pf::InvalidBackgroundTask)
        pf::Application::sharedApplication()->endBackgroundTask(m_backgroundTaskIdentifier);
}

std::shared_ptr<GVCloudSyncController> GVCloudSyncController::self()
{
    // This works only while a shared_ptr owns the controller, so it must not be called from the
    // constructor or destructor.
    return std::static_pointer_cast<GVCloudSyncController>(shared_from_this());
}

// MARK: Properties

std::shared_ptr<GVCloudSyncControllerDelegate> GVCloudSyncController::delegate() const
{
    std::lock_guard lock(m_propertyLock);
    // The delegate is held weakly. The caller gets a strong reference that lasts through its call,
    // or null if the delegate is gone.
    return m_delegate.lock();
}

void GVCloudSyncController::setDelegate(const std::shared_ptr<GVCloudSyncControllerDelegate>& delegate)
{
    std::lock_guard lock(m_propertyLock);
    m_delegate = delegate;
}

pf::URL GVCloudSyncController::defaultGetURL() const
{
    std::lock_guard lock(m_propertyLock);
    return m_defaultGetURL;
}

pf::URL GVCloudSyncController::defaultSetURL() const
{
    std::lock_guard lock(m_propertyLock);
    return m_defaultSetURL;
}

pf::String GVCloudSyncController::defaultDomain() const
{
    std::lock_guard lock(m_propertyLock);
    return m_defaultDomain;
}

void GVCloudSyncController::setDefaultGetURL(const pf::URL& URL)
{
    bool changed;
    {
        std::lock_guard lock(m_propertyLock);
        // The comparison and the store happen under one lock, but defaultsDidChange() is called
        // after it is released because it takes the same lock.
        changed = m_defaultGetURL != URL;
        m_defaultGetURL = URL;
    }
    defaultsDidChange(changed);
}

void GVCloudSyncController::setDefaultSetURL(const pf::URL& URL)
{
    bool changed;
    {
        std::lock_guard lock(m_propertyLock);
        changed = m_defaultSetURL != URL;
        m_defaultSetURL = URL;
    }
    defaultsDidChange(changed);
}

void GVCloudSyncController::setDefaultDomain(const pf::String& domain)
{
    bool changed;
    {
        std::lock_guard lock(m_propertyLock);
        changed = m_defaultDomain != domain;
        m_defaultDomain = domain;
    }
    defaultsDidChange(changed);
}

void GVCloudSyncController::defaultsDidChange(bool changed)
{
    // Another server or domain starts from clean clamps.
    bool complete;
    {
        std::lock_guard lock(m_propertyLock);
        // During setup nothing is reset until the last of the three values arrives; after that, a
        // change to one of them is enough.
        complete = !m_defaultGetURL.isNull() && !m_defaultSetURL.isNull() && !m_defaultDomain.isNull();
    }
    if (changed && complete)
        reset();
}

void GVCloudSyncController::setEnabled(bool enabled)
{
    // The exchange makes the flag change at once for every thread, and a repeated call with the
    // same value queues nothing.
    if (m_enabled.exchange(enabled) == enabled)
        return;
    // Enabling picks up what is pending; disabling ends it. Both touch queue state, so they wait
    // their turn here.
    performBlock([this, enabled] {
        if (enabled)
            processPendingTransactions();
        else
            cancelAllTransactions(GVCloudSyncError::cloudSyncDisabledErrorWithTransaction(nullptr));
    });
}

std::shared_ptr<GVCloudSyncStoreAuthenticationController> GVCloudSyncController::authenticationController() const
{
    std::lock_guard lock(m_propertyLock);
    return m_authenticationController;
}

// MARK: Public operations

void GVCloudSyncController::performBlock(std::function<void()> block)
{
    // Callers capture a bare this in their blocks. The reference held here keeps it valid until
    // the block has run.
    auto keepAlive = self();
    m_dispatchQueue->async([keepAlive, block = std::move(block)] { block(); });
}

void GVCloudSyncController::performBlockAndWait(const std::function<void()>& block)
{
    // This waits for the controller's own queue, so it has to be called from somewhere else.
    m_dispatchQueue->sync(block);
}

GVCloudSyncTransactionRef GVCloudSyncController::scheduleGetTransactionWithKeys(
    const std::vector<pf::String>& keys, std::shared_ptr<GVCloudSyncTransactionProcessing> processor)
{
    return scheduleTransactionWithType(GVCloudSyncTransaction::typeGet, defaultGetURL(), keys, std::move(processor));
}

GVCloudSyncTransactionRef GVCloudSyncController::scheduleSetTransactionWithKeys(
    const std::vector<pf::String>& keys, std::shared_ptr<GVCloudSyncTransactionProcessing> processor)
{
    return scheduleTransactionWithType(GVCloudSyncTransaction::typeSet, defaultSetURL(), keys, std::move(processor));
}

GVCloudSyncTransactionRef GVCloudSyncController::scheduleTransactionWithType(int32_t type, const pf::URL& URL,
    const std::vector<pf::String>& keys, std::shared_ptr<GVCloudSyncTransactionProcessing> processor)
{
    auto transaction = std::make_shared<GVCloudSyncTransaction>(type, defaultDomain(), URL, keys);
    transaction->setProcessor(std::move(processor));
    // The transaction is returned before the queue has accepted it. A refusal reaches the caller
    // later, through the processor and the delegate.
    scheduleTransaction(transaction);
    return transaction;
}

void GVCloudSyncController::scheduleTransaction(const GVCloudSyncTransactionRef& transaction)
{
    PF_ASSERT_PARAM(transaction);
    GVCloudSyncErrorRef error;
    // The delegate is asked on the caller's thread. Its refusal is still reported from the queue,
    // so the processor is not called back inside this method.
    if (!delegateShouldScheduleTransaction(transaction, &error)) {
        performBlock([this, transaction, error] { transactionDidFail(transaction, error); });
        return;
    }
    performBlock([this, transaction] { scheduleTransactionOnQueue(transaction); });
}

void GVCloudSyncController::cancelScheduledTransaction(const GVCloudSyncTransactionRef& transaction)
{
    performBlock([this, transaction] {
        cancelTransaction(transaction, GVCloudSyncError::transactionCancelledErrorWithTransaction(transaction));
    });
}

void GVCloudSyncController::resolveError(const GVCloudSyncErrorRef& error, int32_t resolution)
{
    PF_ASSERT_PARAM(error);
    performBlock([this, error, resolution] { resolveErrorOnQueue(error, resolution); });
}

void GVCloudSyncController::reset()
{
    performBlock([this] { m_clampsController->reset(); });
}

bool GVCloudSyncController::isIdle()
{
    bool idle = false;
    // The current transaction also stays in the pending list until it ends, so both are empty
    // together once the work is done; during a retry it may be briefly in neither.
    performBlockAndWait([&] { idle = !m_currentTransaction && m_pendingTransactions.empty(); });
    return idle;
}

// MARK: Accepting and sending

bool GVCloudSyncController::delegateShouldScheduleTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    auto target = delegate();
    // No delegate, or one that gives no answer, counts as consent.
    if (!target || target->cloudSyncControllerShouldScheduleTransaction(*this, transaction).value_or(true))
        return true;
    *error = GVCloudSyncError::delegateCancelledErrorWithTransaction(transaction);
    return false;
}

void GVCloudSyncController::scheduleTransactionOnQueue(const GVCloudSyncTransactionRef& transaction)
{
    GVCloudSyncErrorRef error;
    if (!canScheduleTransaction(transaction, &error)) {
        transactionDidFail(transaction, error);
        return;
    }
    addPendingTransaction(transaction);
}

bool GVCloudSyncController::canScheduleTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    // The clamps come last, so a disabled controller or an incomplete transaction is reported as
    // such and not as a wait.
    return isEnabledForTransaction(transaction, error) && isTransactionValid(transaction, error)
        && clampsCanScheduleTransaction(transaction, error);
}

bool GVCloudSyncController::isEnabledForTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    if (isEnabled())
        return true;
    *error = GVCloudSyncError::cloudSyncDisabledErrorWithTransaction(transaction);
    return false;
}

bool GVCloudSyncController::isTransactionValid(const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    // A transaction made from the defaults lands here when its URL had not been set at the time it
    // was created.
    if (transaction->URL().isNull()) {
        *error = GVCloudSyncError::transactionMissingURLErrorWithTransaction(transaction);
        return false;
    }
    if (transaction->domain().isNull()) {
        *error = GVCloudSyncError::transactionMissingDomainErrorWithTransaction(transaction);
        return false;
    }
    return true;
}

bool GVCloudSyncController::clampsCanScheduleTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    return m_clampsController->canScheduleTransaction(transaction, error);
}

void GVCloudSyncController::addPendingTransaction(const GVCloudSyncTransactionRef& transaction)
{
    // The hit is counted on acceptance, not on sending, so resending the current transaction does
    // not use up the rate limit.
    m_clampsController->setTimestampForTransaction(transaction);
    m_pendingTransactions.push_back(transaction);
    processPendingTransactions();
}

void GVCloudSyncController::processPendingTransactions()
{
    // A current transaction that is waiting for a resolution or a delayed resend also holds back
    // the rest.
    if (m_currentTransaction || m_pendingTransactions.empty() || m_cancellingAll)
        return;
    // It is not taken off the list here; whoever ends it must call removePendingTransaction(), or
    // it would be sent again.
    m_currentTransaction = m_pendingTransactions.front();
    processCurrentTransaction();
}

bool GVCloudSyncController::requireUserOptInForTransaction(const GVCloudSyncTransactionRef& transaction)
{
    auto processor = transaction->processor();
    // Opt-in is the default: it is waived only by a processor that answers false, the same reading
    // the clamps use.
    return !processor || processor->requiresUserOptInForTransaction(transaction).value_or(true);
}

bool GVCloudSyncController::authenticationCanProcessTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef* error)
{
    auto authentication = authenticationController();
    // Having accepted within the last 60 s replaces the validity check. This is how a retry after
    // an authentication error gets past it.
    if (requireUserOptInForTransaction(transaction) && !m_clampsController->hasUserRecentlyAcceptedSync()) {
        if (!authentication->isAuthenticationValidForTransaction(transaction, error))
            return false;
    }
    // The one-second limit concerns authenticated requests, so a plain request skips it.
    if (!authentication->shouldAuthenticate())
        return true;
    return !m_clampsController->hasAuthenticatedTooRecentlyForTransaction(transaction, error);
}

void GVCloudSyncController::processCurrentTransaction()
{
    auto transaction = m_currentTransaction;
    if (!transaction)
        return;
    // A send made now replaces any that waits.
    ++m_sendGeneration;
    GVCloudSyncErrorRef error;
    if (!authenticationCanProcessTransaction(transaction, &error)) {
        // While this is set, the clamps refuse new transactions that need opt-in.
        // resolveErrorOnQueue() lifts it again, and until then the failed transaction stays
        // current.
        m_clampsController->setDSIDCheckTimestamp();
        transactionDidFail(transaction, error);
        return;
    }
    // The request is built anew for each send, so it picks up the authentication flag and DSID as
    // they are now.
    m_currentRequest = requestForTransaction(transaction);
    // Forgetting the last operation here makes its remaining answers fail isCurrentOperation()
    // before the new operation exists.
    m_currentOperation.reset();
    beginBackgroundTask();
    // The extra reference keeps the request alive through start(), since its callbacks can lead to
    // m_currentRequest being reset.
    auto request = m_currentRequest;
    request->start();
}

void GVCloudSyncController::resendCurrentTransactionAfter(double seconds)
{
    // Nothing runs while it waits: no background task is held, and a late answer of the last send is ignored.
    endBackgroundTask();
    m_currentOperation.reset();
    m_currentRequest.reset();
    // The wait can last minutes, and a weak reference keeps it from prolonging the controller's
    // life.
    std::weak_ptr<GVCloudSyncController> weakSelf = self();
    auto transaction = m_currentTransaction;
    uint64_t generation = ++m_sendGeneration;
    m_dispatchQueue->after(seconds, [weakSelf, transaction, generation] {
        auto strong = weakSelf.lock();
        // The transaction alone is not enough: a retry may have sent the same one meanwhile, and
        // the old timer would then send it twice. The generation tells the sends apart.
        if (strong && strong->m_currentTransaction == transaction && strong->m_sendGeneration == generation)
            strong->processCurrentTransaction();
    });
}

void GVCloudSyncController::dropCurrentTransaction()
{
    // This leaves the pending list and the deserializer alone; callers deal with those. Raising
    // the generation disarms a waiting resend.
    endBackgroundTask();
    m_currentTransaction.reset();
    m_currentOperation.reset();
    m_currentRequest.reset();
    ++m_sendGeneration;
}

std::shared_ptr<GVCloudSyncRequest> GVCloudSyncController::requestForTransaction(
    const GVCloudSyncTransactionRef& transaction)
{
    auto request = std::make_shared<GVCloudSyncRequest>(transaction);
    request->setDelegate(std::static_pointer_cast<GVCloudSyncOperationDelegate>(self()));
    auto authentication = authenticationController();
    request->setShouldAuthenticate(authentication->shouldAuthenticate());
    request->setDSID(authentication->DSID());
    request->setDomain(transaction->domain());
    return request;
}

void GVCloudSyncController::cloudSyncOperation(
    GVCloudSyncRequest& request, const std::shared_ptr<pf::net::StoreURLOperation>& operation)
{
    // The block may have been set after the transaction was accepted, so it is tested again just
    // before traffic starts.
    if (m_clampsController->isNetworkingBlocked()) {
        // Nothing would ever end a transaction whose operation is dropped here, so it fails instead.
        if (request.transaction() == m_currentTransaction)
            transactionDidFail(
                m_currentTransaction, GVCloudSyncError::networkingBlockedErrorWithTransaction(m_currentTransaction));
        return;
    }
    // The operation is recorded before it is queued, so that its first answer already matches.
    if (request.transaction() == m_currentTransaction)
        m_currentOperation = operation;
    m_operationQueue->addOperation(operation);
}

void GVCloudSyncController::cloudSyncOperationOperationDidFinish(GVCloudSyncRequest& request)
{
    // A request left over from another transaction must not finish the one that runs now.
    if (request.transaction() == m_currentTransaction)
        currentTransactionDidFinish();
}

bool GVCloudSyncController::isCurrentOperation(const pf::dispatch::Operation* operation) const
{
    // The match is by identity, and with no current transaction or operation nothing matches.
    return m_currentTransaction && m_currentOperation && m_currentOperation.get() == operation;
}

// MARK: Store operation callbacks

void GVCloudSyncController::operationFinishedWithOutput(pf::net::StoreURLOperation& operation, const pf::Value& output)
{
    // Holding the operation until the block runs also keeps its address from being reused, which
    // the identity comparison depends on.
    auto source = operation.shared_from_this();
    // Whether this send was authenticated is noted now and travels with the output; it decides
    // later how a refusal is counted.
    bool authenticated = operation.needsAuthentication();
    performBlock([this, source, output, authenticated] {
        // A cancelled send's late answer must not reach the transaction that runs now.
        if (!isCurrentOperation(source.get()))
            return;
        processOperationOutput(output, authenticated);
    });
}

void GVCloudSyncController::operationDidReceiveResponse(
    pf::net::StoreURLOperation&, const pf::net::HTTPURLResponse& response)
{
    // The answer counts whichever operation received it, since it concerns the controller as a
    // whole and not one transaction.
    if (response.statusCode != networkAuthenticationRequired)
        return;
    performBlock([this] {
        // Enabling the controller again does not lift this block; resetting the clamps does.
        m_clampsController->setNetworkingBlocked();
        // Disabled first, so that nobody sees a cancelled transaction while the controller still looks enabled; the
        // cancellation that disabling queues finds nothing left.
        setEnabled(false);
        cancelAllTransactions(GVCloudSyncError::killSwitchErrorWithTransaction(nullptr));
    });
}

void GVCloudSyncController::operationFailedWithError(pf::net::StoreURLOperation& operation, const pf::ErrorRef& error)
{
    auto source = operation.shared_from_this();
    // A null error gets code 0, which falls through to the unknown error below.
    int64_t code = error ? error->code() : 0;
    performBlock([this, source, code] {
        if (!isCurrentOperation(source.get()))
            return;
        auto transaction = m_currentTransaction;
        GVCloudSyncErrorRef failure;
        if (code == storeErrorUserCancelled)
            failure = GVCloudSyncError::userCancelledSignInErrorWithTransaction(transaction);
        else if (code == storeErrorWrongCredentials)
            failure = GVCloudSyncError::userEnteredWrongCredentialsErrorWithTransaction(transaction);
        else
            failure = GVCloudSyncError::unknownErrorWithTransaction(transaction);
        // Either sign-in failure starts the 24-hour back-off (86400 s) for transactions that need
        // opt-in. The one-second limit is started too, but only if authentication was on.
        if (code == storeErrorUserCancelled || code == storeErrorWrongCredentials) {
            m_clampsController->setUserCancelledSignIn();
            if (authenticationController()->shouldAuthenticate())
                m_clampsController->setAuthenticationRequest();
        }
        if (transaction)
            transactionDidFail(transaction, failure);
    });
}

void GVCloudSyncController::processOperationOutput(const pf::Value& output, bool operationAuthenticated)
{
    // If the controller was disabled meanwhile, the output is dropped; the cancellation queued by
    // setEnabled() ends the transaction.
    if (!m_currentTransaction || !isEnabled())
        return;
    auto transaction = m_currentTransaction;
    auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transaction, output.dictionaryValue());
    deserializer->setDelegate(std::static_pointer_cast<GVCloudsyncDeserializeOperationDelegate>(self()));
    auto authentication = authenticationController();
    // A version mismatch is deserialized like a success. Whether another send follows is decided
    // in deserializeOperationDidFinish().
    if (deserializer->success() || deserializer->versionMismatch()) {
        if (requireUserOptInForTransaction(transaction))
            authentication->resetAcceptedCredentials();
        // The next requests go out unauthenticated until the server asks for authentication again.
        authentication->setShouldAuthenticate(false);
        // It is stored before deserialize() because the finish callback ignores a deserializer
        // that is not the current one.
        m_currentDeserializer = deserializer;
        deserializer->deserialize();
    } else if (deserializer->hasBackoff()) {
        double seconds = static_cast<double>(deserializer->retrySeconds());
        // A server wait of 120 s refuses new transactions for that long, and the pending ones are
        // cancelled with the same 120 s in their errors.
        m_clampsController->backOffForTimeInterval(seconds);
        cancelAllTransactions(GVCloudSyncError::serverClampErrorWithTransaction(transaction, seconds));
    } else if (deserializer->unsupportedClient()) {
        // Unlike a 511 answer, this leaves the controller enabled; the block alone stops the
        // traffic.
        m_clampsController->setNetworkingBlocked();
        cancelAllTransactions(GVCloudSyncError::killSwitchErrorWithTransaction(transaction));
    } else if (deserializer->validationError()) {
        // Only this transaction is cancelled. Others already pending are still sent, because the
        // back-off is tested when a transaction is scheduled.
        m_clampsController->backOffForTimeInterval(validationBackOff);
        cancelTransaction(
            transaction, GVCloudSyncError::serverClampErrorWithTransaction(transaction, validationBackOff));
    } else if (deserializer->authenticationError()) {
        // A refusal of an unauthenticated send counts as 0: it only means that authentication is
        // needed, so the transaction is resent at once with it. A count of 3 waits 4 s, a count of
        // 5 waits 16 s, and a count of 6 ends the transaction.
        int32_t refusals = operationAuthenticated ? transaction->incrementAuthenticationFailureCount() : 0;
        if (refusals > authenticationRetries) {
            // Not through a resolution: the default one would renew the acceptance and send it again.
            cancelTransaction(transaction, GVCloudSyncError::storeAccountSessionExpiredWithTransaction(transaction),
                CancelReport::ProcessorOnly);
            return;
        }
        if (!requireUserOptInForTransaction(transaction) || m_clampsController->hasUserRecentlyAcceptedSync()) {
            // Without this, the one-second limit could refuse the resend that follows immediately.
            m_clampsController->clearAuthenticationRequest();
            authentication->setShouldAuthenticate(true);
            if (refusals)
                resendCurrentTransactionAfter(
                    std::min(longestAuthenticationRetryDelay, std::ldexp(firstAuthenticationRetryDelay, refusals - 1)));
            else
                processCurrentTransaction();
        } else
            transactionDidFail(transaction, GVCloudSyncError::storeAccountSessionExpiredWithTransaction(transaction));
    } else if (deserializer->genericError()) {
        GVLogCategoryDefault.error("CloudSync generic error {%@}", pf::Private(output.description()));
        m_clampsController->backOffForTimeInterval(genericErrorBackOff);
        cancelAllTransactions(GVCloudSyncError::serverClampErrorWithTransaction(transaction, genericErrorBackOff));
    } else {
        GVLogCategoryDefault.error("Cloudsync Error {%@}", pf::Private(output.description()));
        // Left current, nothing would ever end the transaction; it fails and goes through a resolution.
        transactionDidFail(transaction, GVCloudSyncError::unknownErrorWithTransaction(transaction));
    }
}

void GVCloudSyncController::deserializeOperationDidFinish(GVCloudSyncDeserializer& deserializer, bool shouldReschedule)
{
    // Cancelling the current transaction resets m_currentDeserializer, so a late finish of the old
    // one stops here.
    if (&deserializer != m_currentDeserializer.get())
        return;
    // The member may be the last owner of the object behind the reference, and the calls below can
    // reset it.
    auto keepAlive = m_currentDeserializer;
    if (deserializer.exceededInflatedResponseLimit()) {
        GVLogCategoryDefault.error("CloudSync response inflates past %llu bytes; the rest of it is not merged",
            static_cast<unsigned long long>(GVCloudSyncDeserializer::inflatedResponseLimit));
        // The transaction fails even though part of the response may have been merged, and it
        // stays current until the error is resolved.
        transactionDidFail(m_currentTransaction, GVCloudSyncError::unknownErrorWithTransaction(m_currentTransaction));
    } else if (shouldReschedule)
        processCurrentTransaction();
    else
        currentTransactionDidFinish();
    deserializer.setDelegate(nullptr);
    // The member is cleared only if it still holds this deserializer, so that one stored meanwhile
    // survives.
    if (m_currentDeserializer == keepAlive)
        m_currentDeserializer.reset();
}

// MARK: Ending transactions

void GVCloudSyncController::currentTransactionDidFinish()
{
    auto transaction = m_currentTransaction;
    if (!transaction)
        return;
    // The delegate is told later on the main thread, while the processor is told here on the
    // queue.
    delegateTransactionDidFinish(transaction);
    if (auto processor = transaction->processor())
        processor->transactionDidFinish(transaction, true, nullptr);
    removePendingTransaction(transaction);
    // The current transaction has to be gone before the next line, or nothing further would start.
    dropCurrentTransaction();
    processPendingTransactions();
}

void GVCloudSyncController::transactionDidFail(
    const GVCloudSyncTransactionRef& transaction, const GVCloudSyncErrorRef& error)
{
    // The wait for a resolution may be long, and no background time should be spent on it.
    if (transaction && transaction == m_currentTransaction)
        endBackgroundTask();
    // The transaction is neither dropped nor taken off the list here. That is left to the
    // resolution, which must therefore always follow.
    if (auto processor = transaction ? transaction->processor() : nullptr)
        processor->transactionDidFinish(transaction, false, error);
    auto keepAlive = self();
    pf::dispatch::Queue::main()->async([keepAlive, transaction, error] {
        // A delegate that returns true takes over and has to call resolveError() itself; otherwise
        // the default resolution runs.
        if (!keepAlive->delegateTransactionDidFail(transaction, error))
            keepAlive->resolveError(error, ResolutionDefault);
    });
}

void GVCloudSyncController::cancelTransaction(
    const GVCloudSyncTransactionRef& transaction, GVCloudSyncErrorRef error, CancelReport report)
{
    // The copy ties a shared error to this transaction, so that a later resolution acts on the
    // right one.
    error = error ? error->copyWithTransaction(transaction)
                  : GVCloudSyncError::transactionCancelledErrorWithTransaction(transaction);
    // Running operations are cancelled only for the current transaction; cancelling a merely
    // pending one must not disturb it.
    if (transaction == m_currentTransaction) {
        m_operationQueue->cancelAllOperations();
        dropCurrentTransaction();
        m_currentDeserializer.reset();
    }
    // Outside a resolution the failure is reported in full, which leads to a resolution that comes
    // back here. On that second pass m_resolvingError is set, so the report is not repeated and
    // the cycle ends.
    if (!m_resolvingError && report == CancelReport::Failure)
        transactionDidFail(transaction, error);
    else if (transaction != m_resolvingTransaction) {
        // The error being resolved was reported already; the others end here, told once, without the delegate.
        if (auto processor = transaction->processor())
            processor->transactionDidFinish(transaction, false, error);
    }
    removePendingTransaction(transaction);
    processPendingTransactions();
}

void GVCloudSyncController::cancelAllTransactions(const GVCloudSyncErrorRef& error)
{
    // Nothing may start between two cancellations: the next pending one would be sent only to be cancelled.
    m_cancellingAll = true;
    // The loop walks a copy because cancelTransaction() erases from the list. The current
    // transaction is still in it and so is cancelled as well.
    auto pending = m_pendingTransactions;
    for (const auto& transaction : pending)
        cancelTransaction(transaction, error->copyWithTransaction(transaction));
    m_pendingTransactions.clear();
    m_cancellingAll = false;
}

void GVCloudSyncController::removePendingTransaction(const GVCloudSyncTransactionRef& transaction)
{
    // A transaction that was refused before joining the list is not found, and that is fine.
    auto found = std::find(m_pendingTransactions.begin(), m_pendingTransactions.end(), transaction);
    if (found != m_pendingTransactions.end())
        m_pendingTransactions.erase(found);
}

// MARK: Resolutions

void GVCloudSyncController::resolveErrorOnQueue(const GVCloudSyncErrorRef& error, int32_t resolution)
{
    // The default resolution calls this method again, and only the outermost call may clear the
    // flag.
    bool outer = !m_resolvingError;
    m_resolvingError = true;
    m_resolvingTransaction = error->transaction();
    // A cancelled transaction has already been ended, so its error needs no further action.
    if (!error->isTransactionCancelledError()) {
        // An error of some other transaction must not lift the account check that the current one
        // is waiting for.
        if (error->transaction() == m_currentTransaction || !m_currentTransaction)
            m_clampsController->clearDSIDCheckTimestamp();
        if (resolution == ResolutionCancel)
            errorResolutionCancel(error);
        else if (resolution == ResolutionRetry)
            errorResolutionRetry(error);
        else
            errorResolutionDefault(error);
    }
    if (outer) {
        m_resolvingError = false;
        m_resolvingTransaction.reset();
    }
}

void GVCloudSyncController::errorResolutionRetry(const GVCloudSyncErrorRef& error)
{
    auto authentication = authenticationController();
    if (error->isAuthenticationError()) {
        // The fresh acceptance lets processCurrentTransaction() skip the validity check for the
        // next 60 s.
        m_clampsController->setUserAcceptedSyncTimestamp();
        authentication->resetAcceptedCredentials();
        // With NoStoreAccount and a DSID that is now present, the flag stays as it was; other
        // authentication errors turn authentication on.
        if (!(error->code() == GVCloudSyncError::NoStoreAccount && !authentication->DSID().isNull()))
            authentication->setShouldAuthenticate(true);
        // This sends the current transaction, whichever one the error names, and does nothing if
        // there is none.
        processCurrentTransaction();
        return;
    }
    auto transaction = error->transaction();
    if (!transaction)
        return;
    // A retry should not be refused by the hits that its own kind has collected. The other clamps
    // still apply.
    m_clampsController->clearTimestampForTransaction(transaction);
    // Queued behind itself while still current it would be sent twice, or never end.
    if (transaction == m_currentTransaction)
        dropCurrentTransaction();
    removePendingTransaction(transaction);
    // The retry takes the full path again, including the question to the delegate, and joins the
    // end of the list.
    scheduleTransaction(transaction);
}

void GVCloudSyncController::errorResolutionCancel(const GVCloudSyncErrorRef& error)
{
    // The account is shared, so an authentication error ends all pending transactions, while
    // another error ends just its own.
    if (error->isAuthenticationError())
        cancelAllTransactions(error);
    else if (error->transaction())
        cancelTransaction(error->transaction(), error);
}

void GVCloudSyncController::errorResolutionDefault(const GVCloudSyncErrorRef& error)
{
    // Only an authentication error of the current transaction is retried by default, because that
    // retry resends the current one. The rest are cancelled.
    if (error->isAuthenticationError() && error->transaction() && error->transaction() == m_currentTransaction)
        resolveErrorOnQueue(error, ResolutionRetry);
    else
        resolveErrorOnQueue(error, ResolutionCancel);
}

// MARK: Delegate and background task

bool GVCloudSyncController::delegateTransactionDidFail(
    const GVCloudSyncTransactionRef&, const GVCloudSyncErrorRef& error)
{
    // A call from another thread is a programming error and throws instead of returning a result.
    if (!pf::dispatch::Queue::isMainThread())
        throw pf::Exception("NSInternalInconsistencyException", "Delegate calls should be done on the main thread");
    auto target = delegate();
    // Without a delegate the answer is false, which makes the caller apply the default resolution.
    return target && target->cloudSyncControllerTransactionDidFailWithError(*this, error);
}

void GVCloudSyncController::delegateTransactionDidFinish(const GVCloudSyncTransactionRef& transaction)
{
    auto target = delegate();
    if (!target)
        return;
    // Both objects are held until the main thread gets to the call.
    auto keepAlive = self();
    pf::dispatch::Queue::main()->async(
        [keepAlive, target, transaction] { target->cloudSyncControllerTransactionDidFinish(*keepAlive, transaction); });
}

void GVCloudSyncController::beginBackgroundTask()
{
    // Ending the previous task first keeps at most one identifier in use, so a resend does not
    // leave one behind.
    endBackgroundTask();
    auto application = pf::Application::sharedApplication();
    // The expiration block is created before its identifier is known, so both share a holder that
    // is filled in afterwards. It is atomic because the block may run on another thread.
    auto identifier = std::make_shared<std::atomic<pf::BackgroundTaskIdentifier>>(pf::InvalidBackgroundTask);
    identifier->store(application->beginBackgroundTask([application, identifier] {
        auto held = identifier->load();
        if (held != pf::InvalidBackgroundTask)
            application->endBackgroundTask(held);
    }));
    m_backgroundTaskIdentifier = identifier->load();
}

void GVCloudSyncController::endBackgroundTask()
{
    // Several paths end the task, some twice for one transaction; the reset identifier turns the
    // second call into a no-op.
    if (m_backgroundTaskIdentifier == pf::InvalidBackgroundTask)
        return;
    pf::Application::sharedApplication()->endBackgroundTask(m_backgroundTaskIdentifier);
    m_backgroundTaskIdentifier = pf::InvalidBackgroundTask;
}
