/*
 * Keeps the observations of an object in its runtime state and sends notices around a change.
 * willChangeValueForKey must run before the value changes: it reads the old values into a
 * PendingChange stored in that state. didChangeValueForKey finds the entry by key and thread,
 * takes it out and tells the observations recorded there, so the two calls must pair up on one
 * thread. The state's mutex guards both lists but is released before properties are read or
 * observers called, since that code may come back here and the mutex is not recursive.
 */
#include "platform/runtime/KeyValueObserving.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/ObjectState.h"

#include <algorithm>
#include <map>
#include <optional>
#include <thread>

namespace pf {

// The raw identity pointer is only compared, so an observation can still be removed by address
// once the weak observer has expired, for instance from the observer's destructor. firstKey is
// worked out once, so that matching a change needs no parsing.
struct KeyValueObservation {
    std::weak_ptr<KeyValueObserver> observer;
    const KeyValueObserver* identity;
    String keyPath;
    String firstKey;
    uint32_t options;
    void* context;
};

// A change begun on one thread and not yet finished. The depth starts at 1 for the call that
// creates the entry.
struct PendingChange {
    String key;
    std::thread::id thread;
    int depth { 1 };
    // The observations told of this change, with their old values.
    std::vector<std::pair<std::shared_ptr<KeyValueObservation>, Value>> observations;
};

namespace {

    String firstComponent(const String& keyPath)
    {
        const auto& chars = keyPath.characters();
        size_t dot = chars.find(u'.');
        return dot == std::u16string::npos ? keyPath : String(std::u16string_view(chars).substr(0, dot));
    }

    // An Exception raised by the read becomes null, so one unreadable path does not stop the
    // notices to other observations.
    Value read(const Object& object, const String& keyPath)
    {
        try {
            Value value = ClassRegistry::shared().valueForKeyPath(object, keyPath);
            return value.isNone() ? Value::null() : value;
        } catch (const Exception&) {
            return Value::null();
        }
    }

    // Hands out shared pointers copied under the lock, so callers can loop without it and an
    // observation removed meanwhile stays alive. The match is on the first key: a change of
    // "settings" reaches an observation of "settings.volume".
    std::vector<std::shared_ptr<KeyValueObservation>> observationsOf(const Object& object, const String& key)
    {
        std::vector<std::shared_ptr<KeyValueObservation>> result;
        auto* state = runtime_detail::stateOf(object, false);
        if (!state)
            return result;
        std::lock_guard lock(state->mutex);
        for (auto& observation : state->observations) {
            if (observation->firstKey == key)
                result.push_back(observation);
        }
        return result;
    }

    // Compares addresses, which is reliable only while the caller holds a shared pointer to the
    // observation, as its address cannot be reused until then.
    bool stillObserving(const Object& object, const KeyValueObservation* observation)
    {
        auto* state = runtime_detail::stateOf(object, false);
        if (!state)
            return false;
        std::lock_guard lock(state->mutex);
        return std::any_of(state->observations.begin(), state->observations.end(),
            [&](const auto& candidate) { return candidate.get() == observation; });
    }

    void notify(const Object& object, const KeyValueObservation& observation, const Dictionary& change)
    {
        // The locked pointer keeps the observer alive until its callback returns.
        if (auto observer = observation.observer.lock())
            observer->observeValueForKeyPath(
                observation.keyPath, const_cast<Object&>(object), change, observation.context);
    }

