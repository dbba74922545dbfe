#pragma once

#include "framework/CloudSync/GVCloudSyncClampsController.h"
#include "framework/CloudSync/GVCloudSyncControllerDelegate.h"
#include "framework/CloudSync/GVCloudSyncDeserializer.h"
#include "framework/CloudSync/GVCloudSyncError.h"
#include "framework/CloudSync/GVCloudSyncOperationDelegate.h"
#include "framework/CloudSync/GVCloudSyncStoreAuthenticationController.h"
#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "framework/CloudSync/GVCloudsyncDeserializeOperationDelegate.h"
#include "platform/dispatch/Operation.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class GVCloudSyncRequest;
class GVCloudSyncTransactionProcessing;

// The key-value cloud sync engine. Transactions are checked (enabled, complete, clamps), queued and sent one at a
// time; the server's status decides what happens to them; every failure reaches the processor and then the
// delegate on the main thread, followed by a resolution (default, retry, cancel). All state lives on one serial
// queue; the exchange runs on an operation queue of width one while a background task keeps the application alive.
// Whoever creates the controller sets the two URLs and the domain; none is built in.
//
// The store's authentication error (-4) to a request sent without authentication sends it again at once,
// authenticated. The same answer to an authenticated request sends it again 1 s later, then 2 s, 4 s ... (at most
// 5 minutes) later; the sixth such answer cancels the transaction with -1004, told to its processor alone (no
// resolution, which would send it again). The count is kept on the transaction.
class GVCloudSyncController : public pf::Object,
                              public GVCloudSyncOperationDelegate,
                              public GVCloudsyncDeserializeOperationDelegate {
public:
    enum Resolution : int32_t { ResolutionDefault = 0, ResolutionRetry = 1, ResolutionCancel = 2 };

    static std::shared_ptr<GVCloudSyncController> create();
    ~GVCloudSyncController() override;

    // Any thread. Answer the new transaction, already submitted.
    GVCloudSyncTransactionRef scheduleGetTransactionWithKeys(
        const std::vector<pf::String>& keys, std::shared_ptr<GVCloudSyncTransactionProcessing> processor);
    GVCloudSyncTransactionRef scheduleSetTransactionWithKeys(
        const std::vector<pf::String>& keys, std::shared_ptr<GVCloudSyncTransactionProcessing> processor);
    // Asks the delegate on the calling thread, then accepts or refuses on the queue.
    void scheduleTransaction(const GVCloudSyncTransactionRef&);
    void cancelScheduledTransaction(const GVCloudSyncTransactionRef&);
    void resolveError(const GVCloudSyncErrorRef&, int32_t resolution);
    void reset();
    // Blocks until the queue answers; never call it on the controller's queue.
    bool isIdle();
    void performBlock(std::function<void()>);
    void performBlockAndWait(const std::function<void()>&);

    std::shared_ptr<GVCloudSyncControllerDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<GVCloudSyncControllerDelegate>&);
    pf::URL defaultGetURL() const;
    void setDefaultGetURL(const pf::URL&);
    pf::URL defaultSetURL() const;
    void setDefaultSetURL(const pf::URL&);
    pf::String defaultDomain() const;
    void setDefaultDomain(const pf::String&);
    bool isEnabled() const { return m_enabled.load(); }
    // Enabling starts what is pending; disabling cancels everything with -2006.
    void setEnabled(bool);
    std::shared_ptr<GVCloudSyncStoreAuthenticationController> authenticationController() const;
    // Queue-bound state, for the controller's own queue (tests read it through performBlockAndWait).
    bool isResolvingError() const { return m_resolvingError; }
    const std::vector<GVCloudSyncTransactionRef>& pendingTransactions() const { return m_pendingTransactions; }
    const std::shared_ptr<GVCloudSyncClampsController>& clampsController() const { return m_clampsController; }
    const GVCloudSyncTransactionRef& currentTransaction() const { return m_currentTransaction; }
    const std::shared_ptr<pf::dispatch::OperationQueue>& operationQueue() const { return m_operationQueue; }
    const std::shared_ptr<GVCloudSyncDeserializer>& currentDeserializer() const { return m_currentDeserializer; }
    const pf::dispatch::QueueRef& dispatchQueue() const { return m_dispatchQueue; }
    pf::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return m_backgroundTaskIdentifier; }

    // GVCloudSyncOperationDelegate and the store operation's callbacks (store threads).
    void cloudSyncOperation(GVCloudSyncRequest&, const std::shared_ptr<pf::net::StoreURLOperation>&) override;
    void cloudSyncOperationOperationDidFinish(GVCloudSyncRequest&) override;
    void operationFinishedWithOutput(pf::net::StoreURLOperation&, const pf::Value& output) override;
    void operationDidReceiveResponse(pf::net::StoreURLOperation&, const pf::net::HTTPURLResponse&) override;
    void operationFailedWithError(pf::net::StoreURLOperation&, const pf::ErrorRef&) override;
    // GVCloudsyncDeserializeOperationDelegate.
    void deserializeOperationDidFinish(GVCloudSyncDeserializer&, bool shouldReschedule) override;

    pf::String className() const override { return "GVCloudSyncController"; }

