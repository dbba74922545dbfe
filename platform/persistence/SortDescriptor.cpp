/*
 * Orders objects by the values found at their key paths. One pair goes through compareObject,
 * which reads both values and hands them to compareValues; a whole list goes through sort, which
 * reads the keys itself and calls compareValues for each descriptor in turn. Null handling and
 * direction are therefore the same on both routes.
 */
#include "platform/persistence/SortDescriptor.h"

#include "platform/runtime/KeyValueCoding.h"

#include <algorithm>

namespace pf {

static Value normalized(const Value& value)
{
    // A missing value and the null marker sort together, as NULL does in the store.
    return value.isNull() ? Value() : value;
}

ComparisonResult SortDescriptor::compareValues(const Value& first, const Value& second) const
{
    ComparisonResult result = normalized(first).compare(normalized(second));
    // Negation swaps ascending and descending and keeps OrderedSame, so the enumerators must stay
    // symmetric about zero. Missing values, first when ascending, come last here.
    if (!m_ascending)
        result = static_cast<ComparisonResult>(-static_cast<int>(result));
    return result;
}

ComparisonResult SortDescriptor::compareObject(const Value& first, const Value& second) const
{
    return compareValues(valueForKeyPath(first, m_key), valueForKeyPath(second, m_key));
}

void SortDescriptor::sort(std::vector<Value>& values, const std::vector<SortDescriptor>& descriptors)
{
    if (descriptors.empty() || values.size() < 2)
        return;
    // Read each key path once per value, not once per comparison.
    struct Keyed {
        std::vector<Value> keys;
        size_t index;
    };
    std::vector<Keyed> keyed(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        keyed[i].index = i;
        keyed[i].keys.reserve(descriptors.size());
        for (auto& descriptor : descriptors)
            keyed[i].keys.push_back(valueForKeyPath(values[i], descriptor.key()));
    }
    // Later descriptors only break ties. A full tie must answer false, as the algorithm needs a
    // strict order; the values then keep their input order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        for (size_t d = 0; d < descriptors.size(); ++d) {
            ComparisonResult result = descriptors[d].compareValues(a.keys[d], b.keys[d]);
            if (result != OrderedSame)
                return result == OrderedAscending;
        }
        return false;
    });
    std::vector<Value> sorted;
    sorted.reserve(values.size());
    for (auto& entry : keyed)
        sorted.push_back(std::move(values[entry.index]));
    values = std::move(sorted);
}

} // namespace pf
