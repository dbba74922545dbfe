#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace pf {

class ClassRegistry;
template <typename T> class ClassBuilder;

// A class known to the runtime by name: its superclass (by name, resolved through the registry when asked, so that
// classes may register in any order), the protocols it adopts, a factory when it can be instantiated, and a table
// of properties reachable by key. Built once by ClassRegistry::registerClass and immutable afterwards.
class Class {
public:
    using Factory = std::function<ObjectRef()>;
    using Getter = std::function<Value(const Object&)>;
    using Setter = std::function<void(Object&, const Value&, const ClassRegistry&)>;
    struct Property {
        String key;
        Getter getter;
        Setter setter; // empty for a read-only property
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

    Class(const ClassRegistry&, String name, String superclassName, std::type_index, Factory);

private:
    template <typename T> friend class ClassBuilder;
    // Calls visit for this class and each superclass in turn, stopping early when it answers true. A superclass
    // chain that loops is cut after as many steps as there are classes.
    void walkHierarchy(const std::function<bool(const Class&)>& visit) const;

    const ClassRegistry& m_registry;
    String m_name;
    String m_superclassName;
    std::type_index m_type;
    Factory m_factory;
    std::vector<String> m_protocols;
    std::vector<Property> m_properties;
};

using ClassRef = std::shared_ptr<const Class>;

} // namespace pf
