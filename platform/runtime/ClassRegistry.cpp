/*
 * Keeps registered classes by name and by C++ type, and does key-value coding, message sending and
 * dictionary conversion on top of those lookups. An object is first mapped to its class through
 * its dynamic type; the class then supplies the property, method or instance variable, with
 * superclass entries included. Conversion to and from dictionaries goes through the same
 * properties and keyed writes, so observers hear of values set that way too. The registry's mutex
 * covers its list and maps for the length of a lookup and is released before getters, setters or
 * method bodies run, as these may call back into the registry.
 */
#include "platform/runtime/ClassRegistry.h"

#include "platform/foundation/Format.h"
#include "platform/runtime/KeyValueCoding.h"
#include "platform/runtime/KeyValueObserving.h"

#include <mutex>

namespace pf {

// The first call creates the registry; C++ runs the initialiser of a local static once even when
// several threads arrive together.
ClassRegistry& ClassRegistry::shared()
{
    // Classes outlive every object that might still ask for its class at exit, so the registry is never destroyed.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

// Checks everything before changing anything, so an entry that raises leaves the list and both
// maps as they were. The exclusive lock spans checks and insertion, which keeps two threads from
// registering the same name between them.
ClassRef ClassRegistry::add(std::shared_ptr<Class> entry)
{
    std::unique_lock lock(m_mutex);
    if (auto existing = m_byName.find(entry->name());
        existing != m_byName.end() && existing->second->type() != entry->type())
        Exception::raise(
            InternalInconsistencyException, format("Class %@ is already registered for another type", entry->name()));
    // The chain as registered so far must not come back to the new class.
    String ancestor = entry->superclassName();
    // Superclasses are names, so the walk stops at one not registered yet; the loop is then caught
    // when its last member arrives. If A was registered below a missing B, registering B below A
    // visits A, then reads B as A's superclass and raises. The step limit ends the walk whatever
    // the chain looks like.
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
        // A replacement takes over the old entry's slot, so registration order stays the same. The
        // slot is found by pointer, which works because m_byName still holds the old entry until
        // it is overwritten below.
        for (auto& slot : m_classes) {
            if (slot == existing->second)
                slot = result;
        }
    } else
        m_classes.push_back(result);
    m_byName[result->name()] = result;
    // When one type registers under two names, both names stay in m_byName, but lookups by type
    // answer the later entry.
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
    // typeid gives the most derived type, and the match is exact: an object of an unregistered
    // subclass gets null even when its base class is registered.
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
    // Iterates over a copy, with the mutex free again, because a protocol check may resolve
    // superclasses through this registry and a thread must not lock a std::shared_mutex it already
    // holds.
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

Value ClassRegistry::perform(Object& receiver, const String& selector, const Arguments& arguments) const
{
    auto entry = classOf(receiver);
    // The lookup answers a copy of the entry, so the call below uses the implementation found here
    // even if another thread changes the table meanwhile.
    auto method = entry ? entry->lookUpMethod(selector) : std::nullopt;
    if (!method)
        Exception::raise(InvalidArgumentException,
            format("-[%@ %@]: unrecognized selector sent to instance", receiver.className(), selector));
    return (*method->implementation)(&receiver, arguments);
}

Value ClassRegistry::performClassMethod(const Class& target, const String& selector, const Arguments& arguments) const
{
    auto method = target.lookUpMethod(selector, MethodSide::Class);
    if (!method)
        Exception::raise(
            InvalidArgumentException, format("+[%@ %@]: unrecognized selector sent to class", target.name(), selector));
    // Class operations have no receiver, hence the null; bodies added through
    // ClassBuilder::classMethod ignore it.
    return (*method->implementation)(nullptr, arguments);
}

namespace {

    // "title" becomes "setTitle:". Only a first letter from a to z is raised, so "URL" gives
    // "setURL:" and "_x" gives "set_x:".
    String setterSelector(const String& key)
    {
        std::u16string name = key.characters();
        if (!name.empty() && name[0] >= u'a' && name[0] <= u'z')
            name[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
        return String(u"set" + name + u":");
    }

    const Class::Ivar* ivarForKey(const Class& entry, const String& key)
    {
        // The underscored name wins when both exist: for "title", "_title" is tried before
        // "title", each including superclasses.
        if (auto* ivar = entry.ivarNamed(String("_") + key))
            return ivar;
        return entry.ivarNamed(key);
    }

} // namespace

Value ClassRegistry::valueForKey(const Object& object, const String& key) const
{
    auto entry = classOf(object);
    if (!entry) {
        // An object of a class that never registered may still code its own keys.
        if (auto* coding = dynamic_cast<const KeyValueCoding*>(&object))
            return coding->valueForKey(key);
        raiseUndefinedKey(object, key);
    }
    if (const Class::Property* property = entry->propertyForKey(key))
        return property->getter(object);
    // The argument count keeps an operation that needs arguments from being run as a getter.
    // Implementations take a mutable receiver, hence the const_cast.
    if (auto method = entry->lookUpMethod(key); method && method->argumentCount() == 0)
        return (*method->implementation)(const_cast<Object*>(&object), {});
    if (const Class::Ivar* ivar = ivarForKey(*entry, key))
        return ivar->get(object);
    raiseUndefinedKey(object, key);
}

void ClassRegistry::setValueForKeyUnobserved(Object& object, const Value& value, const String& key) const
{
    auto entry = classOf(object);
    if (!entry)
        raiseUndefinedKey(object, key);
    // A read-only property does not end the search: the write goes on to a "setKey:" operation and
    // then to the instance variable.
    if (const Class::Property* property = entry->propertyForKey(key); property && property->setter) {
        property->setter(object, value, *this);
        return;
    }
    if (auto method = entry->lookUpMethod(setterSelector(key)); method && method->argumentCount() == 1) {
        (*method->implementation)(&object, { value });
        return;
    }
    if (const Class::Ivar* ivar = ivarForKey(*entry, key)) {
        ivar->set(object, value, *this);
        return;
    }
    raiseUndefinedKey(object, key);
}

void ClassRegistry::setValueForKey(Object& object, const Value& value, const String& key) const
{
    if (!isObserved(object, key)) {
        setValueForKeyUnobserved(object, value, key);
        return;
    }
    willChangeValueForKey(object, key);
    try {
        setValueForKeyUnobserved(object, value, key);
    } catch (...) {
        // Each willChange needs its didChange, so a failed write still sends the closing notice
        // before the exception goes on.
        didChangeValueForKey(object, key);
        throw;
    }
    didChangeValueForKey(object, key);
}

Value ClassRegistry::valueForKeyPath(const Object& object, const String& keyPath) const
{
    const auto& chars = keyPath.characters();
    size_t dot = chars.find(u'.');
    if (dot == std::u16string::npos)
        return valueForKey(object, keyPath);
    Value first = valueForKey(object, String(std::u16string_view(chars).substr(0, dot)));
    String rest(std::u16string_view(chars).substr(dot + 1));
    // For "a.b.c", first is the value of "a" and rest is "b.c". Registered objects recurse here;
    // other values, unregistered objects among them, go to the free function.
    if (first.isObject() && classOf(*first.objectValue()))
        return valueForKeyPath(*first.objectValue(), rest);
    return pf::valueForKeyPath(first, rest);
}

Value ClassRegistry::dictionaryFormOf(const Value& value) const
{
    if (value.isObject()) {
        if (classOf(*value.objectValue()))
            return dictionaryFromObject(*value.objectValue());
        // An object of an unregistered class has no property list to read, so it stays an object
        // in the result.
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
        // The key list names a redeclared key once, and this lookup finds the nearest declaration,
        // so a subclass's getter supplies the value. The pointer cannot be null for a key taken
        // from that list.
        Value value = entry->propertyForKey(key)->getter(object);
        if (!value.isNone())
            result.set(key, dictionaryFormOf(value));
    }
    return result;
}

ObjectRef ClassRegistry::objectFromDictionary(const Dictionary& dictionary, const ClassRef& expected) const
{
    // The expected class serves twice: as the default when the dictionary names no class, and as
    // the upper bound when it does.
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
        // A key without any property also arrives here, since an operation or variable may accept
        // it; otherwise this raises and the half-filled object is dropped.
        setValueForKey(*object, value, key);
    }
    return object;
}

ObjectRef objectForProperty(const Value& value, std::type_index expected, const ClassRegistry& registry)
{
    if (value.isObject())
        return value.objectValue();
    // If the expected type is not registered, classForType answers null, and the dictionary must
    // then name its own class.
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

#include "platform/runtime/MethodDispatch.h"

namespace pf::runtime_detail {

// Unlike perform, a missing class or entry is no error here: builtIn runs instead. It takes no
// parameters, so the caller's closure must carry the arguments.
Value dispatchThroughTable(
    Object& receiver, const String& selector, const Arguments& arguments, const std::function<Value()>& builtIn)
{
    auto entry = ClassRegistry::shared().classOf(receiver);
    auto method = entry ? entry->lookUpMethod(selector) : std::nullopt;
    if (!method)
        return builtIn();
    return (*method->implementation)(&receiver, arguments);
}

} // namespace pf::runtime_detail

namespace pf::testing {

void resetRuntime()
{
    auto classes = ClassRegistry::shared().classes();
    {
        // Held across the restores and the counter reset, so no table change from another thread
        // can fall between them and go uncounted. The mutex is recursive, so code called here may
        // lock it again.
        std::lock_guard lock(runtime_detail::methodTableLock());
        for (auto& entry : classes)
            entry->restoreBuiltInMethods();
        runtime_detail::installedMethodChanges.store(0, std::memory_order_release);
    }
    // Outside the table lock: a running first-use hook holds its class's lock while it installs into the tables.
    for (auto& entry : classes)
        entry->resetInitialization();
}

} // namespace pf::testing
