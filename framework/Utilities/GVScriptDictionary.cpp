/*
 * Answers script reads straight from the wrapped dictionary and turns each write into a script
 * exception.
 */
#include "framework/Utilities/GVScriptDictionary.h"

#include "platform/foundation/Format.h"

pf::String GVScriptDictionary::description() const
{
    return pf::format("%@ Dictionary:%@", pf::Object::description(), pf::Value(m_dictionary));
}

pf::Value GVScriptDictionary::valueForKey(const pf::String& key) const
{
    // A missing key gives a null pointer, answered as an empty value.
    const pf::Value* value = m_dictionary.get(key);
    return value ? *value : pf::Value();
}

void GVScriptDictionary::setValueForKey(const pf::Value&, const pf::String& key)
{
    pf::WebScriptBridge::throwException(pf::format("%@ is readonly", key));
}
