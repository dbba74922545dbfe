#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <variant>

namespace pf {

class Array;
class Dictionary;
class Set;

// A dynamic value. Copying a Value copies it (collections are shared copy-on-write).
//
// Numbers (bool, int64, uint64, double) keep their kind but compare, hash and convert by numeric value, so
// Value(1) == Value(1.0) == Value(true). Conversions to integers clamp NaN (to 0) and out-of-range values.
class Value {
public:
    enum class Kind : uint8_t {
        None, // absent: the default
        Null, // the platform's null object
        Bool,
        Int64,
        UInt64,
        Double,
        String,
        Date,
        Data,
        Array,
        Dictionary,
        Set,
        Object,
    };

    Value() = default;
    static Value null();

    Value(bool);
    Value(int);
    Value(long);
    Value(long long);
    Value(unsigned);
    Value(unsigned long);
    Value(unsigned long long);
    Value(double);
    Value(float value)
        : Value(static_cast<double>(value))
    {
    }
    // A null String gives a None value.
    Value(const String&);
    Value(String&&);
    Value(const char*);
    Value(const char16_t*);
    Value(const std::string&);
    Value(Date);
    Value(const pf::Data&);
    Value(const pf::Array&);
    Value(pf::Array&&);
    Value(const pf::Dictionary&);
    Value(pf::Dictionary&&);
    Value(const pf::Set&);
    Value(pf::Set&&);
    // A null pointer gives a None value.
    Value(ObjectRef);
    template <typename T>
    requires std::is_base_of_v<Object, T> Value(std::shared_ptr<T> object)
        : Value(std::static_pointer_cast<Object>(std::move(object)))
    {
    }

    // A raw pointer would otherwise turn into a bool.
    template <typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t>) Value(T*)
    = delete;

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNone() const { return kind() == Kind::None; }
    bool isNull() const { return kind() == Kind::Null; }
    // None or the null marker.
    bool isNoneOrNull() const { return isNone() || isNull(); }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Int64 || kind() == Kind::UInt64; }
    bool isNumber() const;
    bool isString() const { return kind() == Kind::String; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isData() const { return kind() == Kind::Data; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }
    bool isSet() const { return kind() == Kind::Set; }
    bool isObject() const { return kind() == Kind::Object; }

    // Numeric conversions of any number kind; strings convert like String's intValue()/doubleValue()/boolValue();
    // other kinds give the fallback.
    int64_t int64Value(int64_t fallback = 0) const;
    uint64_t uint64Value(uint64_t fallback = 0) const;
    int32_t int32Value(int32_t fallback = 0) const;
    uint32_t uint32Value(uint32_t fallback = 0) const;
    double doubleValue(double fallback = 0) const;
    bool boolValue(bool fallback = false) const;

    // References to the held value, or to a shared null/empty instance of the type when it holds another kind.
    const String& stringValue() const; // the null String when not a string
    Date dateValue(Date fallback = {}) const;
    const pf::Data& dataValue() const; // the null Data when not data
    const pf::Array& arrayValue() const; // empty when not an array
    const pf::Dictionary& dictionaryValue() const; // empty when not a dictionary
    const pf::Set& setValue() const; // empty when not a set
    const ObjectRef& objectValue() const; // null when not an object
    template <typename T> std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(objectValue()); }

    // Pointers for in-place change (copying the collection first when it is shared); null for other kinds.
    pf::Array* mutableArray();
    pf::Dictionary* mutableDictionary();
    pf::Set* mutableSet();

    // Deep equality; numbers by value; objects by identity.
    bool operator==(const Value&) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // Sort order: numbers numerically, strings by code units, dates by time; values of different kinds order by
    // kind (None < Null < numbers < String < Date < Data < Array < Dictionary < Set < Object).
    ComparisonResult compare(const Value&) const;
    bool operator<(const Value& other) const { return compare(other) == OrderedAscending; }

    // The text %@ shows: strings as they stand, numbers as numbers, "<null>" for the null marker, "(null)" for
    // none, collections in a nested, indented form.
    String description() const;
    // A debugging name of the kind ("string", "int64", ...).
    static const char* kindName(Kind);

    size_t hash() const;

private:
    struct NullMarker {
        bool operator==(const NullMarker&) const = default;
    };
    using Storage = std::variant<std::monostate, NullMarker, bool, int64_t, uint64_t, double, String, Date, pf::Data,
        std::shared_ptr<pf::Array>, std::shared_ptr<pf::Dictionary>, std::shared_ptr<pf::Set>, ObjectRef>;

    String descriptionWithIndent(int level) const;
    friend class Array;
    friend class Dictionary;
    friend class Set;

    Storage m_storage;
};

// Gives readable values in test failures.
std::ostream& operator<<(std::ostream&, const Value&);

} // namespace pf

template <> struct std::hash<pf::Value> {
    size_t operator()(const pf::Value& value) const { return value.hash(); }
};

// The collections are usable wherever Value is.
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Set.h"
