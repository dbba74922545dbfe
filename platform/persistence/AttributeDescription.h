#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>

namespace pf {

class EntityDescription;

// The type of an attribute. ObjectID is only a result type of fetch expressions.
enum class AttributeType : uint64_t {
    Undefined = 0,
    Integer16 = 100,
    Integer32 = 200,
    Integer64 = 300,
    Double = 500,
    Float = 600,
    String = 700,
    Boolean = 800,
    Date = 900,
    Binary = 1000,
    Transformable = 1800, // any property-list value, stored as a binary property list
    ObjectID = 2000,
};

const char* attributeTypeName(AttributeType);

// A typed value of an entity. Immutable once its model is in use.
class AttributeDescription {
public:
    AttributeDescription(const String& name, AttributeType type)
        : m_name(name)
        , m_type(type)
    {
    }

    const String& name() const { return m_name; }
    AttributeType attributeType() const { return m_type; }

    // Optional attributes may be none when saved (the default).
    bool isOptional() const { return m_isOptional; }
    void setOptional(bool optional) { m_isOptional = optional; }
    // Indexed attributes get an index in the store.
    bool isIndexed() const { return m_isIndexed; }
    void setIndexed(bool indexed) { m_isIndexed = indexed; }
    // The value a newly inserted object starts with.
    const Value& defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const Value& value) { m_defaultValue = value; }

    // Index among the entity's attributes; set when the entity is added to a model.
    size_t index() const { return m_index; }
    const EntityDescription* entity() const { return m_entity; }
    // Text, binary and archived attributes (up to 64 of an entity) are read from a row as bytes and turned into a
    // value when first asked for; this is their place among those of the entity, SIZE_MAX for the others.
    size_t storedSlot() const { return m_storedSlot; }

    // The value coerced to this attribute's type: integers clamped to their width, floats rounded to float,
    // numbers accepted for booleans. None for none or the null marker. Throws InvalidArgumentException for a value
    // of the wrong kind.
    Value coercedValue(const Value&) const;

private:
    friend class EntityDescription;

    String m_name;
    AttributeType m_type;
    bool m_isOptional { true };
    bool m_isIndexed { false };
    Value m_defaultValue;
    size_t m_index { 0 };
    size_t m_storedSlot { SIZE_MAX };
    const EntityDescription* m_entity { nullptr };
};

using AttributeDescriptionRef = std::shared_ptr<AttributeDescription>;

} // namespace pf
