#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/KeyValueCoding.h"

namespace pf {

// The root of the assistant's command, result and domain objects. Their properties are reachable by key through the
// class registry, and each object has a dictionary form: { "class": name, key: value, ... } with the properties
// that hold a value, nested assistant objects as dictionaries.
class AssistantObject : public Object, public KeyValueCoding {
public:
    // The name the object's class registered under; the platform's default for an unregistered class.
    String className() const override;
    String description() const override;

    Value valueForKey(const String& key) const override;
    void setValueForKey(const Value&, const String& key) override;

    Dictionary dictionary() const;
};

} // namespace pf
