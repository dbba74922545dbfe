#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/notifications/Notification.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// Process-local notifications. An observer names what it wants (a name, or empty for any; a sender, or null for any)
// and gets each matching post either on the posting thread, before post() returns, or asynchronously on a queue.
// Observers may be added and removed from any thread, also from inside a delivery: one added during a post does not
// get that post, one removed during a post is not called after its removal.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    class Observer;
    using Token = std::shared_ptr<Observer>;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    static std::shared_ptr<NotificationCenter> create();
    // The default centre for a post made now, read without a lock or a reference count: for frequent posters. Not to
    // be kept; it stays valid, emptied, after a shared-instance reset replaces it.
    static NotificationCenter& defaultCenterReference();

    // queue null: delivered on the posting thread. The sender is matched by identity and not kept alive.
    Token addObserver(const String& name, const ObjectRef& sender, std::shared_ptr<dispatch::Queue>, Handler);
    // Delivered on the posting thread and filed under an owner (usually the observing object) so that
    // removeObserver(owner, ...) finds it.
    Token addObserver(const void* owner, Handler, const String& name, const ObjectRef& sender);

    void removeObserver(const Token&);
    // Removes the owner's observers; a non-empty name or a sender narrows it to those registered with exactly them.
    void removeObserver(const void* owner, const String& name = String(), const ObjectRef& sender = nullptr);

    void post(const Notification&);
    void post(const String& name, const ObjectRef& sender = nullptr, const Dictionary& userInfo = {});

private:
    NotificationCenter() = default;
    Token add(
        const void* owner, const String& name, const ObjectRef& sender, std::shared_ptr<dispatch::Queue>, Handler);
    std::vector<Token> observersOf(const String& name, const Object* sender);
    static void deliver(const Notification&, const std::vector<Token>& observers);

    std::mutex m_mutex;
    std::vector<Token> m_observers;
};

} // namespace pf
