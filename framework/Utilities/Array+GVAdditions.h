#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Searches, filters and copies of arrays. Elements are reached by key (dictionaries or key-value coding objects).
namespace Array_GVAdditions {

inline constexpr int64_t notFoundIndex = INT64_MAX;

pf::Value firstObject(const pf::Array&); // none for an empty array
template <typename T> std::shared_ptr<T> firstObject(const std::vector<std::shared_ptr<T>>& array)
{
    return array.empty() ? nullptr : array.front();
}
// The first index whose value at the key path equals the value, by halving; the receiver must be sorted ascending
// by that value. notFoundIndex otherwise.
int64_t indexOfObjectWithValue(const pf::Array&, const pf::Value& value, const pf::String& keyPath);
pf::Array gvReversedArray(const pf::Array&);
bool containsStringCaseInsensitive(const pf::Array&, const pf::String&);
// The elements whose value for the key is one of the texts, in ascending order of that value; none when the texts,
// the receiver or the key are empty.
std::optional<pf::Array> arrayOfObjectsContainingMatchingKey(
    const pf::Array&, const pf::String& key, const std::vector<pf::String>& matchingStrings);
// The elements whose value for the key is none of the texts, in ascending order; the receiver when the texts, the
// receiver or the key are empty.
pf::Array arrayRemovingObjectsByKey(
    const pf::Array&, const pf::String& key, const std::vector<pf::String>& matchingStrings);
// The texts equal to none of the given ones, in ascending order; the receiver when either is empty.
pf::Array arrayRemovingMatchingStrings(const pf::Array&, const std::vector<pf::String>& matchingStrings);
pf::Array deepCopy(const pf::Array&);

} // namespace Array_GVAdditions
