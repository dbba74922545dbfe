/*
 * Walks the watched keys over the stored and the incoming dictionary and reports each difference
 * before the incoming one is stored, so a callback that reads dictionary() still sees the old
 * content.
 */
#include "podcasts/Classes/Database/Updater/MTDictionaryDiff.h"

void MTDictionaryDiff::setDictionary(const std::optional<pf::Dictionary>& dictionary)
{
    auto valueIn = [](const std::optional<pf::Dictionary>& source, const pf::String& key) {
        const pf::Value* value = source ? source->get(key) : nullptr;
        // A missing key and a missing dictionary both read as none, so a key absent on both sides
        // reports nothing.
        return value ? *value : pf::Value();
    };
    for (const auto& property : m_properties) {
        if (!property.isString())
            continue;
        const pf::String& key = property.stringValue();
        pf::Value oldValue = valueIn(m_dictionary, key);
        pf::Value newValue = valueIn(dictionary, key);
        if (oldValue == newValue)
            continue;
        // A copy, so that a callback may add callbacks without disturbing this walk.
        auto callbacks = m_callbacks;
        for (const auto& callback : callbacks)
            callback(key, oldValue, newValue);
    }
    m_dictionary = dictionary;
}

void MTDictionaryDiff::addCallback(Callback callback)
{
    m_callbacks.push_back(std::move(callback));
}
