/*
 * Keeps values in a vector for their order and in a hash map from value to vector position for
 * lookup. The two must change together: each map entry holds the place of its value in the vector.
 */
#include "platform/foundation/Set.h"

namespace pf {

Set::Set(std::initializer_list<Value> values)
{
    for (const auto& value : values)
        add(value);
}

Set::Set(const std::vector<Value>& values)
{
    for (const auto& value : values)
        add(value);
}

bool Set::add(const Value& value)
{
    if (m_index.count(value))
        return false;
    // The size before the push is the position the value is about to take.
    m_index.emplace(value, m_values.size());
    m_values.push_back(value);
    return true;
}

bool Set::remove(const Value& value)
{
    auto it = m_index.find(value);
    if (it == m_index.end())
        return false;
    size_t position = it->second;
    m_index.erase(it);
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(position));
    // Later values moved down by one, so their stored positions are rewritten; removal therefore
    // costs linear time.
    for (size_t i = position; i < m_values.size(); ++i)
        m_index[m_values[i]] = i;
    return true;
}

void Set::removeAll()
{
    m_values.clear();
    m_index.clear();
}

bool Set::operator==(const Set& other) const
{
    if (size() != other.size())
        return false;
    // With equal sizes and no duplicates, checking one direction is enough.
    for (const auto& value : m_values) {
        if (!other.contains(value))
            return false;
    }
    return true;
}

String Set::description() const
{
    return Value(*this).description();
}

} // namespace pf
