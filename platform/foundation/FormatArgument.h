/*
 * Holds one formatting argument of any supported C++ type, so that it can later be read back as
 * the type it was stored as. The implicit constructors choose the storage at compile time:
 * integers widen to 64 bits, C text is copied into a std::string, containers are wrapped in a
 * Value and objects share ownership. The reader asks kind() first and then calls the accessor for
 * that kind.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace pf {

// One argument of pf::format, tagged with its kind so that each can be checked against its specifier.
class FormatArgument {
public:
    // The order must match the alternatives of m_storage one for one, because kind() casts the
    // variant index straight to this enum. Adding or moving an entry in one list needs the same
    // change in the other.
    enum class Kind : uint8_t { Signed, Unsigned, Double, CString, String, Value, Object, Pointer };

    FormatArgument(bool value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    FormatArgument(char value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    FormatArgument(signed char value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    // Goes to the unsigned alternative, so a byte of 200 stays 200 rather than turning negative.
    FormatArgument(unsigned char value)
        : m_storage(static_cast<uint64_t>(value))
    {
    }
    // The code unit is stored as a number, not as text: u'A' arrives as Unsigned 65.
    FormatArgument(char16_t value)
        : m_storage(static_cast<uint64_t>(value))
    {
    }
    FormatArgument(char32_t value)
        : m_storage(static_cast<uint64_t>(value))
    {
    }
    FormatArgument(short value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    FormatArgument(unsigned short value)
        : m_storage(static_cast<uint64_t>(value))
    {
    }
    FormatArgument(int value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    FormatArgument(long value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    // int, long and long long each have an overload because int64_t is only one of them on a given
    // platform; a type left out would be ambiguous among the rest.
    FormatArgument(long long value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    FormatArgument(unsigned value)
        : m_storage(static_cast<uint64_t>(value))
    {
    }
    FormatArgument(unsigned long value)
        : m_storage(static_cast<uint64_t>(value))
    {
    }
    FormatArgument(unsigned long long value)
        : m_storage(static_cast<uint64_t>(value))
    {
    }
    FormatArgument(double value)
        : m_storage(value)
    {
    }
    // Widening is exact, so the float's own rounding shows: 0.1f with %.10f is 0.1000000015.
    FormatArgument(float value)
        : m_storage(static_cast<double>(value))
    {
    }
    // A C string (for %s, and %@); a null pointer prints "(null)".
    FormatArgument(const char* value)
        : m_storage(value ? std::string(value) : std::string())
        , m_isNullCString(!value)
    {
    }
    FormatArgument(const std::string& value)
        : m_storage(value)
    {
    }
    // Copies the characters, so the viewed buffer may go away before formatting.
    FormatArgument(std::string_view value)
        : m_storage(std::string(value))
    {
    }
    FormatArgument(const String& value)
        : m_storage(value)
    {
    }
    FormatArgument(const char16_t* value)
        : m_storage(String(value))
    {
    }
    FormatArgument(const Value& value)
        : m_storage(value)
    {
    }
    // Containers, dates and data have no kind of their own; they arrive as Kind::Value.
    FormatArgument(const Dictionary& value)
        : m_storage(Value(value))
    {
    }
    FormatArgument(const Array& value)
        : m_storage(Value(value))
    {
    }
    FormatArgument(Date value)
        : m_storage(Value(value))
    {
    }
    FormatArgument(const Data& value)
        : m_storage(Value(value))
    {
    }
    // Shares ownership, so the object lives at least as long as the argument. A null shared_ptr
    // still has Kind::Object, with an empty pointer inside.
    template <typename T>
    requires std::is_base_of_v<Object, T> FormatArgument(const std::shared_ptr<T>& object)
        : m_storage(std::static_pointer_cast<const Object>(object))
    {
    }
    // Keeps an int* from converting to bool and being stored as 1. The character types are
    // excluded so that a char* takes the const char* constructor and counts as text.
    template <typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t>)
        FormatArgument(T* pointer)
        : m_storage(static_cast<const void*>(pointer))
    {
    }
    // Needed because a bare nullptr would fit the const char* and const char16_t* constructors
    // equally well.
    FormatArgument(std::nullptr_t)
        : m_storage(static_cast<const void*>(nullptr))
    {
    }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNullCString() const { return m_isNullCString; }

    // The accessors do not convert: std::get throws std::bad_variant_access when the kind differs,
    // even for signedValue() on an Unsigned argument.
    int64_t signedValue() const { return std::get<int64_t>(m_storage); }
    uint64_t unsignedValue() const { return std::get<uint64_t>(m_storage); }
    double doubleValue() const { return std::get<double>(m_storage); }
    const std::string& cString() const { return std::get<std::string>(m_storage); }
    const String& stringValue() const { return std::get<String>(m_storage); }
    const Value& value() const { return std::get<Value>(m_storage); }
    const std::shared_ptr<const Object>& object() const { return std::get<std::shared_ptr<const Object>>(m_storage); }
    const void* pointer() const { return std::get<const void*>(m_storage); }

private:
    std::variant<int64_t, uint64_t, double, std::string, String, Value, std::shared_ptr<const Object>, const void*>
        m_storage;
    // Tells a null C string from "", as both are stored as an empty std::string of Kind::CString.
    bool m_isNullCString { false };
};

} // namespace pf
