/*
 * Setting a value leaves an object under the same key in place, while removing a key clears both
 * stores; each thread gets its own instance on first use.
 */
#include "platform/foundation/ThreadDictionary.h"

namespace pf {

const Value& ThreadDictionary::value(const String& key) const
{
    return m_values[key];
}

void ThreadDictionary::setValue(const String& key, const Value& value)
{
    m_values.set(key, value);
}

void ThreadDictionary::removeObject(const String& key)
{
    m_values.remove(key);
    m_objects.erase(key);
}

void ThreadDictionary::removeAll()
{
    m_values.removeAll();
    m_objects.clear();
}

ThreadDictionary& threadDictionary()
{
    thread_local ThreadDictionary dictionary;
    return dictionary;
}

} // namespace pf