private:
    GVCloudSyncController();
    std::shared_ptr<GVCloudSyncController> self();

    void scheduleTransactionOnQueue(const GVCloudSyncTransactionRef&);
    bool canScheduleTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool isEnabledForTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool isTransactionValid(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool clampsCanScheduleTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool authenticationCanProcessTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    void addPendingTransaction(const GVCloudSyncTransactionRef&);
    void processPendingTransactions();
    void processCurrentTransaction();
    std::shared_ptr<GVCloudSyncRequest> requestForTransaction(const GVCloudSyncTransactionRef&);
    GVCloudSyncTransactionRef scheduleTransactionWithType(int32_t type, const pf::URL&,
        const std::vector<pf::String>& keys, std::shared_ptr<GVCloudSyncTransactionProcessing>);
    void processOperationOutput(const pf::Value& output, bool operationAuthenticated);
    bool requireUserOptInForTransaction(const GVCloudSyncTransactionRef&);
    void currentTransactionDidFinish();
    void transactionDidFail(const GVCloudSyncTransactionRef&, const GVCloudSyncErrorRef&);
    // How a cancelled transaction is reported: as a failure (processor, delegate, resolution), or to its processor
    // alone.
    enum class CancelReport { Failure, ProcessorOnly };
    void cancelTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef, CancelReport = CancelReport::Failure);
    void cancelAllTransactions(const GVCloudSyncErrorRef&);
    void resolveErrorOnQueue(const GVCloudSyncErrorRef&, int32_t resolution);
    void errorResolutionRetry(const GVCloudSyncErrorRef&);
    void errorResolutionCancel(const GVCloudSyncErrorRef&);
    void errorResolutionDefault(const GVCloudSyncErrorRef&);
    bool delegateShouldScheduleTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef*);
    bool delegateTransactionDidFail(const GVCloudSyncTransactionRef&, const GVCloudSyncErrorRef&);
    void delegateTransactionDidFinish(const GVCloudSyncTransactionRef&);
    void beginBackgroundTask();
    void endBackgroundTask();
    // Whether the operation is the one the current send started.
    bool isCurrentOperation(const pf::dispatch::Operation*) const;
    void removePendingTransaction(const GVCloudSyncTransactionRef&);
    // Sends the current transaction again once the seconds have passed, unless it has ended or was sent meanwhile.
    void resendCurrentTransactionAfter(double seconds);
    // Ends the current send and forgets the transaction (and any resend that waits for it).
    void dropCurrentTransaction();
    void defaultsDidChange(bool changed);

    mutable std::mutex m_propertyLock; // guards the delegate, the URLs, the domain and the authentication controller
    std::weak_ptr<GVCloudSyncControllerDelegate> m_delegate;
    pf::URL m_defaultGetURL;
    pf::URL m_defaultSetURL;
    pf::String m_defaultDomain;
    std::atomic<bool> m_enabled { true };
    std::shared_ptr<GVCloudSyncStoreAuthenticationController> m_authenticationController;

    // Queue-bound from here on.
    bool m_resolvingError { false };
    GVCloudSyncTransactionRef m_resolvingTransaction;
    bool m_cancellingAll { false };
    std::vector<GVCloudSyncTransactionRef> m_pendingTransactions;
    std::shared_ptr<GVCloudSyncClampsController> m_clampsController;
    GVCloudSyncTransactionRef m_currentTransaction;
    std::shared_ptr<pf::dispatch::OperationQueue> m_operationQueue;
    std::shared_ptr<GVCloudSyncDeserializer> m_currentDeserializer;
    pf::dispatch::QueueRef m_dispatchQueue;
    pf::BackgroundTaskIdentifier m_backgroundTaskIdentifier { pf::InvalidBackgroundTask };
    std::shared_ptr<GVCloudSyncRequest> m_currentRequest;
    std::shared_ptr<pf::dispatch::Operation> m_currentOperation;
    uint64_t m_sendGeneration { 0 }; // counts sends and drops, so that a delayed resend knows it is still wanted
};
