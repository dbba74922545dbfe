/*
 * Registers the root class and passes naming, access by key and the dictionary form to the shared
 * ClassRegistry, which looks up the class from the object itself, so subclasses need no overrides
 * of their own.
 */
#include "platform/assistant/AssistantObject.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantObject, "")
{
}

String AssistantObject::className() const
{
    auto entry = ClassRegistry::shared().classOf(*this);
    // An unregistered class has no entry, so the result is tested before its name is read.
    return entry ? entry->name() : Object::className();
}

String AssistantObject::description() const
{
    // Only a registered class is described by its dictionary; any other keeps the platform's
    // default description.
    if (!ClassRegistry::shared().classOf(*this))
        return Object::description();
    return Value(dictionary()).description();
}

Value AssistantObject::valueForKey(const String& key) const
{
    return ClassRegistry::shared().valueForKey(*this, key);
}

void AssistantObject::setValueForKey(const Value& value, const String& key)
{
    ClassRegistry::shared().setValueForKey(*this, value, key);
}

Dictionary AssistantObject::dictionary() const
{
    return ClassRegistry::shared().dictionaryFromObject(*this);
}

} // namespace pf
