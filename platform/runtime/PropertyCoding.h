/*
 * Converts properties between their C++ types and Value, with the coding picked at compile time
 * from the static type. Optionals and vectors delegate to the coding of their element type, and
 * shared pointers build or check objects through objectForProperty. The registry is handed down
 * through each level because only that last step needs it. The primary template is declared but
 * not defined, so a property type without a specialization does not compile.
 */
#pragma once

#include "platform/foundation/Exception.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace pf {

class ClassRegistry;

// An object for a property of static type `expected`: the object a Value holds, or one made from a dictionary
// (its "class" entry, else `expected` itself, then its other entries by key). Raises InvalidArgumentException when
// the value is neither or names a class that is not `expected` or below it.
ObjectRef objectForProperty(const Value&, std::type_index expected, const ClassRegistry&);

// The readers below run straight on into the conversion after calling this, so its definition must
// raise on every path; returning from a noreturn function is undefined.
[[noreturn]] void raiseInvalidPropertyValue(const Value&, const char* expectedKind);

// How a property of C++ type T travels as a Value. None and the null marker read as the type's empty value; any
// other value of the wrong kind raises InvalidArgumentException.
template <typename T, typename = void> struct PropertyCoding;

template <> struct PropertyCoding<String> {
    static Value toValue(const String& value) { return value; }
    static String fromValue(const Value& value, const ClassRegistry&)
    {
        if (value.isNoneOrNull())
            return {};
        if (!value.isString())
            raiseInvalidPropertyValue(value, "a string");
        return value.stringValue();
    }
};

// Any number is accepted, not just a boolean; a string such as "true" raises.
template <> struct PropertyCoding<bool> {
    static Value toValue(bool value) { return value; }
    static bool fromValue(const Value& value, const ClassRegistry&)
    {
        if (value.isNoneOrNull())
            return false;
        if (!value.isNumber())
            raiseInvalidPropertyValue(value, "a boolean");
        return value.boolValue();
    }
};

template <> struct PropertyCoding<double> {
    static Value toValue(double value) { return value; }
    static double fromValue(const Value& value, const ClassRegistry&)
    {
        // A missing value and a real 0 read the same here; a property that must tell them apart
        // needs std::optional<double>.
        if (value.isNoneOrNull())
            return 0;
        if (!value.isNumber())
            raiseInvalidPropertyValue(value, "a number");
        return value.doubleValue();
    }
};

// Widening to double is exact, so a float survives the round trip. A value that arrives as a
// double is rounded to float precision.
template <> struct PropertyCoding<float> {
    static Value toValue(float value) { return static_cast<double>(value); }
    static float fromValue(const Value& value, const ClassRegistry& registry)
    {
        return static_cast<float>(PropertyCoding<double>::fromValue(value, registry));
    }
};

template <> struct PropertyCoding<int64_t> {
    // Which built-in type int64_t names depends on the platform; the cast gives Value's
    // constructor the same type everywhere.
    static Value toValue(int64_t value) { return Value(static_cast<long long>(value)); }
    // Doubles are clamped into range (NaN reads as 0).
    static int64_t fromValue(const Value& value, const ClassRegistry&)
    {
        if (value.isNoneOrNull())
            return 0;
        if (!value.isNumber())
            raiseInvalidPropertyValue(value, "an integer");
        return value.int64Value();
    }
};

// A URL travels as its absolute string, and a null URL as none, which reads back as a null URL.
template <> struct PropertyCoding<URL> {
    static Value toValue(const URL& value) { return value.isNull() ? Value() : Value(value.absoluteString()); }
    static URL fromValue(const Value& value, const ClassRegistry&)
    {
        if (value.isNoneOrNull())
            return {};
        // A value that is not a string becomes a null URL here, so the wrong kind and a string
        // that yields no URL end in the same raise.
        URL url = value.isString() ? URL::fromString(value.stringValue()) : URL();
        if (url.isNull())
            raiseInvalidPropertyValue(value, "a URL");
        return url;
    }
};

template <typename T> struct PropertyCoding<std::optional<T>> {
    static Value toValue(const std::optional<T>& value) { return value ? PropertyCoding<T>::toValue(*value) : Value(); }
    static std::optional<T> fromValue(const Value& value, const ClassRegistry& registry)
    {
        // Tested before T's own coding, which would turn a missing value into an empty one: for
        // std::optional<int64_t>, null reads as nullopt but 0 reads as 0.
        if (value.isNoneOrNull())
            return std::nullopt;
        return PropertyCoding<T>::fromValue(value, registry);
    }
};

// Each element goes through T's coding in order, so positions and length are kept: [1, null, 3]
// read as int64_t gives 1, 0, 3. One element of the wrong kind raises and the whole partly built
// vector is dropped.
template <typename T> struct PropertyCoding<std::vector<T>> {
    static Value toValue(const std::vector<T>& values)
    {
        Array result;
        result.reserve(values.size());
        for (const auto& element : values)
            result.push_back(PropertyCoding<T>::toValue(element));
        return result;
    }
    static std::vector<T> fromValue(const Value& value, const ClassRegistry& registry)
    {
        if (value.isNoneOrNull())
            return {};
        // A set is refused too, since only an array gives the elements an order.
        if (!value.isArray())
            raiseInvalidPropertyValue(value, "an array");
        std::vector<T> result;
        for (const auto& element : value.arrayValue())
            result.push_back(PropertyCoding<T>::fromValue(element, registry));
        return result;
    }
};

// Enabled only for classes derived from Object; a shared pointer to anything else has no coding.
template <typename T> struct PropertyCoding<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static Value toValue(const std::shared_ptr<T>& object) { return Value(std::static_pointer_cast<Object>(object)); }
    static std::shared_ptr<T> fromValue(const Value& value, const ClassRegistry& registry)
    {
        if (value.isNoneOrNull())
            return nullptr;
        // objectForProperty returns a plain ObjectRef, so the cast recovers the static type and
        // shares ownership with it. A null result or an object of another class leaves the cast
        // null and raises.
        auto object = std::dynamic_pointer_cast<T>(objectForProperty(value, typeid(T), registry));
        if (!object)
            raiseInvalidPropertyValue(value, "an object of the property's class");
        return object;
    }
};

} // namespace pf
