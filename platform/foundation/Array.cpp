/*
 * Adds checked access, value search and text output to a vector of values, answering absence with
 * a shared none value or NotFound.
 */
#include "platform/foundation/Array.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

#include <algorithm>

namespace pf {

// One static object, so firstObject() and lastObject() can return a reference that outlives the
// call even when the array is empty.
static const Value& noneValue()
{
    static const Value none;
    return none;
}

const Value& Array::objectAt(size_t index) const
{
    // The message guards size() - 1 against wrapping, so an empty array reports [0 .. 0].
    if (index >= size())
        throw Exception(RangeException, format("index %zu beyond bounds [0 .. %zu]", index, size() ? size() - 1 : 0));
    return (*this)[index];
}

const Value& Array::firstObject() const
{
    return empty() ? noneValue() : front();
}

const Value& Array::lastObject() const
{
    return empty() ? noneValue() : back();
}

bool Array::containsValue(const Value& value) const
{
    return std::find(begin(), end(), value) != end();
}

uint64_t Array::indexOf(const Value& value) const
{
    auto it = std::find(begin(), end(), value);
    return it == end() ? NotFound : static_cast<uint64_t>(it - begin());
}

String Array::description() const
{
    return Value(*this).description();
}

} // namespace pf
