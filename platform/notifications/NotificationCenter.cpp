#include "platform/notifications/NotificationCenter.h"

#include "platform/dispatch/Testing.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace pf {

namespace {

    // Posted names are long and share their first characters: compared as bytes in one go, not unit by unit.
    bool sameCharacters(const String& a, const String& b)
    {
        const auto& left = a.characters();
        const auto& right = b.characters();
        return left.size() == right.size()
            && std::memcmp(left.data(), right.data(), left.size() * sizeof(char16_t)) == 0;
    }

} // namespace

class NotificationCenter::Observer {
public:
    const void* owner;
    String name;
    const Object* senderIdentity;
    std::weak_ptr<Object> sender;
    std::shared_ptr<dispatch::Queue> queue;
    Handler handler;
    std::atomic<bool> removed { false };

    bool matches(const String& postedName, const Object* postedSender) const
    {
        if (!name.isEmpty() && !sameCharacters(name, postedName))
            return false;
        if (!senderIdentity)
            return true;
        // An observed sender that has gone matches nothing, even a new object at its address.
        return postedSender == senderIdentity && !sender.expired();
    }
};

namespace {

    struct DefaultCenter {
        std::mutex mutex;
        std::shared_ptr<NotificationCenter> center;
        // The centre above, read without the lock by frequent posters. A centre dropped by a reset is kept (emptied
        // of its observers once nobody else holds it) so that a reference read just before the reset stays valid.
        std::atomic<NotificationCenter*> current { nullptr };
        // Dropped centres that someone still held at the last reset; emptied ones move to `retired`, which later
        // resets do not walk again (a reset per test would otherwise walk every centre of the run).
        std::vector<std::shared_ptr<NotificationCenter>> dropped;
        std::vector<std::shared_ptr<NotificationCenter>> retired;
    };

    DefaultCenter& defaultCenterSlot()
    {
        static DefaultCenter* slot = new DefaultCenter;
        return *slot;
    }

} // namespace

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter()
{
    auto& slot = defaultCenterSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.center) {
        slot.center = create();
        slot.current.store(slot.center.get(), std::memory_order_release);
        testing::registerSharedInstanceReset("pf::NotificationCenter::defaultCenter", [] {
            auto& slot = defaultCenterSlot();
            std::vector<Token> observers; // released outside the locks, as the dropped centre's would have been
            std::lock_guard lock(slot.mutex);
            if (!slot.center)
                return;
            slot.current.store(nullptr, std::memory_order_release);
            slot.dropped.push_back(std::move(slot.center));
            auto held = slot.dropped.begin();
            for (auto& old : slot.dropped) {
                // Only the slot holds it: nobody can reach its observers but a post already under way.
                if (old.use_count() == 1) {
                    std::lock_guard oldLock(old->m_mutex);
                    for (auto& observer : old->m_observers)
                        observers.push_back(std::move(observer));
                    old->m_observers.clear();
                    slot.retired.push_back(std::move(old));
                } else {
                    if (&*held != &old)
                        *held = std::move(old);
                    ++held;
                }
            }
            slot.dropped.erase(held, slot.dropped.end());
        });
    }
    return slot.center;
}

NotificationCenter& NotificationCenter::defaultCenterReference()
{
    if (auto* center = defaultCenterSlot().current.load(std::memory_order_acquire))
        return *center;
    return *defaultCenter();
}

std::shared_ptr<NotificationCenter> NotificationCenter::create()
{
    return std::shared_ptr<NotificationCenter>(new NotificationCenter);
}

NotificationCenter::Token NotificationCenter::add(const void* owner, const String& name, const ObjectRef& sender,
    std::shared_ptr<dispatch::Queue> queue, Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->owner = owner;
    observer->name = name;
    observer->senderIdentity = sender.get();
    observer->sender = sender;
    observer->queue = std::move(queue);
    observer->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    m_observers.push_back(observer);
    return observer;
}

NotificationCenter::Token NotificationCenter::addObserver(
    const String& name, const ObjectRef& sender, std::shared_ptr<dispatch::Queue> queue, Handler handler)
{
    return add(nullptr, name, sender, std::move(queue), std::move(handler));
}

NotificationCenter::Token NotificationCenter::addObserver(
    const void* owner, Handler handler, const String& name, const ObjectRef& sender)
{
    return add(owner, name, sender, nullptr, std::move(handler));
}

void NotificationCenter::removeObserver(const Token& token)
{
    if (!token)
        return;
    token->removed = true;
    std::lock_guard lock(m_mutex);
    std::erase(m_observers, token);
}

void NotificationCenter::removeObserver(const void* owner, const String& name, const ObjectRef& sender)
{
    if (!owner)
        return;
    std::vector<Token> removed; // their handlers are released outside the lock
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const Token& observer) {
        bool match = observer->owner == owner && (name.isEmpty() || observer->name.characters() == name.characters())
            && (!sender || observer->senderIdentity == sender.get());
        if (match) {
            observer->removed = true;
            removed.push_back(observer);
        }
        return match;
    });
}

std::vector<NotificationCenter::Token> NotificationCenter::observersOf(const String& name, const Object* sender)
{
    std::vector<Token> observers;
    std::lock_guard lock(m_mutex);
    for (auto& observer : m_observers) {
        if (observer->matches(name, sender))
            observers.push_back(observer);
    }
    return observers;
}

void NotificationCenter::deliver(const Notification& notification, const std::vector<Token>& observers)
{
    for (auto& observer : observers) {
        if (observer->removed)
            continue;
        if (!observer->queue) {
            if (observer->handler)
                observer->handler(notification);
            continue;
        }
        observer->queue->async([observer, notification] {
            if (!observer->removed && observer->handler)
                observer->handler(notification);
        });
    }
}

void NotificationCenter::post(const Notification& notification)
{
    deliver(notification, observersOf(notification.name(), notification.object().get()));
}

void NotificationCenter::post(const String& name, const ObjectRef& sender, const Dictionary& userInfo)
{
    // Many posts (a player's once a second) have nobody listening: the notification is made only for those that do.
    auto observers = observersOf(name, sender.get());
    if (!observers.empty())
        deliver(Notification(name, sender, userInfo), observers);
}

} // namespace pf
