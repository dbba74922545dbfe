#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>

namespace pf {

enum KeyValueObservingOptions : uint32_t {
    KeyValueObservingOptionNew = 0x01,
    KeyValueObservingOptionOld = 0x02,
    KeyValueObservingOptionInitial = 0x04,
    KeyValueObservingOptionPrior = 0x08,
};

// Keys of a change dictionary. "kind" is always 1 (a setting); "new" and "old" are present when asked for (the
// null marker when the value is none); "notificationIsPrior" is true in the notice sent before a change.
inline constexpr char KeyValueChangeKindKey[] = "kind";
inline constexpr char KeyValueChangeNewKey[] = "new";
inline constexpr char KeyValueChangeOldKey[] = "old";
inline constexpr char KeyValueChangeNotificationIsPriorKey[] = "notificationIsPrior";
inline constexpr int64_t KeyValueChangeSetting = 1;

class KeyValueObserver {
public:
    virtual ~KeyValueObserver() = default;
    virtual void observeValueForKeyPath(const String& keyPath, Object& object, const Dictionary& change, void* context)
        = 0;
};

// Observing an object's key paths. Values are read with ClassRegistry::valueForKeyPath (a failing read gives
// none). A change is announced by willChangeValueForKey and didChangeValueForKey around it, by hand or by
// ClassRegistry::setValueForKey; it reaches the observations whose key path starts with the key. Nested
// announcements of one key on one thread count as one change. Observers are held weakly: one that is gone is
// skipped. The observations belong to the observed object and end with it. Notices are sent on the thread that
// announces the change, with no lock held, so an observer may add or remove observations. Safe from any thread.
//
// Initial sends one notice at once (with "new" when asked); Prior sends one before the change as well.
void addObserver(const Object& observed, const std::shared_ptr<KeyValueObserver>&, const String& keyPath,
    uint32_t options, void* context = nullptr);
// Removes the latest matching observation (with the context, when one is given); false when there was none, which
// is harmless.
bool removeObserver(const Object& observed, const KeyValueObserver*, const String& keyPath);
bool removeObserver(const Object& observed, const KeyValueObserver*, const String& keyPath, void* context);

void willChangeValueForKey(const Object&, const String& key);
void didChangeValueForKey(const Object&, const String& key);

// Whether an observation of the object starts with the key; cheap when the object has none.
bool isObserved(const Object&, const String& key);

} // namespace pf
