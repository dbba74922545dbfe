/*
 * Reads, orders and derives paths of indexes without changing the path called on: a derived path
 * starts as a copy of the vector, which is edited and moved into a new IndexPath.
 */
#include "platform/foundation/IndexPath.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/String.h"

namespace pf {

uint64_t IndexPath::indexAt(size_t position) const
{
    if (position >= m_indexes.size())
        throw Exception(RangeException, "Index path position out of bounds");
    return m_indexes[position];
}

uint64_t IndexPath::section() const
{
    // Exactly two indexes are required, so {1, 2, 3} does not meet this check either.
    PF_ASSERT_PARAM(m_indexes.size() == 2);
    return m_indexes[0];
}

uint64_t IndexPath::item() const
{
    PF_ASSERT_PARAM(m_indexes.size() == 2);
    return m_indexes[1];
}

IndexPath IndexPath::appending(uint64_t index) const
{
    auto indexes = m_indexes;
    indexes.push_back(index);
    return IndexPath(std::move(indexes));
}

IndexPath IndexPath::removingLastIndex() const
{
    auto indexes = m_indexes;
    // An empty path stays empty, as pop_back on an empty vector is undefined.
    if (!indexes.empty())
        indexes.pop_back();
    return IndexPath(std::move(indexes));
}

ComparisonResult IndexPath::compare(const IndexPath& other) const
{
    for (size_t i = 0; i < m_indexes.size() && i < other.m_indexes.size(); ++i) {
        if (m_indexes[i] != other.m_indexes[i])
            return m_indexes[i] < other.m_indexes[i] ? OrderedAscending : OrderedDescending;
    }
    // The shared part is equal here, so length decides: {1} orders before {1, 0}.
    if (m_indexes.size() == other.m_indexes.size())
        return OrderedSame;
    return m_indexes.size() < other.m_indexes.size() ? OrderedAscending : OrderedDescending;
}

String IndexPath::description() const
{
    String text = "{";
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        if (i)
            text += ", ";
        text += String::number(m_indexes[i]);
    }
    return text + "}";
}

size_t IndexPath::hash() const
{
    // Each step mixes in the running seed, so the order of the indexes affects the result.
    size_t seed = m_indexes.size();
    for (uint64_t index : m_indexes)
        seed ^= std::hash<uint64_t> {}(index) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

} // namespace pf
