/*
 * Runs a subclass's work between a started and a finished message and carries these, along with
 * progress, cancellation and errors, to a delegate held weakly. main() sets the order;
 * performDelegateSelector() picks the thread on which a message arrives, while sendError()
 * delivers on its own because it waits. The operation can also hold one background task of the
 * application, which is released on finishing, on expiry with the suspend handler, or at the
 * latest on destruction. The delegate and the task identifier each have their own mutex.
 */
#include "framework/Utilities/GVOperation.h"

#include "platform/dispatch/Clock.h"

namespace {

// Told apart from every other handler by its type.
struct SuspendOperationHandler {
    // Empty because setBackgroundExpirationHandler() recognizes the type and installs a handler of
    // its own instead.
    void operator()() const { }
};

} // namespace

const GVOperationBackgroundHandler GVOperationCancelOperationBackgroundHandler;
const GVOperationBackgroundHandler GVOperationSuspendOperationBackgroundHandler = SuspendOperationHandler();

GVOperation::~GVOperation()
{
    endHeldBackgroundTask();
}

std::shared_ptr<GVOperationDelegate> GVOperation::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate.lock();
}

void GVOperation::setDelegate(const std::shared_ptr<GVOperationDelegate>& delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

void GVOperation::removeDelegateIfEqual(const GVOperationDelegate* delegate)
{
    // Comparing and clearing under one lock keeps a delegate set meanwhile by another thread from
    // being removed.
    std::lock_guard lock(m_delegateMutex);
    auto current = m_delegate.lock();
    if (current && current.get() == delegate)
        m_delegate.reset();
}

pf::BackgroundTaskIdentifier GVOperation::backgroundTaskID() const
{
    std::lock_guard lock(m_backgroundMutex);
    return m_backgroundTaskID;
}

bool GVOperation::isRel0400OrLater()
{
    return pf::Application::sharedApplication()->supportsBackgroundTasks();
}

void GVOperation::setThreadPriority(double priority)
{
    if (isRel0400OrLater())
        Operation::setThreadPriority(priority);
}

void GVOperation::setBackgroundExpirationHandler(const GVOperationBackgroundHandler& handler)
{
    auto application = pf::Application::sharedApplication();
    if (!application->supportsBackgroundTasks())
        return;
    // Weak, so the handler handed to the application does not keep the operation alive.
    // shared_from_this() needs an operation already owned by a shared_ptr, which rules out calling
    // this from a constructor.
    std::weak_ptr<GVOperation> weakThis = std::static_pointer_cast<GVOperation>(shared_from_this());
    GVOperationBackgroundHandler installed;
    if (!handler) {
        // Expiry only requests cancellation; the task is ended by sendFinishedMessage() once
        // performOperation() has returned.
        installed = [weakThis] {
            if (auto operation = weakThis.lock())
                operation->cancel();
        };
    } else if (handler.target<SuspendOperationHandler>()) {
        installed = [weakThis] {
            if (auto operation = weakThis.lock())
                operation->endHeldBackgroundTask();
        };
    } else
        installed = handler;
    // The new task begins before the previous one ends, so replacing a handler leaves no gap
    // between them.
    auto identifier = application->beginBackgroundTask(std::move(installed));
    pf::BackgroundTaskIdentifier previous;
    {
        std::lock_guard lock(m_backgroundMutex);
        previous = m_backgroundTaskID;
        m_backgroundTaskID = identifier;
    }
    // One task at a time: a second call replaces the first rather than leaking it.
    if (previous != pf::InvalidBackgroundTask)
        application->endBackgroundTask(previous);
}

void GVOperation::endHeldBackgroundTask()
{
    pf::BackgroundTaskIdentifier identifier;
    {
        // Reading and clearing in one step lets expiry, finishing and destruction all call this
        // while each task is ended once.
        std::lock_guard lock(m_backgroundMutex);
        identifier = m_backgroundTaskID;
        m_backgroundTaskID = pf::InvalidBackgroundTask;
    }
    if (identifier != pf::InvalidBackgroundTask)
        pf::Application::sharedApplication()->endBackgroundTask(identifier);
}

void GVOperation::main()
{
    sendStartedMessage();
    performOperation();
    // A cancelled operation sends both messages, cancelled first, so a delegate can rely on
    // finished as the last of the run.
    if (isCancelled())
        sendCancelledMessage();
    sendFinishedMessage();
}

void GVOperation::performDelegateSelector(Message message)
{
    auto target = delegate();
    if (!target)
        return;
    auto self = std::static_pointer_cast<GVOperation>(shared_from_this());
    auto queue = target->operationResponseThread(*this);
    if (queue && !queue->isCurrent()) {
        // The block holds delegate and operation strongly, so both live until delivery, even if
        // the delegate is replaced in the meantime.
        queue->async([target, self, message] { ((*target).*message)(*self); });
        return;
    }
    ((*target).*message)(*this);
}

void GVOperation::sendStartedMessage()
{
    m_lastUpdate = pf::Clock::now();
    performDelegateSelector(&GVOperationDelegate::operationStarted);
}

void GVOperation::sendHasProgressMessage()
{
    double now = pf::Clock::now();
    // The start also sets m_lastUpdate, so the first progress message waits a full interval. With
    // interval 0.5 and a start at 10.0, a call at 10.3 is dropped and one at 10.5 is sent.
    if (m_lastUpdate + m_progressUpdateInterval > now)
        return;
    performDelegateSelector(&GVOperationDelegate::operationHasProgress);
    m_lastUpdate = now;
}

void GVOperation::sendFinishedMessage()
{
    // An override that does not call this version leaves the background task held until
    // destruction.
    endHeldBackgroundTask();
    performDelegateSelector(&GVOperationDelegate::operationFinished);
}

void GVOperation::sendCancelledMessage()
{
    performDelegateSelector(&GVOperationDelegate::operationCancelled);
}

void GVOperation::sendError(const pf::ErrorRef& error)
{
    auto target = delegate();
    if (!target)
        return;
    auto queue = target->operationResponseThread(*this);
    if (queue && !queue->isCurrent())
        queue->sync([&] { target->operationHasError(*this, error); });
    else
        target->operationHasError(*this, error);
}
