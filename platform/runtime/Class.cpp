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
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (auto& property : (*it)->m_properties) {
            if (std::find(keys.begin(), keys.end(), property.key) == keys.end())
                keys.push_back(property.key);
        }
    }
    return keys;
}

} // namespace pf
