#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A stand-in receiver for delayed performs: the pending perform holds the proxy, never the target, which the proxy
// references weakly, so a perform that comes due after the target has gone is dropped quietly. Messages sent
// through the proxy reach the live target directly (target()); one whose target has gone answers nothing.
template <typename Target> class GVPerformSelectorProxy : public pf::Object {
public:
    using Selector = std::function<void(Target&)>;

    explicit GVPerformSelectorProxy(const std::shared_ptr<Target>& target)
        : m_weakTarget(target)
    {
    }
    ~GVPerformSelectorProxy() override { teardown(); }

    std::shared_ptr<Target> target() const
    {
        std::lock_guard lock(m_mutex);
        return m_weakTarget.lock();
    }

    // Runs the selector on the target after delay seconds of pf::Clock time, on the queue that asks (the main
    // queue for code that no queue runs).
    void performSelector(Selector selector, double delay)
    {
        auto queue = pf::dispatch::Queue::current();
        if (!queue)
            queue = pf::dispatch::Queue::main();
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_pending, [](auto& pending) { return pending.cancelled->load() || pending.done->load(); });
            m_pending.push_back({ queue, cancelled, done });
        }
        auto self = std::static_pointer_cast<GVPerformSelectorProxy>(shared_from_this());
        queue->after(delay, [self, selector = std::move(selector), cancelled, done] {
            done->store(true);
            if (cancelled->load())
                return;
            if (auto target = self->target())
                selector(*target);
        });
    }

    // Sends a message through the proxy: the target's answer, or nothing once it has gone.
    template <typename Message>
    auto forward(Message&& message) -> std::optional<decltype(message(std::declval<Target&>()))>
    {
        if (auto target = this->target())
            return message(*target);
        return std::nullopt;
    }

    // Forgets the target and cancels the pending performs asked for from the calling queue.
    void teardown()
    {
        auto queue = pf::dispatch::Queue::current();
        if (!queue)
            queue = pf::dispatch::Queue::main();
        std::lock_guard lock(m_mutex);
        m_weakTarget.reset();
        for (auto& pending : m_pending) {
            if (pending.queue.lock() == queue)
                pending.cancelled->store(true);
        }
    }

    pf::String className() const override { return "GVPerformSelectorProxy"; }

private:
    struct Pending {
        std::weak_ptr<pf::dispatch::Queue> queue;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<std::atomic<bool>> done;
    };

    mutable std::mutex m_mutex;
    std::weak_ptr<Target> m_weakTarget;
    std::vector<Pending> m_pending;
};
