#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Set.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <vector>

// Compares each dictionary handed in with the previous one over a chosen set of keys and calls the callbacks with
// (key, old value, new value) for every key whose value changed. A key that appears or disappears counts as a change
// (the missing side is none); equal values held in different objects do not. Takes no lock: its owner hands in
// dictionaries from one thread at a time.
class MTDictionaryDiff : public pf::Object {
public:
    using Callback = std::function<void(const pf::String& key, const pf::Value& oldValue, const pf::Value& newValue)>;

    MTDictionaryDiff() = default;
    // Empty keys compare nothing.
    explicit MTDictionaryDiff(const pf::Set& properties)
        : m_properties(properties)
    {
    }

    // Compares with the stored dictionary (none the first time), calls the callbacks, then stores the new one.
    void setDictionary(const std::optional<pf::Dictionary>&);
    void addCallback(Callback);

    const std::optional<pf::Dictionary>& dictionary() const { return m_dictionary; }
    const pf::Set& properties() const { return m_properties; }
    // Later comparisons use the new keys.
    void setProperties(const pf::Set& properties) { m_properties = properties; }
    const std::vector<Callback>& callbacks() const { return m_callbacks; }
    void setCallbacks(std::vector<Callback> callbacks) { m_callbacks = std::move(callbacks); }

    pf::String className() const override { return "MTDictionaryDiff"; }

protected:
    // Takes the dictionary as the new starting point, without comparing.
    void storeDictionary(const std::optional<pf::Dictionary>& dictionary) { m_dictionary = dictionary; }

private:
    std::optional<pf::Dictionary> m_dictionary;
    pf::Set m_properties;
    std::vector<Callback> m_callbacks;
};
