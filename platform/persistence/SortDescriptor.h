#pragma once

#include "platform/foundation/Range.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <vector>

namespace pf {

// An order on one key path, ascending or descending, by the default comparison of values (Value::compare: none
// and the null marker first, numbers by value, strings by code units, dates by time).
class SortDescriptor {
public:
    SortDescriptor(const String& key, bool ascending = true)
        : m_key(key)
        , m_ascending(ascending)
    {
    }
    static SortDescriptor sortDescriptorWithKey(const String& key, bool ascending) { return { key, ascending }; }

    const String& key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    SortDescriptor reversedSortDescriptor() const { return { m_key, !m_ascending }; }

    // The order of two objects by the values at the key path (key-value coding).
    ComparisonResult compareObject(const Value& first, const Value& second) const;
    // The order of two values already read from the key path.
    ComparisonResult compareValues(const Value& first, const Value& second) const;

    // Sorts values (objects, dictionaries) by a list of descriptors, first descriptor first; stable.
    static void sort(std::vector<Value>&, const std::vector<SortDescriptor>&);

    bool operator==(const SortDescriptor&) const = default;

private:
    String m_key;
    bool m_ascending;
};

} // namespace pf
