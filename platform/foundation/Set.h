#pragma once

#include "platform/foundation/Value.h"

#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace pf {

// Unique values (by Value equality), enumerated in insertion order.
class Set {
public:
    using const_iterator = std::vector<Value>::const_iterator;

    Set() = default;
    Set(std::initializer_list<Value>);
    explicit Set(const std::vector<Value>&);

    // True when the value was not there yet.
    bool add(const Value&);
    bool contains(const Value& value) const { return m_index.count(value); }
    bool remove(const Value&);
    void removeAll();

    size_t size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.empty(); }
    const std::vector<Value>& values() const { return m_values; }
    const_iterator begin() const { return m_values.begin(); }
    const_iterator end() const { return m_values.end(); }

    // Same members; order does not matter.
    bool operator==(const Set&) const;
    bool operator!=(const Set& other) const { return !(*this == other); }

    String description() const;

private:
    std::vector<Value> m_values;
    std::unordered_map<Value, size_t> m_index;
};

} // namespace pf
