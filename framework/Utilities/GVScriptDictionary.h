#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/WebScriptBridge.h"

// A dictionary shown to a web page's scripts: they may read every key and write none. Read from the script thread;
// it holds no mutable state of its own.
class GVScriptDictionary : public pf::Object, public pf::WebScriptObject {
public:
    GVScriptDictionary() = default;
    explicit GVScriptDictionary(pf::Dictionary dictionary)
        : m_dictionary(std::move(dictionary))
    {
    }
    pf::String className() const override { return "GVScriptDictionary"; }
    // "<description of the object> Dictionary:<the dictionary>"
    pf::String description() const override;

    const pf::Dictionary& dictionary() const { return m_dictionary; }

    // The dictionary's value; none when missing.
    pf::Value valueForKey(const pf::String& key) const override;
    // Never stores: raises the script exception "<key> is readonly".
    void setValueForKey(const pf::Value&, const pf::String& key) override;
    std::vector<pf::String> attributeKeys() const override { return m_dictionary.keys(); }
    // Scripts see every key.
    static bool isKeyExcludedFromWebScriptForClass(const pf::String&) { return false; }
    bool isKeyExcludedFromWebScript(const pf::String& key) const override
    {
        return isKeyExcludedFromWebScriptForClass(key);
    }

private:
    pf::Dictionary m_dictionary;
};
