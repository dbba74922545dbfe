/*
 * Adds delayed operations to the platform's operation queue. Waiting operations sit in a set that
 * is touched only on a private dispatch queue, which serves as its lock; when the delay is over, a
 * step on that queue moves the operation into the base queue. Listing, counting and cancelling
 * cover both places.
 */
#include "framework/Utilities/GVOperationQueue.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cmath>

GVOperationQueue::GVOperationQueue()
    : OperationQueue("GVOperationQueue")
{
    m_queue = pf::dispatch::Queue::create(
        pf::format("%@-%p", pf::String("GVOperationQueue"), static_cast<const void*>(this)).utf8());
}

std::shared_ptr<GVOperationQueue> GVOperationQueue::create()
{
    // make_shared cannot reach the private constructor. Shared ownership is required because
    // addOperation() calls shared_from_this().
    return std::shared_ptr<GVOperationQueue>(new GVOperationQueue);
}

GVOperationQueue::~GVOperationQueue()
{
    // The last reference can go inside the delayed step itself, on the private queue, where a sync would deadlock.
    onPrivateQueue([this] {
        for (auto& operation : m_scheduledOperations)
            operation->cancel();
        m_scheduledOperations.clear();
    });
}

void GVOperationQueue::onPrivateQueue(const std::function<void()>& block) const
{
    // The block has run by the time this returns, so callers may capture locals by reference.
    if (m_queue->isCurrent())
        block();
    else
        m_queue->sync(block);
}

void GVOperationQueue::addOperation(const pf::dispatch::OperationRef& operation, double afterDelay)
{
    // A negative or NaN delay counts as zero. The due time is fixed here so that waiting for the
    // private queue does not lengthen the delay: due at 105 and reached at 102, the step waits 3
    // seconds.
    double due = pf::Clock::monotonic() + (std::isnan(afterDelay) ? 0.0 : std::max(0.0, afterDelay));
    std::weak_ptr<GVOperationQueue> weakThis = std::static_pointer_cast<GVOperationQueue>(shared_from_this());
    m_queue->async([weakThis, operation, due] {
        auto self = weakThis.lock();
        if (!self)
            return;
        self->m_scheduledOperations.insert(operation);
        self->m_queue->after(std::max(0.0, due - pf::Clock::monotonic()), [weakThis, operation] {
            // Cancelling does not remove the timer; the step still comes due and ends here.
            if (operation->isCancelled())
                return;
            auto self = weakThis.lock();
            if (!self)
                return;
            self->m_scheduledOperations.erase(operation);
            self->OperationQueue::addOperation(operation);
        });
    });
}

void GVOperationQueue::cancelAllOperations()
{
    // Waiting operations go first: in the other order, one could join the base queue after that
    // had been cancelled and still run.
    onPrivateQueue([this] {
        for (auto& operation : m_scheduledOperations)
            operation->cancel();
        m_scheduledOperations.clear();
    });
    OperationQueue::cancelAllOperations();
}

std::vector<pf::dispatch::OperationRef> GVOperationQueue::operations() const
{
    std::vector<pf::dispatch::OperationRef> all;
    // Both lists are read in one private step, so an operation on its way from one to the other is
    // neither missed nor listed twice.
    onPrivateQueue([&] {
        all = OperationQueue::operations();
        all.insert(all.end(), m_scheduledOperations.begin(), m_scheduledOperations.end());
    });
    return all;
}

uint64_t GVOperationQueue::operationCount() const
{
    uint64_t scheduled = 0;
    onPrivateQueue([&] { scheduled = m_scheduledOperations.size(); });
    return OperationQueue::operationCount() + scheduled;
}
