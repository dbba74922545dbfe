#include "platform/foundation/Dictionary.h"

namespace pf {

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    for (const auto& [key, value] : entries)
        set(key, value);
}

void Dictionary::set(const String& key, Value value)
{
    if (value.isNone()) {
        remove(key);
        return;
    }
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_entries[it->second].second = std::move(value);
        return;
    }
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(key, std::move(value));
}

const Value* Dictionary::get(const String& key) const
{
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

const Value& Dictionary::operator[](const String& key) const
{
    static const Value none;
    auto* value = get(key);
    return value ? *value : none;
}

Value* Dictionary::getMutable(const String& key)
{
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

bool Dictionary::remove(const String& key)
{
    auto it = m_index.find(key);
    if (it == m_index.end())
        return false;
    size_t position = it->second;
    m_index.erase(it);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
    for (size_t i = position; i < m_entries.size(); ++i)
        m_index[m_entries[i].first] = i;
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
