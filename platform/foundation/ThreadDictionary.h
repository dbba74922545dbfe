#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace pf {

// Values and objects of one thread, keyed by string; what it holds is released when the thread ends.
class ThreadDictionary {
public:
    const Value& value(const String& key) const; // None when absent
    void setValue(const String& key, const Value&);

    // Any shared object, kept with its type: object<T>(key) answers null when the key holds another type.
    template <typename T> std::shared_ptr<T> object(const String& key) const
    {
        auto it = m_objects.find(key);
        if (it == m_objects.end() || it->second.type != std::type_index(typeid(T)))
            return nullptr;
        return std::static_pointer_cast<T>(it->second.object);
    }
    template <typename T> void setObject(const String& key, std::shared_ptr<T> object)
    {
        removeObject(key);
        if (object)
            m_objects.emplace(key, Entry { std::static_pointer_cast<void>(std::move(object)), typeid(T) });
    }

    bool contains(const String& key) const { return m_values.contains(key) || m_objects.count(key); }
    void removeObject(const String& key);
    void removeAll();

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::type_index type;
    };
    Dictionary m_values;
    std::unordered_map<String, Entry> m_objects;
};

// The calling thread's dictionary.
ThreadDictionary& threadDictionary();

} // namespace pf
