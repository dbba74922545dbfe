#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Application.h"

#include <functional>
#include <memory>

class GVOperation;

// Every message is optional and takes the operation first.
class GVOperationDelegate {
public:
    virtual ~GVOperationDelegate() = default;
    virtual void operationStarted(GVOperation&) { }
    virtual void operationHasProgress(GVOperation&) { }
    virtual void operationFinished(GVOperation&) { }
    virtual void operationCancelled(GVOperation&) { }
    virtual void operationHasError(GVOperation&, const pf::ErrorRef&) { }
    // The serial queue (the main queue, say) on which the delegate wants its messages; null: the operation's own
    // thread, at once.
    virtual std::shared_ptr<pf::dispatch::Queue> operationResponseThread(GVOperation&) { return nullptr; }
};

using GVOperationBackgroundHandler = std::function<void()>;

// The null handler: the background task's expiry cancels the operation.
extern const GVOperationBackgroundHandler GVOperationCancelOperationBackgroundHandler;
// The expiry ends the background task and lets the operation run on.
extern const GVOperationBackgroundHandler GVOperationSuspendOperationBackgroundHandler;

// The base of the framework's background operations: tells its delegate (not owned) when it starts, makes progress,
// finishes, is cancelled or fails, on the delegate's response queue when it names one. Messages about the run are
// sent from the thread running the operation; those going to a response queue are queued without waiting, except
// errors, which wait until the delegate has seen them.
class GVOperation : public pf::dispatch::Operation {
public:
    GVOperation() = default;
    ~GVOperation() override;

    std::shared_ptr<GVOperationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<GVOperationDelegate>&);
    // Clears the delegate only when it is the given one.
    void removeDelegateIfEqual(const GVOperationDelegate*);

    double progress() const { return m_progress; }
    void setProgress(double progress) { m_progress = progress; }
    double progressUpdateInterval() const { return m_progressUpdateInterval; }
    void setProgressUpdateInterval(double interval) { m_progressUpdateInterval = interval; }
    double lastUpdate() const { return m_lastUpdate; }
    pf::BackgroundTaskIdentifier backgroundTaskID() const;

    // Whether the application offers background tasks.
    static bool isRel0400OrLater();
    void setThreadPriority(double);
    // Holds a background task of the application until the finished message (or, with the suspend handler, until
    // the task expires). Does nothing when the application offers none.
    void setBackgroundExpirationHandler(const GVOperationBackgroundHandler&);

    void main() override;
    // The subclass's work; empty here.
    virtual void performOperation() { }

    virtual void sendStartedMessage();
    void sendHasProgressMessage();
    virtual void sendFinishedMessage();
    void sendCancelledMessage();
    void sendError(const pf::ErrorRef&);

private:
    using Message = void (GVOperationDelegate::*)(GVOperation&);
    void performDelegateSelector(Message);
    void endHeldBackgroundTask();

    mutable std::mutex m_delegateMutex;
    std::weak_ptr<GVOperationDelegate> m_delegate;
    double m_progressUpdateInterval { 0 };
    double m_progress { 0 };
    double m_lastUpdate { 0 };
    mutable std::mutex m_backgroundMutex;
    pf::BackgroundTaskIdentifier m_backgroundTaskID { pf::InvalidBackgroundTask };
};
