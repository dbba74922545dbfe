#include "platform/runtime/ClassRegistry.h"

#include "platform/foundation/Format.h"
#include "platform/runtime/KeyValueCoding.h"

#include <mutex>

namespace pf {

ClassRegistry& ClassRegistry::shared()
{
    // Classes outlive every object that might still ask for its class at exit, so the registry is never destroyed.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

ClassRef ClassRegistry::add(std::shared_ptr<Class> entry)
{
    std::unique_lock lock(m_mutex);
    if (auto existing = m_byName.find(entry->name());
        existing != m_byName.end() && existing->second->type() != entry->type())
        Exception::raise(
            InternalInconsistencyException, format("Class %@ is already registered for another type", entry->name()));
    // The chain as registered so far must not come back to the new class.
    String ancestor = entry->superclassName();
    for (size_t steps = 0; !ancestor.isEmpty() && steps <= m_classes.size(); ++steps) {
        if (ancestor == entry->name())
            Exception::raise(
                InternalInconsistencyException, format("Class %@ would be its own superclass", entry->name()));
        auto found = m_byName.find(ancestor);
        if (found == m_byName.end())
            break;
        ancestor = found->second->superclassName();
    }

    ClassRef result = entry;
    if (auto existing = m_byName.find(entry->name()); existing != m_byName.end()) {
        for (auto& slot : m_classes) {
            if (slot == existing->second)
                slot = result;
        }
    } else
        m_classes.push_back(result);
    m_byName[result->name()] = result;
    m_byType[result->type()] = result;
    return result;
}

ClassRef ClassRegistry::classNamed(const String& name) const
{
    std::shared_lock lock(m_mutex);
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
}

ClassRef ClassRegistry::classForType(std::type_index type) const
{
    std::shared_lock lock(m_mutex);
    auto found = m_byType.find(type);
    return found == m_byType.end() ? nullptr : found->second;
}

ClassRef ClassRegistry::classOf(const Object& object) const
{
    return classForType(typeid(object));
}

std::vector<ClassRef> ClassRegistry::classes() const
{
    std::shared_lock lock(m_mutex);
    return m_classes;
}

std::vector<ClassRef> ClassRegistry::classesConformingToProtocol(const String& protocol) const
{
    std::vector<ClassRef> result;
    for (auto& entry : classes()) {
        if (entry->conformsToProtocol(protocol))
            result.push_back(entry);
    }
    return result;
}

ObjectRef ClassRegistry::createInstance(const String& name) const
{
    auto entry = classNamed(name);
    return entry ? entry->createInstance() : nullptr;
}

namespace {

    [[noreturn]] void raiseUndefinedKey(const Object& object, const String& key)
    {
        Exception::raise(UndefinedKeyException,
            format("[<%@> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %@.",
                object.className(), key));
    }

} // namespace

Value ClassRegistry::valueForKey(const Object& object, const String& key) const
{
    auto entry = classOf(object);
    const Class::Property* property = entry ? entry->propertyForKey(key) : nullptr;
    if (!property)
        raiseUndefinedKey(object, key);
    return property->getter(object);
}

void ClassRegistry::setValueForKey(Object& object, const Value& value, const String& key) const
{
    auto entry = classOf(object);
    const Class::Property* property = entry ? entry->propertyForKey(key) : nullptr;
    if (!property || !property->setter)
        raiseUndefinedKey(object, key);
    property->setter(object, value, *this);
}

Value ClassRegistry::dictionaryFormOf(const Value& value) const
{
    if (value.isObject()) {
        if (classOf(*value.objectValue()))
            return dictionaryFromObject(*value.objectValue());
        return value;
    }
    if (value.isArray()) {
        Array result;
        for (auto& element : value.arrayValue())
            result.push_back(dictionaryFormOf(element));
        return result;
    }
    return value;
}

Dictionary ClassRegistry::dictionaryFromObject(const Object& object) const
{
    auto entry = classOf(object);
    if (!entry)
        Exception::raise(InvalidArgumentException, format("Class %@ is not registered", object.className()));
    Dictionary result { { classKey, entry->name() } };
    for (auto& key : entry->propertyKeys()) {
        Value value = entry->propertyForKey(key)->getter(object);
        if (!value.isNone())
            result.set(key, dictionaryFormOf(value));
    }
    return result;
}

ObjectRef ClassRegistry::objectFromDictionary(const Dictionary& dictionary, const ClassRef& expected) const
{
    ClassRef entry = expected;
    if (auto* name = dictionary.get(classKey)) {
        if (!name->isString())
            Exception::raise(InvalidArgumentException, "The class of an object must be a string");
        entry = classNamed(name->stringValue());
        if (!entry)
            Exception::raise(InvalidArgumentException, format("Unknown class %@", name->stringValue()));
        if (expected && !entry->isSubclassOfClass(*expected))
            Exception::raise(
                InvalidArgumentException, format("Class %@ is not a kind of %@", entry->name(), expected->name()));
    }
    if (!entry)
        Exception::raise(InvalidArgumentException, "A dictionary without a class names no object");
    ObjectRef object = entry->createInstance();
    if (!object)
        Exception::raise(InvalidArgumentException, format("Class %@ cannot be instantiated", entry->name()));
    for (auto& [key, value] : dictionary) {
        if (key == classKey)
            continue;
        // Read-only values are derived; the dictionary form carries them for its readers only.
        if (auto* property = entry->propertyForKey(key); property && !property->setter)
            continue;
        setValueForKey(*object, value, key);
    }
    return object;
}

ObjectRef objectForProperty(const Value& value, std::type_index expected, const ClassRegistry& registry)
{
    if (value.isObject())
        return value.objectValue();
    if (value.isDictionary())
        return registry.objectFromDictionary(value.dictionaryValue(), registry.classForType(expected));
    raiseInvalidPropertyValue(value, "an object or a dictionary");
}

void raiseInvalidPropertyValue(const Value& value, const char* expectedKind)
{
    Exception::raise(
        InvalidArgumentException, format("Expected %s, got %s %@", expectedKind, Value::kindName(value.kind()), value));
}

} // namespace pf
