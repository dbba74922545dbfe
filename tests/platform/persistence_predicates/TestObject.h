/*
 * Lets key-value coding be tested without a model or a store: testObject wraps a dictionary in a
 * shared TestObject and returns it as a Value, and reads and writes by key then go to that
 * object's dictionary.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/KeyValueCoding.h"

#include <memory>

// A key-value coding object over a dictionary, standing in for a managed object.
class TestObject : public pf::Object, public pf::KeyValueCoding {
public:
    explicit TestObject(pf::Dictionary values)
        : m_values(std::move(values))
    {
    }
    pf::Value valueForKey(const pf::String& key) const override { return m_values[key]; }
    void setValueForKey(const pf::Value& value, const pf::String& key) override { m_values.set(key, value); }

private:
    pf::Dictionary m_values;
};

inline pf::Value testObject(pf::Dictionary values)
{
    return pf::Value(std::make_shared<TestObject>(std::move(values)));
}
