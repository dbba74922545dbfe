#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/runtime/Class.h"
#include "platform/runtime/ClassBuilder.h"

#include <memory>
#include <shared_mutex>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace pf {

// The process's classes by name. Nothing registers at load: a class is registered by the function that
// PF_REGISTER_CLASS defines next to it, and a module's load hook calls those functions.
class ClassRegistry {
public:
    // Key of the class name in the dictionary form of an object.
    static constexpr const char* classKey = "class";

    static ClassRegistry& shared();
    ClassRegistry() = default;
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Registers T under name, below the class named superclassName (empty for a root class); describe adds its
    // properties and protocols. Registering a name again for the same type replaces the earlier entry; for another
    // type it raises InternalInconsistencyException, as does a superclass chain that leads back to the name.
    template <typename T>
    ClassRef registerClass(
        const String& name, const String& superclassName, void (*describe)(ClassBuilder<T>&) = nullptr)
    {
        static_assert(std::is_base_of_v<Object, T>);
        Class::Factory factory;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            factory = [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); };
        auto entry = std::make_shared<Class>(*this, name, superclassName, typeid(T), std::move(factory));
        if (describe) {
            ClassBuilder<T> builder(*entry);
            describe(builder);
        }
        return add(std::move(entry));
    }

    ClassRef classNamed(const String& name) const;
    ClassRef classForType(std::type_index) const;
    // The class the object's dynamic type registered as; null when it did not register.
    ClassRef classOf(const Object&) const;
    // In registration order.
    std::vector<ClassRef> classes() const;
    std::vector<ClassRef> classesConformingToProtocol(const String& protocol) const;
    // A new instance of the named class; null when the name is unknown or the class cannot be instantiated.
    ObjectRef createInstance(const String& name) const;

    // Runs the operation the receiver's class (or a superclass) has for the selector. Raises
    // InvalidArgumentException ("unrecognized selector") when there is none or the class is not registered.
    Value perform(Object& receiver, const String& selector, const Arguments& = {}) const;
    Value performClassMethod(const Class&, const String& selector, const Arguments& = {}) const;

    // Key-value coding of an object of a registered class. Reading tries, in order: a property of the key, an
    // operation named after the key that takes no argument (which runs, and answers its result or none), and an
    // instance variable named "_key" or "key". Writing tries a property with a setter, an operation "setKey:" of
    // one argument, then the variables; it tells the key's observers before and after. Anything else raises
    // UndefinedKeyException; a value of the wrong kind raises InvalidArgumentException.
    Value valueForKey(const Object&, const String& key) const;
    void setValueForKey(Object&, const Value&, const String& key) const;
    // Follows a dotted path: objects by the rules above, dictionaries and collections as pf::valueForKeyPath does.
    Value valueForKeyPath(const Object&, const String& keyPath) const;

    // { "class": name, key: value, ... } for every property that holds a value, in key order; objects of
    // registered classes inside become their dictionaries, also inside arrays.
    Dictionary dictionaryFromObject(const Object&) const;
    // The inverse: an instance of the dictionary's "class" (or of `expected` when it names none), which must be
    // `expected` or below it when `expected` is given, with every other entry set by key (entries of read-only
    // properties are passed over). Raises
    // InvalidArgumentException for an unknown or unfitting class, and as setValueForKey does.
    ObjectRef objectFromDictionary(const Dictionary&, const ClassRef& expected = nullptr) const;

private:
    ClassRef add(std::shared_ptr<Class>);
    void setValueForKeyUnobserved(Object&, const Value&, const String& key) const;
    Value dictionaryFormOf(const Value&) const;

    mutable std::shared_mutex m_mutex;
    std::vector<ClassRef> m_classes;
    std::unordered_map<String, ClassRef> m_byName;
    std::unordered_map<std::type_index, ClassRef> m_byType;
};

namespace testing {

    // Puts every method table of the shared registry back as registration left it, so that dynamic operations take
    // their fast path again, and forgets which classes ran their first-use hooks. For tests that install or exchange
    // operations.
    void resetRuntime();

} // namespace testing

} // namespace pf

// Defines `void pfRegisterClass_<ClassName>(pf::ClassRegistry&)`, which registers the class below the named
// superclass (a string, empty for a root class), followed by the body that describes it through `builder`:
//     PF_REGISTER_CLASS(AssistantPlayPodcasts, "AssistantCommand")
//     {
//         builder.property("startPlaying", &AssistantPlayPodcasts::startPlaying,
//         &AssistantPlayPodcasts::setStartPlaying);
//     }
// Use it in the namespace of the class; the module's load hook calls the function.
#define PF_REGISTER_CLASS(ClassName, superclassName)                                                                   \
    static void pfDescribeClass_##ClassName(::pf::ClassBuilder<ClassName>&);                                           \
    void pfRegisterClass_##ClassName(::pf::ClassRegistry& registry)                                                    \
    {                                                                                                                  \
        registry.registerClass<ClassName>(#ClassName, superclassName, &pfDescribeClass_##ClassName);                   \
    }                                                                                                                  \
    static void pfDescribeClass_##ClassName([[maybe_unused]] ::pf::ClassBuilder<ClassName>& builder)

// Declares the registration function of a class, for the load hook that calls it.
#define PF_DECLARE_CLASS_REGISTRATION(ClassName) void pfRegisterClass_##ClassName(::pf::ClassRegistry&)
