/*
 * Delivers named signals without a payload inside the process: each handler runs on the queue it
 * was registered with and receives its token. One mutex-guarded registry maps tokens to
 * registrations. Posting copies the matches under the lock and dispatches after releasing it, and
 * each block looks its token up again before calling the handler.
 */
#include "platform/notifications/Notify.h"

#include <map>
#include <mutex>
#include <vector>

namespace pf::notify {

namespace {

    struct Registration {
        String name;
        std::shared_ptr<dispatch::Queue> queue;
        std::shared_ptr<Handler> handler;
    };

    struct Registry {
        std::mutex mutex;
        // Starts at 1 because 0 is the answer for a refused registration. Cancelled tokens are not
        // handed out again, so a late block cannot take a newer registration for its own.
        int nextToken { 1 };
        std::map<int, Registration> registrations;
    };

    Registry& registry()
    {
        static Registry* registry = new Registry;
        return *registry;
    }

} // namespace

int registerDispatch(const String& name, std::shared_ptr<dispatch::Queue> queue, Handler handler)
{
    if (name.isEmpty() || !queue)
        return 0;
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    int token = shared.nextToken++;
    shared.registrations.emplace(
        token, Registration { name, std::move(queue), std::make_shared<Handler>(std::move(handler)) });
    return token;
}

Status cancel(int token)
{
    // Declared before the lock so that it is destroyed after the unlock: dropping the last
    // reference to a handler destroys what it captured, and those destructors may call back into
    // the registry.
    Registration removed;
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto it = shared.registrations.find(token);
    if (it == shared.registrations.end())
        return StatusInvalidToken;
    removed = std::move(it->second);
    shared.registrations.erase(it);
    return StatusOK;
}

Status post(const String& name)
{
    if (name.isEmpty())
        return StatusInvalidName;
    std::vector<std::pair<int, Registration>> due;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (auto& [token, registration] : shared.registrations) {
            if (registration.name.characters() == name.characters())
                due.emplace_back(token, registration);
        }
    }
    for (auto& [token, registration] : due) {
        registration.queue->async([token = token, handler = registration.handler] {
            // A registration cancelled before its delivery ran is not called.
            bool live;
            {
                auto& shared = registry();
                std::lock_guard lock(shared.mutex);
                live = shared.registrations.count(token) > 0;
            }
            // The lock is already released here, so a handler may itself register, cancel or post.
            if (live && *handler)
                (*handler)(token);
        });
    }
    return StatusOK;
}

} // namespace pf::notify
