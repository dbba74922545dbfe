#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/dispatch/Queue.h"

#include <memory>
#include <set>

// An operation queue that can also take an operation after a delay. A delayed operation is listed and counted from
// shortly after its addition (the addition is asynchronous) until it joins the queue or the queue's cancellation
// drops it; one cancelled while it waits never joins and stays listed until cancelAllOperations() or disposal.
class GVOperationQueue : public pf::dispatch::OperationQueue {
public:
    static std::shared_ptr<GVOperationQueue> create();
    ~GVOperationQueue() override;

    using OperationQueue::addOperation;
    // The delay counts from this call, in pf::Clock monotonic seconds. The waiting step does not keep the queue alive.
    void addOperation(const pf::dispatch::OperationRef&, double afterDelay);

    void cancelAllOperations() override;
    // The queued operations followed by the delayed ones.
    std::vector<pf::dispatch::OperationRef> operations() const override;
    uint64_t operationCount() const override;

private:
    GVOperationQueue();
    void onPrivateQueue(const std::function<void()>&) const;

    std::set<pf::dispatch::OperationRef> m_scheduledOperations;
    std::shared_ptr<pf::dispatch::Queue> m_queue;
};
