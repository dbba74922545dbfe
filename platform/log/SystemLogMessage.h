#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

namespace pf {

// One message for the system log: text values under keys such as "Message" and "Level".
class SystemLogMessage {
public:
    void set(const String& key, const String& value) { m_values.set(key, value); }
    // Null when the key is not set.
    String get(const String& key) const
    {
        auto* value = m_values.get(key);
        return value ? value->stringValue() : String();
    }
    const Dictionary& values() const { return m_values; }

private:
    Dictionary m_values;
};

} // namespace pf
