/*
 * Describes a class at run time and answers questions about it by walking from the class up
 * through its superclasses, which are linked by name and resolved through the registry at each
 * step. The nearest class that has an answer wins, so a subclass hides what it redeclares. Method
 * tables can change while the program runs; one lock shared by all classes guards them, and a
 * counter records the changes. Initialization is separate, with a mutex per class, and runs
 * superclasses first.
 */
#include "platform/runtime/Class.h"

#include "platform/runtime/ClassRegistry.h"

#include <algorithm>

namespace pf {

Class::Class(const ClassRegistry& registry, String name, String superclassName, std::type_index type, Factory factory)
    : m_registry(registry)
    , m_name(std::move(name))
    , m_superclassName(std::move(superclassName))
    , m_type(type)
    , m_factory(std::move(factory))
{
}

std::shared_ptr<const Class> Class::superclass() const
{
    if (m_superclassName.isEmpty())
        return nullptr;
    return m_registry.classNamed(m_superclassName);
}

void Class::walkHierarchy(const std::function<bool(const Class&)>& visit) const
{
    // Bounds the walk so that superclass names forming a cycle cannot loop forever. With 3
    // registered classes, steps starts at 4, so at most 4 ancestors are visited after the class
    // itself.
    size_t steps = m_registry.classes().size() + 1;
    if (visit(*this))
        return;
    for (auto current = superclass(); current && steps; current = current->superclass(), --steps) {
        if (visit(*current))
            return;
    }
}

bool Class::isSubclassOfClass(const Class& other) const
{
    bool found = false;
    // Classes are compared by address, and the walk starts at this class, so a class counts as a
    // subclass of itself.
    walkHierarchy([&](const Class& candidate) { return found = &candidate == &other; });
    return found;
}

bool Class::conformsToProtocol(const String& protocol) const
{
    bool found = false;
    walkHierarchy([&](const Class& candidate) {
        return found = std::find(candidate.m_protocols.begin(), candidate.m_protocols.end(), protocol)
            != candidate.m_protocols.end();
    });
    return found;
}

ObjectRef Class::createInstance() const
{
    return m_factory ? m_factory() : nullptr;
}

const Class::Property* Class::propertyForKey(const String& key) const
{
    const Property* found = nullptr;
    walkHierarchy([&](const Class& candidate) {
        for (auto& property : candidate.m_properties) {
            if (property.key == key) {
                found = &property;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<String> Class::propertyKeys() const
{
    std::vector<const Class*> chain;
    walkHierarchy([&](const Class& candidate) {
        chain.push_back(&candidate);
        return false;
    });
    std::vector<String> keys;
    // The chain runs from this class to the root, so going backwards lists inherited keys first. A
    // key declared again keeps its first position: a base with a, b and a subclass with b, c give
    // a, b, c.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (auto& property : (*it)->m_properties) {
            if (std::find(keys.begin(), keys.end(), property.key) == keys.end())
                keys.push_back(property.key);
        }
    }
    return keys;
}

std::vector<Class::PropertyAttribute> Class::propertyAttributes(const String& key) const
{
    const Property* property = propertyForKey(key);
    return property ? property->attributes : std::vector<PropertyAttribute> {};
}

// Each attribute is its code followed directly by its value, so code T with value i and code N
// with an empty value give "Ti,N". An unknown key gives an empty string.
String Class::propertyAttributeString(const String& key) const
{
    std::u16string text;
    for (auto& attribute : propertyAttributes(key)) {
        if (!text.empty())
            text += u',';
        text += attribute.code;
        text += attribute.value.characters();
    }
    return String(text);
}

const Class::Ivar* Class::ivarNamed(const String& name) const
{
    const Ivar* found = nullptr;
    walkHierarchy([&](const Class& candidate) {
        for (auto& ivar : candidate.m_ivars) {
            if (ivar.name == name) {
                found = &ivar;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Lists this class's own ivars only, whereas ivarNamed also searches the superclasses.
std::vector<String> Class::ivarNames() const
{
    std::vector<String> names;
    for (auto& ivar : m_ivars)
        names.push_back(ivar.name);
    return names;
}

namespace runtime_detail {

    std::recursive_mutex& methodTableLock()
    {
        // Allocated once and never destroyed, so the lock stays usable even while static objects
        // are being torn down.
        static auto* lock = new std::recursive_mutex;
        return *lock;
    }

    std::atomic<uint64_t> installedMethodChanges { 0 };

    namespace {
        void countChange()
        {
            installedMethodChanges.fetch_add(1, std::memory_order_acq_rel);
        }
    }

} // namespace runtime_detail

// The pointer leads into a vector, so it holds only while the caller keeps the method table lock
// and nothing is appended to that table.
Method* Class::ownEntry(const String& selector, MethodSide side) const
{
    for (auto& method : m_methods[static_cast<int>(side)]) {
        if (method.selector == selector)
            return &method;
    }
    return nullptr;
}

void Class::addBuiltInMethod(Method method, MethodSide side)
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    auto& builtIn = m_builtInMethods[static_cast<int>(side)];
    auto existing = std::find_if(
        builtIn.begin(), builtIn.end(), [&](const Method& entry) { return entry.selector == method.selector; });
    // The built-in table gets a copy because the same method is moved into the live table below.
    // restoreBuiltInMethods later copies the built-in table back over the live one.
    if (existing != builtIn.end())
        *existing = method;
    else
        builtIn.push_back(method);
    if (auto* entry = ownEntry(method.selector, side))
        *entry = std::move(method);
    else
        m_methods[static_cast<int>(side)].push_back(std::move(method));
}

void Class::initializeIfNeeded() const
{
    if (isInitialized())
        return;
    std::lock_guard lock(m_initializeMutex);
    if (m_initializeStarted)
        return;
    // Set before the superclass and the hook run, so a call that comes back to this class
    // meanwhile does not run the hook again.
    m_initializeStarted = true;
    if (auto super = superclass())
        super->initializeIfNeeded();
    // The nearest hook is used, even an inherited one, and receives the class being initialized.
    // If only the base has a hook, initializing a subclass runs it first for the base and then for
    // the subclass.
    const Initializer* hook = nullptr;
    walkHierarchy([&](const Class& entry) {
        if (entry.m_initializer)
            hook = &entry.m_initializer;
        return hook != nullptr;
    });
    if (hook) {
        try {
            (*hook)(*this);
        } catch (...) {
            // A hook that raised has not initialised the class: the next use tries again.
            m_initializeStarted = false;
            throw;
        }
    }
    // Published only once the hook has returned, so the quick test at the top does not report a
    // class whose hook is still running.
    m_initialized.store(true, std::memory_order_release);
}

void Class::resetInitialization() const
{
    std::lock_guard lock(m_initializeMutex);
    m_initializeStarted = false;
    m_initialized.store(false, std::memory_order_release);
}

// Copying whole tables removes methods added at run time as well as undoing replaced
// implementations, for this class only.
void Class::restoreBuiltInMethods() const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    for (int side = 0; side < 2; ++side)
        m_methods[side] = m_builtInMethods[side];
}

// Returns a copy, so the caller can iterate without the lock while other threads change the table.
std::vector<Method> Class::methodList(MethodSide side) const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    return m_methods[static_cast<int>(side)];
}

std::optional<Method> Class::ownMethod(const String& selector, MethodSide side) const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    if (auto* entry = ownEntry(selector, side))
        return *entry;
    return std::nullopt;
}

std::shared_ptr<const Class> Class::declaringClass(const String& selector, MethodSide side) const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    const Class* found = nullptr;
    walkHierarchy([&](const Class& candidate) {
        if (candidate.ownEntry(selector, side))
            found = &candidate;
        return found != nullptr;
    });
    if (!found)
        return nullptr;
    return found == this ? m_registry.classNamed(m_name) : m_registry.classNamed(found->name());
}

std::optional<Method> Class::lookUpMethod(const String& selector, MethodSide side) const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    if (auto* entry = lookUpEntry(selector, side))
        return *entry;
    return std::nullopt;
}

bool Class::addMethod(
    const String& selector, Implementation implementation, const String& typeEncoding, MethodSide side) const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    // Only this class's own table is checked, so a selector that is merely inherited can still be
    // added and then overrides the inherited method.
    if (ownEntry(selector, side))
        return false;
    m_methods[static_cast<int>(side)].push_back({ selector, std::move(implementation), typeEncoding });
    runtime_detail::countChange();
    return true;
}

// Never touches a superclass: an inherited selector gets a new entry here and the result is null.
// When the class has its own entry, that entry keeps its type encoding and the argument is
// ignored.
Implementation Class::replaceMethod(
    const String& selector, Implementation implementation, const String& typeEncoding, MethodSide side) const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    runtime_detail::countChange();
    if (auto* entry = ownEntry(selector, side)) {
        std::swap(entry->implementation, implementation);
        return implementation;
    }
    m_methods[static_cast<int>(side)].push_back({ selector, std::move(implementation), typeEncoding });
    return nullptr;
}

// The entry may belong to a superclass, so writing through it changes that class's table.
Method* Class::lookUpEntry(const String& selector, MethodSide side) const
{
    Method* found = nullptr;
    walkHierarchy([&](const Class& candidate) {
        found = candidate.ownEntry(selector, side);
        return found != nullptr;
    });
    return found;
}

Implementation Class::setMethodImplementation(
    const String& selector, Implementation implementation, MethodSide side) const
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    Method* entry = lookUpEntry(selector, side);
    if (!entry)
        return nullptr;
    runtime_detail::countChange();
    // For an inherited selector this changes the superclass's method, and with it every class that
    // inherits it. The swap leaves the previous implementation in the parameter, which is then
    // returned.
    std::swap(entry->implementation, implementation);
    return implementation;
}

bool Class::exchangeImplementations(
    const Class& first, const String& selector, const Class& second, const String& otherSelector, MethodSide side)
{
    std::lock_guard lock(runtime_detail::methodTableLock());
    Method* a = first.lookUpEntry(selector, side);
    Method* b = second.lookUpEntry(otherSelector, side);
    if (!a || !b)
        return false;
    runtime_detail::countChange();
    // Only the implementations trade places; each entry keeps its selector and type encoding. Both
    // were found under the same hold of the lock, so no other lookup sees one changed without the
    // other.
    std::swap(a->implementation, b->implementation);
    return true;
}

} // namespace pf
