/*
 * Answers device lookups from a scripted table of classes. configure checks the whole section
 * before it replaces the table under m_mutex, which is why matchingServices reads "accepts" and
 * "properties" without checking their types. Each lookup builds new RegistryService objects, so
 * services handed out earlier do not follow a change of the table.
 */
#include "platform/scheduler/DeviceRegistry.h"

#include "platform/scheduler/SchedulerScenario.h"

#include <string>

namespace pf {

namespace {

    ErrorRef scriptError(const std::string& problem)
    {
        return Error::make("SchedulerScenarioErrorDomain", 1,
            Dictionary { { LocalizedDescriptionKey, Value("registry: " + problem) } });
    }

} // namespace

DeviceRegistry& DeviceRegistry::shared()
{
    static DeviceRegistry* registry = new DeviceRegistry;
    return *registry;
}

bool DeviceRegistry::configure(const Value& section, ErrorRef* error)
{
    bool valid = section.isNone() || section.isDictionary();
    if (!valid)
        setError(error, scriptError("the section is not a dictionary"));
    for (auto& [className, services] : section.dictionaryValue()) {
        // The break in the inner loop leaves only one class's list; this one ends the walk, so the
        // first problem found is the one reported.
        if (!valid)
            break;
        if (!services.isArray()) {
            setError(error, scriptError("\"" + className.utf8() + "\" must list its services"));
            valid = false;
            break;
        }
        for (auto& service : services.arrayValue()) {
            auto& accepts = service.dictionaryValue()["accepts"];
            auto& properties = service.dictionaryValue()["properties"];
            if (!service.isDictionary() || !(accepts.isNone() || accepts.isBool())
                || !(properties.isNone() || properties.isDictionary())) {
                setError(error,
                    scriptError("a service of \"" + className.utf8()
                        + "\" must be a dictionary with \"accepts\" (bool) and \"properties\" (dictionary)"));
                valid = false;
                break;
            }
        }
    }
    std::lock_guard lock(m_mutex);
    // A bad section empties the table instead of keeping the previous one.
    m_classes = valid ? section.dictionaryValue() : Dictionary {};
    return valid;
}

std::optional<std::vector<std::shared_ptr<RegistryService>>> DeviceRegistry::matchingServices(const String& className)
{
    // Taken before the lock because its first use may load a scenario, which calls configure here
    // and locks m_mutex.
    auto& scenario = SchedulerScenario::shared();
    Value services;
    {
        std::lock_guard lock(m_mutex);
        services = m_classes[className];
    }
    // A class listed with an empty array is not none: it gives an empty vector, recorded as "0
    // service(s)".
    if (services.isNone()) {
        scenario.record("registry.matching " + className.utf8() + " -> none");
        return std::nullopt;
    }
    std::vector<std::shared_ptr<RegistryService>> matches;
    for (auto& service : services.arrayValue()) {
        auto& dictionary = service.dictionaryValue();
        // The size before the push is the index. A class Disk listing {"accepts": false} and {}
        // gives index 0, which refuses properties, and index 1, which accepts them and has none of
        // its own.
        matches.push_back(std::make_shared<RegistryService>(className, matches.size(),
            dictionary["accepts"].boolValue(true), dictionary["properties"].dictionaryValue()));
    }
    scenario.record("registry.matching " + className.utf8() + " -> " + std::to_string(matches.size()) + " service(s)");
    return matches;
}

} // namespace pf
