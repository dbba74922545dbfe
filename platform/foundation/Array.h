#pragma once

#include "platform/foundation/Value.h"

#include <initializer_list>
#include <vector>

namespace pf {

// An ordered list of values; every std::vector operation is available.
class Array : public std::vector<Value> {
public:
    using std::vector<Value>::vector;
    Array() = default;
    Array(std::vector<Value> values)
        : std::vector<Value>(std::move(values))
    {
    }

    // Throws RangeException when out of range.
    const Value& objectAt(size_t index) const;
    // None when empty.
    const Value& firstObject() const;
    const Value& lastObject() const;
    bool containsValue(const Value&) const;
    // NotFound when absent.
    uint64_t indexOf(const Value&) const;

    String description() const;
};

} // namespace pf
