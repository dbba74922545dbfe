#include "platform/foundation/Dictionary.h"

namespace pf {

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    reserve(entries.size());
    for (const auto& [key, value] : entries)
        set(key, value);
}

size_t Dictionary::position(const String& key) const
{
    if (m_index.empty()) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first == key)
                return i;
        }
        return SIZE_MAX;
    }
    auto it = m_index.find(key);
    return it == m_index.end() ? SIZE_MAX : it->second;
}

void Dictionary::buildIndex()
{
    m_index.reserve(m_entries.capacity());
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(m_entries[i].first, i);
}

void Dictionary::reserve(size_t count)
{
    m_entries.reserve(count);
    if (!m_index.empty() || count >= indexedFrom)
        m_index.reserve(count);
}

void Dictionary::set(const String& key, Value value)
{
    if (value.isNone()) {
        remove(key);
        return;
    }
    if (size_t place = position(key); place != SIZE_MAX) {
        m_entries[place].second = std::move(value);
        return;
    }
    m_entries.emplace_back(key, std::move(value));
    if (!m_index.empty())
        m_index.emplace(key, m_entries.size() - 1);
    else if (m_entries.size() >= indexedFrom)
        buildIndex();
}

const Value* Dictionary::get(const String& key) const
{
    size_t place = position(key);
    return place == SIZE_MAX ? nullptr : &m_entries[place].second;
}

const Value& Dictionary::operator[](const String& key) const
{
    static const Value none;
    auto* value = get(key);
    return value ? *value : none;
}

Value* Dictionary::getMutable(const String& key)
{
    size_t place = position(key);
    return place == SIZE_MAX ? nullptr : &m_entries[place].second;
}

bool Dictionary::remove(const String& key)
{
    size_t place = position(key);
    if (place == SIZE_MAX)
        return false;
    // The key may be the entry's own: the index lets go of it before the entry goes.
    if (!m_index.empty())
        m_index.erase(key);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(place));
    if (!m_index.empty()) {
        for (size_t i = place; i < m_entries.size(); ++i)
            m_index[m_entries[i].first] = i;
    }
    return true;
}

void Dictionary::removeAll()
{
    m_entries.clear();
    m_index.clear();
}

std::vector<String> Dictionary::keys() const
{
    std::vector<String> keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        keys.push_back(entry.first);
    return keys;
}

std::vector<Value> Dictionary::values() const
{
    std::vector<Value> values;
    values.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        values.push_back(entry.second);
    return values;
}

void Dictionary::addEntries(const Dictionary& other)
{
    if (&other == this)
        return;
    for (const auto& [key, value] : other.m_entries)
        set(key, value);
}

void Dictionary::addEntries(Dictionary&& other)
{
    if (&other == this)
        return;
    for (auto& [key, value] : other.m_entries)
        set(key, std::move(value));
    other.removeAll();
}

bool Dictionary::operator==(const Dictionary& other) const
{
    if (size() != other.size())
        return false;
    for (const auto& [key, value] : m_entries) {
        auto* otherValue = other.get(key);
        if (!otherValue || !(*otherValue == value))
            return false;
    }
    return true;
}

String Dictionary::description() const
{
    return Value(*this).description();
}

} // namespace pf
