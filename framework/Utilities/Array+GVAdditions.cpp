/*
 * Searches, filters and copies arrays without changing the receiver. The three filters check for
 * empty input and then share one sorted merge, which differs only in what it matches on (a keyed
 * value or the element itself) and in which group it keeps. Their results therefore come back in
 * sorted order, while the early returns hand back the receiver in its own order.
 */
#include "framework/Utilities/Array+GVAdditions.h"
#include "platform/runtime/KeyValueCoding.h"

#include <algorithm>

namespace Array_GVAdditions {

pf::Value firstObject(const pf::Array& array)
{
    return array.empty() ? pf::Value() : array.front();
}

// A lower-bound search: it narrows to the first element not below the value, then checks that it
// is equal, so duplicates give the lowest index. With values 1, 3, 3, 5 and a search for 3, the
// middles are 2, 1 and 0, and the loop ends at index 1.
int64_t indexOfObjectWithValue(const pf::Array& array, const pf::Value& value, const pf::String& keyPath)
{
    size_t low = 0;
    size_t high = array.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (pf::valueForKeyPath(array[middle], keyPath).compare(value) == pf::OrderedAscending)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < array.size() && pf::valueForKeyPath(array[low], keyPath).compare(value) == pf::OrderedSame)
        return static_cast<int64_t>(low);
    return notFoundIndex;
}

pf::Array gvReversedArray(const pf::Array& array)
{
    return pf::Array(array.rbegin(), array.rend());
}

// Elements that are not strings are passed over, and an empty array gives false.
bool containsStringCaseInsensitive(const pf::Array& array, const pf::String& text)
{
    return std::any_of(array.begin(), array.end(), [&](const pf::Value& element) {
        return element.isString() && element.stringValue().compare(text, pf::CaseInsensitive) == pf::OrderedSame;
    });
}

namespace {

    enum class Keep { Matches, NonMatches };

    // The sorted merge: both lists ascending, one cursor through the filter texts. Every element lands in exactly one
    // group, so the kept and dropped counts always add up to the receiver's.
    pf::Array mergeFilter(
        const pf::Array& array, const pf::String* key, const std::vector<pf::String>& matchingStrings, Keep keep)
    {
        // Each match value is paired with a pointer to its element, so the result holds the
        // original elements and not the values they were matched on. The pointers lead into the
        // receiver, which must stay unchanged until the merge ends.
        std::vector<std::pair<pf::Value, const pf::Value*>> sorted;
        sorted.reserve(array.size());
        for (const auto& element : array)
            sorted.emplace_back(key ? pf::valueForKey(element, *key) : element, &element);
        // The stable sort keeps elements with equal values in the receiver's order.
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first) == pf::OrderedAscending; });
        std::vector<pf::String> filters = matchingStrings;
        std::sort(filters.begin(), filters.end());

        pf::Array kept;
        size_t cursor = 0;
        for (const auto& [matchValue, element] : sorted) {
            const pf::String& matchText = matchValue.stringValue();
            bool matched = false;
            // A value that is not a string, or an empty text found under a key, counts as
            // unmatched. Such elements are dropped when matches are kept and stay when they are
            // removed.
            bool usable = !(key && matchText.isEmpty()) && matchValue.isString();
            if (usable && cursor < filters.size()) {
                // The cursor stays put on a match, so repeated values match the same filter.
                // Values a, b, b, d with filters b, c give b, b for Matches and a, d for
                // NonMatches.
                while (cursor < filters.size() && filters[cursor] < matchText)
                    ++cursor;
                matched = cursor < filters.size() && filters[cursor] == matchText;
            }
            if (matched == (keep == Keep::Matches))
                kept.push_back(*element);
        }
        return kept;
    }

} // namespace

// No value means that the filter did not run; a filter that ran and matched nothing gives an empty
// array instead.
std::optional<pf::Array> arrayOfObjectsContainingMatchingKey(
    const pf::Array& array, const pf::String& key, const std::vector<pf::String>& matchingStrings)
{
    if (matchingStrings.empty() || array.empty() || key.isEmpty())
        return std::nullopt;
    return mergeFilter(array, &key, matchingStrings, Keep::Matches);
}

pf::Array arrayRemovingObjectsByKey(
    const pf::Array& array, const pf::String& key, const std::vector<pf::String>& matchingStrings)
{
    if (matchingStrings.empty() || array.empty() || key.isEmpty())
        return array;
    return mergeFilter(array, &key, matchingStrings, Keep::NonMatches);
}

// Without a key the elements themselves are compared, so elements that are not strings are kept.
pf::Array arrayRemovingMatchingStrings(const pf::Array& array, const std::vector<pf::String>& matchingStrings)
{
    if (matchingStrings.empty() || array.empty())
        return array;
    return mergeFilter(array, nullptr, matchingStrings, Keep::NonMatches);
}

// Only arrays nested directly in arrays are copied level by level; an element of another kind, a
// dictionary included, is pushed as it is, and arrays inside it are not visited.
pf::Array deepCopy(const pf::Array& array)
{
    pf::Array copy;
    copy.reserve(array.size());
    for (const auto& element : array)
        copy.push_back(element.isArray() ? pf::Value(deepCopy(element.arrayValue())) : element);
    return copy;
}

} // namespace Array_GVAdditions
