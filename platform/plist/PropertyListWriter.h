#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

namespace pf {

// Writes a Value as a property list straight from the value: each value is visited at most twice and each byte
// appended once (strings, numbers, dates and data are shared through a hash table in binary lists), so the time is
// linear in the value's size. The library underneath is not used for writing: profiled on a large value, its
// binary writer spent most of its time comparing each value with those it had already written (its lookup table does
// not grow with the list), which made writing quadratic. What is written here reads back through that library as the
// value it came from.
class PropertyListWriter {
public:
    // Null Data and the reason in `failure` when the value holds something a property list cannot, or is nested
    // deeper than maximumDepth.
    static Data binary(const Value&, unsigned maximumDepth, String& failure);
    static Data xml(const Value&, unsigned maximumDepth, String& failure);
};

} // namespace pf
