#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/scheduler/RegistryService.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {

// The device registry, scripted by the "registry" section of the scenario.
class DeviceRegistry {
public:
    static DeviceRegistry& shared();

    // The services of the class, in registry order; nullopt (no iterator at all) when the registry knows no such
    // class, which is not the same as a class with no services.
    std::optional<std::vector<std::shared_ptr<RegistryService>>> matchingServices(const String& className);

    bool configure(const Value& section, ErrorRef* error);

private:
    DeviceRegistry() = default;

    mutable std::mutex m_mutex;
    Dictionary m_classes;
};

} // namespace pf
