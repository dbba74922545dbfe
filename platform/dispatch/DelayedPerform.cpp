/*
 * Files each delayed block in a shared list next to the run loop timer that will fire it. Being in
 * that list is what makes a request live: firing and cancelling both remove it under the
 * registry's mutex, so whichever comes first decides whether the work runs.
 */
#include "platform/dispatch/DelayedPerform.h"

#include "platform/dispatch/RunLoopTimer.h"

#include <list>
#include <memory>
#include <mutex>

namespace pf::dispatch {

namespace {

    struct Request {
        const void* target;
        std::string name;
        std::function<void()> work;
        std::shared_ptr<RunLoopTimer> timer;
    };

    struct Registry {
        std::mutex mutex;
        std::list<std::shared_ptr<Request>> requests;
    };

    Registry& registry()
    {
        // Never deleted, so it stays usable during static destruction.
        static Registry* shared = new Registry;
        return *shared;
    }

} // namespace

void performAfterDelay(const void* target, const std::string& name, double delay, std::function<void()> work)
{
    auto request = std::make_shared<Request>();
    request->target = target;
    request->name = name;
    request->work = std::move(work);
    // The request owns its timer, so a strong reference in the timer's block would form a cycle.
    std::weak_ptr<Request> weak = request;
    auto& shared = registry();
    // Held until the request is listed. A timer firing straight away on the main thread waits for
    // this lock; otherwise it could miss the request and drop the work as cancelled.
    std::lock_guard lock(shared.mutex);
    request->timer = RunLoopTimer::scheduledTimer(delay, false, [weak](RunLoopTimer&) {
        auto request = weak.lock();
        if (!request)
            return;
        std::function<void()> work;
        {
            auto& shared = registry();
            std::lock_guard lock(shared.mutex);
            auto before = shared.requests.size();
            shared.requests.remove(request);
            if (shared.requests.size() == before)
                return; // cancelled meanwhile
            work = std::move(request->work);
        }
        // Runs without the lock, so the work may itself file or cancel requests.
        if (work)
            work();
    });
    shared.requests.push_back(std::move(request));
}

void cancelPreviousPerformRequests(const void* target, const std::string& name)
{
    std::list<std::shared_ptr<Request>> cancelled;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (auto it = shared.requests.begin(); it != shared.requests.end();) {
            if ((*it)->target == target && (name.empty() || (*it)->name == name)) {
                cancelled.push_back(*it);
                it = shared.requests.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A timer block that has already begun finds its request gone from the list and returns
    // without running the work.
    for (const auto& request : cancelled)
        request->timer->invalidate();
}

size_t pendingPerformRequestCount(const void* target)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    size_t count = 0;
    for (const auto& request : shared.requests)
        count += request->target == target;
    return count;
}

} // namespace pf::dispatch
