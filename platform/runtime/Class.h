#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Method.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <vector>

namespace pf {

class ClassRegistry;
template <typename T> class ClassBuilder;

// A class known to the runtime by name: its superclass (by name, resolved through the registry when asked, so that
// classes may register in any order), the protocols it adopts, a factory when it can be instantiated, a table of
// properties reachable by key with their attribute lists, its instance variables, and two method tables (instance
// and class side). Everything but the method tables is fixed by ClassRegistry::registerClass; the method tables can
// change at run time, from any thread.
class Class {
public:
    using Factory = std::function<ObjectRef()>;
    using Getter = std::function<Value(const Object&)>;
    using Setter = std::function<void(Object&, const Value&, const ClassRegistry&)>;
    // A first-use hook; it is told which class is being initialised, which may be a subclass that has no hook of
    // its own.
    using Initializer = std::function<void(const Class& initialized)>;
    // One attribute of a property: T type, C copy, & retain, W weak, N non-atomic, R read-only, G getter name,
    // S setter name, V instance variable, D dynamic. Codes without a value have an empty one.
    struct PropertyAttribute {
        char16_t code;
        String value;
        friend bool operator==(const PropertyAttribute&, const PropertyAttribute&) = default;
    };
    struct Property {
        String key;
        Getter getter;
        Setter setter; // empty for a read-only property
        std::vector<PropertyAttribute> attributes;
    };
    // An instance variable: read and written as a Value through its C++ member, and its address inside an object.
    struct Ivar {
        String name;
        String typeEncoding;
        std::function<Value(const Object&)> get;
        std::function<void(Object&, const Value&, const ClassRegistry&)> set;
        std::function<void*(Object&)> address;
    };

    const String& name() const { return m_name; }
    const String& superclassName() const { return m_superclassName; }
    // Null for a root class, or while the superclass has not registered.
    std::shared_ptr<const Class> superclass() const;
    // True for the class itself and for every class below `other`.
    bool isSubclassOfClass(const Class& other) const;
    // Adopted here or by a superclass.
    bool conformsToProtocol(const String& protocol) const;
    std::type_index type() const { return m_type; }

    bool isInstantiable() const { return static_cast<bool>(m_factory); }
    // A new instance, or null when the class cannot be instantiated (abstract, or no default constructor).
    ObjectRef createInstance() const;

    // The property for the key, declared here or by the nearest superclass; null when there is none.
    const Property* propertyForKey(const String& key) const;
    // Every key, superclass keys first, in declaration order; a redeclared key keeps its first place.
    std::vector<String> propertyKeys() const;
    // The attributes of the property as declared by the nearest class, in declaration order; empty without one.
    std::vector<PropertyAttribute> propertyAttributes(const String& key) const;
    // The same joined as text: "T@\"String\",C,N,V_title".
    String propertyAttributeString(const String& key) const;

    // The variable declared here or by the nearest superclass; null when there is none.
    const Ivar* ivarNamed(const String& name) const;
    // Declared by this class itself, in declaration order.
    std::vector<String> ivarNames() const;

    // Runs the first-use hook once per class, before the class's first use, its superclasses' first. A class with
    // no hook of its own runs its nearest superclass's, as the platform does, so a hook that means to act once
    // checks which class it is given. Other threads wait while the hook runs; the hook's own thread may use the
    // class meanwhile (its nested calls return at once).
    void initializeIfNeeded() const;
    bool isInitialized() const { return m_initialized.load(std::memory_order_acquire); }
    // Forgets that the hook ran (pf::testing::resetRuntime).
    void resetInitialization() const;

    // Method tables. Every operation takes the table's lock, so tables may change while other threads dispatch;
    // an implementation already running is not affected.
    //
    // This class's own entries, in the order they were added.
    std::vector<Method> methodList(MethodSide = MethodSide::Instance) const;
    // This class's own entry for the selector.
    std::optional<Method> ownMethod(const String& selector, MethodSide = MethodSide::Instance) const;
    // This class's entry, else the nearest superclass's.
    std::optional<Method> lookUpMethod(const String& selector, MethodSide = MethodSide::Instance) const;
    // The class whose entry lookUpMethod answers, or null.
    std::shared_ptr<const Class> declaringClass(const String& selector, MethodSide = MethodSide::Instance) const;
    bool respondsToSelector(const String& selector, MethodSide side = MethodSide::Instance) const
    {
        return lookUpMethod(selector, side).has_value();
    }
    // Adds an own entry; false (and no change) when this class already has one for the selector.
    bool addMethod(
        const String& selector, Implementation, const String& typeEncoding, MethodSide = MethodSide::Instance) const;
    // Replaces the implementation of the own entry, or adds the entry (with the encoding) when there is none;
    // answers the own implementation it replaced, or null.
    Implementation replaceMethod(
        const String& selector, Implementation, const String& typeEncoding, MethodSide = MethodSide::Instance) const;
    // Sets the implementation of the entry lookUpMethod finds (perhaps a superclass's); answers the old one, or null
    // (and no change) when there is no entry.
    Implementation setMethodImplementation(
        const String& selector, Implementation, MethodSide = MethodSide::Instance) const;
    // Swaps the implementations of the two entries lookup finds; false (and no change) when either is missing.
    static bool exchangeImplementations(const Class&, const String& selector, const Class& otherClass,
        const String& otherSelector, MethodSide = MethodSide::Instance);
    // Puts both tables back as registration left them (pf::testing::resetRuntime).
    void restoreBuiltInMethods() const;

    Class(const ClassRegistry&, String name, String superclassName, std::type_index, Factory);

private:
    template <typename T> friend class ClassBuilder;
    // Calls visit for this class and each superclass in turn, stopping early when it answers true. A superclass
    // chain that loops is cut after as many steps as there are classes.
    void walkHierarchy(const std::function<bool(const Class&)>& visit) const;
    // Adds a built-in entry while the class registers: not counted as installed at run time.
    void addBuiltInMethod(Method, MethodSide);
    Method* ownEntry(const String& selector, MethodSide) const;
    Method* lookUpEntry(const String& selector, MethodSide) const;

    const ClassRegistry& m_registry;
    String m_name;
    String m_superclassName;
    std::type_index m_type;
    Factory m_factory;
    std::vector<String> m_protocols;
    std::vector<Property> m_properties;
    std::vector<Ivar> m_ivars;
    mutable std::vector<Method> m_methods[2];
    std::vector<Method> m_builtInMethods[2];
    Initializer m_initializer;
    mutable std::recursive_mutex m_initializeMutex;
    mutable bool m_initializeStarted { false };
    mutable std::atomic<bool> m_initialized { false };
};

namespace runtime_detail {
    // Guards every method table: changes are rare, and one lock keeps exchanges between two classes atomic.
    std::recursive_mutex& methodTableLock();
    // Counts the table changes made after registration; zero means every dynamic operation may take its fast path.
    extern std::atomic<uint64_t> installedMethodChanges;
} // namespace runtime_detail

// Whether any method table changed since its class registered.
inline bool methodsInstalledAtRunTime()
{
    return runtime_detail::installedMethodChanges.load(std::memory_order_acquire) != 0;
}

using ClassRef = std::shared_ptr<const Class>;

} // namespace pf