    // An absent context matches any observation, whereas a context holding a null pointer matches
    // only those added with null.
    bool removeMatching(const Object& observed, const KeyValueObserver* observer, const String& keyPath,
        const std::optional<void*>& context)
    {
        auto* state = runtime_detail::stateOf(observed, false);
        if (!state)
            return false;
        // Declared before the lock and so destroyed after it: the reference is let go only once
        // the mutex is free.
        std::shared_ptr<KeyValueObservation> removed;
        std::lock_guard lock(state->mutex);
        auto& list = state->observations;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if ((*it)->identity == observer && (*it)->keyPath == keyPath && (!context || (*it)->context == *context)) {
                removed = *it;
                // A reverse iterator's base() lies one element further on, so it is advanced
                // first. For a match on the last of three elements, base() would be the end, while
                // next(it).base() is that element.
                list.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }

} // namespace

void addObserver(const Object& observed, const std::shared_ptr<KeyValueObserver>& observer, const String& keyPath,
    uint32_t options, void* context)
{
    if (!observer)
        Exception::raise(InvalidArgumentException, "An observation needs an observer");
    auto observation = std::make_shared<KeyValueObservation>(
        KeyValueObservation { observer, observer.get(), keyPath, firstComponent(keyPath), options, context });
    auto* state = runtime_detail::stateOf(observed, true);
    {
        std::lock_guard lock(state->mutex);
        state->observations.push_back(observation);
    }
    // Sent after registration and outside the lock, so the observer may already remove the
    // observation from within this first notice. It carries no old value, even when one was asked
    // for.
    if (options & KeyValueObservingOptionInitial) {
        Dictionary change { { KeyValueChangeKindKey, static_cast<long long>(KeyValueChangeSetting) } };
        if (options & KeyValueObservingOptionNew)
            change.set(KeyValueChangeNewKey, read(observed, keyPath));
        notify(observed, *observation, change);
    }
}

bool removeObserver(const Object& observed, const KeyValueObserver* observer, const String& keyPath)
{
    return removeMatching(observed, observer, keyPath, std::nullopt);
}

bool removeObserver(const Object& observed, const KeyValueObserver* observer, const String& keyPath, void* context)
{
    return removeMatching(observed, observer, keyPath, context);
}

bool isObserved(const Object& object, const String& key)
{
    auto* state = runtime_detail::stateOf(object, false);
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    return std::any_of(state->observations.begin(), state->observations.end(),
        [&](const auto& observation) { return observation->firstKey == key; });
}

void willChangeValueForKey(const Object& object, const String& key)
{
    auto* state = runtime_detail::stateOf(object, false);
    if (!state)
        return;
    auto thread = std::this_thread::get_id();
    {
        std::lock_guard lock(state->mutex);
        // A nested announcement only raises the depth. With will, will, did, did it goes 1, 2, 1,
        // 0, and notices are sent only by the outermost pair.
        for (auto& pending : state->pendingChanges) {
            if (pending->key == key && pending->thread == thread) {
                ++pending->depth;
                return;
            }
        }
    }
    auto pending = std::make_shared<PendingChange>();
    pending->key = key;
    pending->thread = thread;
    for (auto& observation : observationsOf(object, key)) {
        Value old = observation->options & KeyValueObservingOptionOld ? read(object, observation->keyPath) : Value();
        pending->observations.emplace_back(observation, old);
    }
    {
        // Stored before the prior notices go out, so an observer that announces the same key again
        // on this thread nests instead of starting a second change.
        std::lock_guard lock(state->mutex);
        state->pendingChanges.push_back(pending);
    }
    for (auto& [observation, old] : pending->observations) {
        if (!(observation->options & KeyValueObservingOptionPrior))
            continue;
        Dictionary change { { KeyValueChangeKindKey, static_cast<long long>(KeyValueChangeSetting) },
            { KeyValueChangeNotificationIsPriorKey, true } };
        if (observation->options & KeyValueObservingOptionOld)
            change.set(KeyValueChangeOldKey, old);
        notify(object, *observation, change);
    }
}

void didChangeValueForKey(const Object& object, const String& key)
{
    auto* state = runtime_detail::stateOf(object, false);
    if (!state)
        return;
    auto thread = std::this_thread::get_id();
    std::shared_ptr<PendingChange> pending;
    {
        std::lock_guard lock(state->mutex);
        auto& list = state->pendingChanges;
        auto found = std::find_if(list.begin(), list.end(),
            [&](const auto& candidate) { return candidate->key == key && candidate->thread == thread; });
        if (found != list.end()) {
            // An inner call ends here; the outermost one brings the depth to 0 and goes on.
            if (--(*found)->depth > 0)
                return;
            pending = *found;
            list.erase(found);
        }
    }
    std::vector<std::pair<std::shared_ptr<KeyValueObservation>, Value>> told;
    // Only the observations recorded beforehand are told, so one added between the two calls gets
    // no notice of this change.
    if (pending)
        told = std::move(pending->observations);
    else {
        // A change announced only afterwards: there is no old value to give.
        for (auto& observation : observationsOf(object, key))
            told.emplace_back(observation, Value::null());
    }
    for (auto& [observation, old] : told) {
        // Checked just before each notice, because the change itself or an observer called earlier
        // in this loop may have removed the observation.
        if (!stillObserving(object, observation.get()))
            continue;
        Dictionary change { { KeyValueChangeKindKey, static_cast<long long>(KeyValueChangeSetting) } };
        if (observation->options & KeyValueObservingOptionNew)
            change.set(KeyValueChangeNewKey, read(object, observation->keyPath));
        if (observation->options & KeyValueObservingOptionOld)
            change.set(KeyValueChangeOldKey, old);
        notify(object, *observation, change);
    }
}

} // namespace pf
