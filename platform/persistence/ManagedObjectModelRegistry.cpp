/*
 * Maps names to model factories and builds each model at the first look-up of its name, with one
 * mutex around every access to the map.
 */
#include "platform/persistence/ManagedObjectModelRegistry.h"

namespace pf {

ManagedObjectModelRegistry& ManagedObjectModelRegistry::shared()
{
    static ManagedObjectModelRegistry registry;
    return registry;
}

void ManagedObjectModelRegistry::registerModel(const String& name, Factory factory)
{
    std::lock_guard guard(m_lock);
    m_entries[name] = Entry { std::move(factory), nullptr };
}

void ManagedObjectModelRegistry::unregisterModel(const String& name)
{
    std::lock_guard guard(m_lock);
    m_entries.erase(name);
}

bool ManagedObjectModelRegistry::hasModel(const String& name) const
{
    std::lock_guard guard(m_lock);
    return m_entries.count(name) > 0;
}

ManagedObjectModelRef ManagedObjectModelRegistry::modelNamed(const String& name)
{
    std::lock_guard guard(m_lock);
    auto found = m_entries.find(name);
    if (found == m_entries.end())
        return nullptr;
    // The factory runs with m_lock held: a second caller waits for the first build, and a factory
    // must not call this registry. A null result is not remembered, so the next look-up runs the
    // factory again.
    if (!found->second.model && found->second.factory)
        found->second.model = found->second.factory();
    return found->second.model;
}

} // namespace pf
