/*
 * Keeps one service's scripted answers and records each request under the service's label. The
 * acceptance flag and the properties are set by the constructor and not changed afterwards:
 * setProperty records the value and returns the flag, and stores nothing.
 */
#include "platform/scheduler/RegistryService.h"

#include "platform/scheduler/SchedulerScenario.h"

#include <string>

namespace pf {

RegistryService::RegistryService(const String& className, size_t index, bool acceptsProperties, Dictionary properties)
    : m_className(className)
    , m_index(index)
    , m_acceptsProperties(acceptsProperties)
    , m_properties(std::move(properties))
{
}

std::string RegistryService::label() const
{
    // Class Disk with index 0 gives "Disk#0", which tells services of one class apart in the
    // record.
    return m_className.utf8() + "#" + std::to_string(m_index);
}

bool RegistryService::setProperty(const String& name, const Value& value)
{
    SchedulerScenario::shared().record("registry.setProperty " + label() + " " + name.utf8() + "="
        + value.description().utf8() + (m_acceptsProperties ? " -> accepted" : " -> refused"));
    return m_acceptsProperties;
}

Value RegistryService::property(const String& name, const String& plane, uint32_t options) const
{
    Value value;
    {
        std::lock_guard lock(m_mutex);
        // Only the name selects the value; plane and options are just recorded.
        value = m_properties[name];
    }
    SchedulerScenario::shared().record("registry.property " + label() + " " + name.utf8() + " plane=" + plane.utf8()
        + " options=" + std::to_string(options) + " -> " + (value.isNone() ? "missing" : value.description().utf8()));
    return value;
}

} // namespace pf
