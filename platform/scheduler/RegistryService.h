#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <mutex>

namespace pf {

// One service of the device registry, as DeviceRegistry's matching answers it.
class RegistryService {
public:
    RegistryService(const String& className, size_t index, bool acceptsProperties, Dictionary properties);

    const String& className() const { return m_className; }

    // False when the service refuses the property.
    bool setProperty(const String& name, const Value&);
    // Searches the given plane; None when the service has no such property. The stand-in answers what the
    // scenario lists, whatever was set: setting a property asks the service to work it out.
    Value property(const String& name, const String& plane, uint32_t options) const;

private:
    std::string label() const;

    String m_className;
    size_t m_index;
    bool m_acceptsProperties;
    mutable std::mutex m_mutex;
    Dictionary m_properties;
};

} // namespace pf
