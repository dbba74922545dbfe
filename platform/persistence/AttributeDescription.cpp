/*
 * Turns a value into the form an attribute of a given type holds, or raises
 * InvalidArgumentException when its kind does not fit. coercedValue settles none and the null
 * marker first, then picks a rule by the attribute's type. The three integer types share
 * clampInteger, which saturates at the ends of the width instead of wrapping, and
 * attributeTypeName supplies the wording for the error text.
 */
#include "platform/persistence/AttributeDescription.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <cmath>
#include <limits>

namespace pf {

const char* attributeTypeName(AttributeType type)
{
    switch (type) {
    case AttributeType::Undefined:
        return "undefined";
    case AttributeType::Integer16:
        return "integer16";
    case AttributeType::Integer32:
        return "integer32";
    case AttributeType::Integer64:
        return "integer64";
    case AttributeType::Double:
        return "double";
    case AttributeType::Float:
        return "float";
    case AttributeType::String:
        return "string";
    case AttributeType::Boolean:
        return "boolean";
    case AttributeType::Date:
        return "date";
    case AttributeType::Binary:
        return "binary";
    case AttributeType::Transformable:
        return "transformable";
    case AttributeType::ObjectID:
        return "objectID";
    }
    // Reached only when the number held is none of the enumerators, for example after a cast from
    // a stored integer.
    return "unknown";
}

// Brings a number of whatever kind into minimum..maximum. Each kind is compared in its own type
// before it is converted, because converting first could overflow: 70000 for a 16-bit range gives
// 32767, and so does 1e30.
static int64_t clampInteger(const Value& value, int64_t minimum, int64_t maximum)
{
    int64_t result;
    if (value.kind() == Value::Kind::Double) {
        double number = value.doubleValue();
        // NaN fails every comparison, so without this test it would reach the cast below, which is
        // undefined for it.
        if (std::isnan(number))
            return 0;
        if (number <= static_cast<double>(minimum))
            return minimum;
        // INT64_MAX becomes 2^63 as a double, one more than the type can hold. Using >= keeps
        // exactly 2^63 away from the cast.
        if (number >= static_cast<double>(maximum))
            return maximum;
        // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        result = static_cast<int64_t>(number);
    } else if (value.kind() == Value::Kind::UInt64) {
        uint64_t number = value.uint64Value();
        // The comparison is unsigned, so maximum must not be negative; a value above INT64_MAX
        // would turn negative if it were cast first.
        result = number > static_cast<uint64_t>(maximum) ? maximum : static_cast<int64_t>(number);
    } else
        result = value.int64Value();
    return std::clamp(result, minimum, maximum);
}

Value AttributeDescription::coercedValue(const Value& value) const
{
    if (value.isNoneOrNull())
        return Value();
    auto reject = [&]() -> Value {
        Exception::raise(InvalidArgumentException,
            "Unacceptable type of value for attribute: property = \"" + m_name + "\"; desired type = "
                + attributeTypeName(m_type) + "; given type = " + Value::kindName(value.kind()));
    };
    switch (m_type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        if (!value.isNumber())
            return reject();
        if (m_type == AttributeType::Integer16)
            return Value(clampInteger(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
        if (m_type == AttributeType::Integer32)
            return Value(clampInteger(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        // Already at full width, so there is nothing to clamp.
        if (value.kind() == Value::Kind::Int64)
            return value;
        return Value(clampInteger(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
    }
    case AttributeType::Double:
        if (!value.isNumber())
            return reject();
        return Value(value.doubleValue());
    case AttributeType::Float:
        if (!value.isNumber())
            return reject();
        // The trip through float drops the digits a float cannot hold, while the result is still
        // kept as a double: 0.1 becomes about 0.100000001.
        return Value(static_cast<double>(static_cast<float>(value.doubleValue())));
    case AttributeType::Boolean:
        if (!value.isNumber())
            return reject();
        return Value(value.boolValue());
    case AttributeType::String:
        if (!value.isString())
            return reject();
        return value;
    case AttributeType::Date:
        if (!value.isDate())
            return reject();
        return value;
    case AttributeType::Binary:
        if (!value.isData())
            return reject();
        return value;
    case AttributeType::Transformable:
        return value;
    // Attributes of these two types accept nothing but none, which has returned above.
    case AttributeType::Undefined:
    case AttributeType::ObjectID:
        return reject();
    }
    return reject();
}

} // namespace pf
