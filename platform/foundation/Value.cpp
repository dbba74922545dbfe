/*
 * Implements the dynamic value: construction from native types, conversion between kinds,
 * equality, ordering, hashing and text. Each constructor picks an alternative of m_storage, whose
 * index is the kind, so the variant's order and the Kind enum must change together. Numbers pass
 * through numberOf() into Number, and compareNumbers() compares those without rounding; both ==
 * and compare() rely on it. hash() has to agree with that equality, so a change to one affects the
 * other. Collections sit behind shared pointers, and unshared() copies them only when a mutable
 * accessor finds them shared.
 */
#include "platform/foundation/Value.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace pf {

namespace {

    // Powers of two are exact as doubles, while the largest int64 and uint64 are not and would
    // round up to these. The range checks therefore use >= at the top.
    constexpr double twoTo63 = 9223372036854775808.0;
    constexpr double twoTo64 = 18446744073709551616.0;

    // The result depends on the order of the arguments, so folding it over an array makes element
    // order count. Where order must not count, hash() adds up the item hashes instead.
    size_t combineHash(size_t seed, size_t value)
    {
        return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
    }

    // A number in one of three exact representations.
    struct Number {
        // Tells which of s, u and d holds the number; the other two stay 0.
        enum { Signed, Unsigned, Floating } kind;
        int64_t s { 0 };
        uint64_t u { 0 };
        double d { 0 };
    };

    // Gives 0 when both tests are false, which is also what NaN would produce, so callers deal
    // with NaN first.
    int sign(bool less, bool greater)
    {
        return less ? -1 : (greater ? 1 : 0);
    }

    // Exact comparison of a double with a signed integer; NaN orders first.
    int compareDoubleSigned(double d, int64_t i)
    {
        // NaN and values out of range are settled first, because casting them to int64 is
        // undefined. Exactly -2^63 passes, as it is a valid int64.
        if (std::isnan(d))
            return -1;
        if (d < -twoTo63)
            return -1;
        if (d >= twoTo63)
            return 1;
        // The whole parts are compared as integers and the fraction breaks a tie. For 2.5 against
        // 2, t is 2 and 2.5 > 2 gives 1; -2.5 against -2 truncates to -2 and gives -1.
        double whole = std::trunc(d);
        int64_t t = static_cast<int64_t>(whole);
        if (t != i)
            return t < i ? -1 : 1;
        return sign(d<whole, d> whole);
    }

    // Works like compareDoubleSigned(), but a negative double is below every unsigned value, so
    // -0.5 returns -1 before the cast. -0.0 is not less than 0 and goes on to compare as 0.
    int compareDoubleUnsigned(double d, uint64_t u)
    {
        if (std::isnan(d))
            return -1;
        if (d < 0)
            return -1;
        if (d >= twoTo64)
            return 1;
        double whole = std::trunc(d);
        uint64_t t = static_cast<uint64_t>(whole);
        if (t != u)
            return t < u ? -1 : 1;
        return sign(d<whole, d> whole);
    }

    // Returns -1, 0 or 1. Mixed pairs are not converted to double, since that rounds: the integer
    // 9007199254740993 would become 9007199254740992 and equal the double of that value, whereas
    // here it compares greater.
    int compareNumbers(const Number& a, const Number& b)
    {
        using K = decltype(a.kind);
        if (a.kind == K::Floating && b.kind == K::Floating) {
            // Two NaNs count as equal and NaN comes before other numbers. Plain < and == would
            // give sorting no consistent order and make a NaN value differ from itself.
            if (std::isnan(a.d) || std::isnan(b.d))
                return std::isnan(a.d) ? (std::isnan(b.d) ? 0 : -1) : 1;
            return sign(a.d<b.d, a.d> b.d);
        }
        if (a.kind == K::Floating)
            return b.kind == K::Signed ? compareDoubleSigned(a.d, b.s) : compareDoubleUnsigned(a.d, b.u);
        // The helpers take the double first, so the operands are swapped and the result negated:
        // for 3 against 3.5, compareDoubleSigned(3.5, 3) gives 1 and this returns -1.
        if (b.kind == K::Floating)
            return -(a.kind == K::Signed ? compareDoubleSigned(b.d, a.s) : compareDoubleUnsigned(b.d, a.u));
        if (a.kind == K::Signed && b.kind == K::Signed)
            return sign(a.s<b.s, a.s> b.s);
        if (a.kind == K::Unsigned && b.kind == K::Unsigned)
            return sign(a.u<b.u, a.u> b.u);
        // The test for a negative value must come before the cast, which would turn -1 into
        // 18446744073709551615 and place it last.
        if (a.kind == K::Signed) // b unsigned
            return a.s < 0 ? -1 : sign(static_cast<uint64_t>(a.s) < b.u, static_cast<uint64_t>(a.s) > b.u);
        return b.s < 0 ? 1 : sign(a.u<static_cast<uint64_t>(b.s), a.u> static_cast<uint64_t>(b.s));
    }

    // The bounds are checked before the cast because an out-of-range cast is undefined. In range
    // it truncates toward zero: -2.7 gives -2, while 1e300 gives the int64 maximum.
    int64_t clampToInt64(double d)
    {
        if (std::isnan(d))
            return 0;
        if (d <= -twoTo63)
            return std::numeric_limits<int64_t>::min();
        if (d >= twoTo63)
            return std::numeric_limits<int64_t>::max();
        return static_cast<int64_t>(d);
    }

    // Negative values become 0 instead of wrapping: -5 gives 0, 0.9 gives 0 and 1e20 gives the
    // uint64 maximum.
    uint64_t clampToUInt64(double d)
    {
        if (std::isnan(d) || d <= 0)
            return 0;
        if (d >= twoTo64)
            return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(d);
    }

    // The number kinds share one rank, so that compare() goes on to their numeric values; with
    // separate ranks, an Int64 5 would sort before a Double 1.5.
    int kindRank(Value::Kind kind)
    {
        switch (kind) {
        case Value::Kind::None:
            return 0;
        case Value::Kind::Null:
            return 1;
        case Value::Kind::Bool:
        case Value::Kind::Int64:
        case Value::Kind::UInt64:
        case Value::Kind::Double:
            return 2;
        case Value::Kind::String:
            return 3;
        case Value::Kind::Date:
            return 4;
        case Value::Kind::Data:
            return 5;
        case Value::Kind::Array:
            return 6;
        case Value::Kind::Dictionary:
            return 7;
        case Value::Kind::Set:
            return 8;
        case Value::Kind::Object:
            return 9;
        }
        return 10;
    }

    String indent(int level)
    {
        return String(std::u16string(static_cast<size_t>(level) * 4, u' '));
    }

    // Strings inside collections are quoted unless they are plain words.
    String quotedIfNeeded(const String& string)
    {
        // An empty string counts as not plain, so it shows as a pair of quotes instead of as
        // nothing.
        bool plain = !string.isEmpty();
        for (char16_t c : string.characters()) {
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                    || c == u'.' || c == u'/' || c == u'$' || c == u':')) {
                plain = false;
                break;
            }
        }
        if (plain)
            return string;
        String quoted = "\"";
        for (char16_t c : string.characters()) {
            // Quotes and backslashes get a backslash in front, so the closing quote stays
            // recognizable. A newline becomes the two characters \n, which keeps the entry on one
            // line; other control characters pass unchanged.
            if (c == u'"' || c == u'\\')
                quoted.append(u'\\');
            if (c == u'\n') {
                quoted += "\\n";
                continue;
            }
            quoted.append(c);
        }
        quoted.append(u'"');
        return quoted;
    }

} // namespace

// Expects a number, as the default branch reads whatever is left as a double. A bool becomes a
// signed 1 or 0, which is what makes Value(true) equal Value(1). The initializers are positional
// and depend on the member order in Number.
static Number numberOf(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Bool:
        return { Number::Signed, value.boolValue() ? 1 : 0 };
    case Value::Kind::Int64:
        return { Number::Signed, value.int64Value() };
    case Value::Kind::UInt64:
        return { Number::Unsigned, 0, value.uint64Value() };
    default:
        return { Number::Floating, 0, 0, value.doubleValue() };
    }
}

Value Value::null()
{
    Value value;
    // Moves the storage off its default alternative, so the result answers true to isNull() and
    // false to isNone().
    value.m_storage = NullMarker {};
    return value;
}

Value::Value(bool value)
    : m_storage(value)
{
}
// Signed types widen to int64 and unsigned ones to uint64, so the kind does not depend on how wide
// long is on a platform. Value(5u) is therefore a UInt64, although it equals Value(5).
Value::Value(int value)
    : m_storage(static_cast<int64_t>(value))
{
}
Value::Value(long value)
    : m_storage(static_cast<int64_t>(value))
{
}
Value::Value(long long value)
    : m_storage(static_cast<int64_t>(value))
{
}
Value::Value(unsigned value)
    : m_storage(static_cast<uint64_t>(value))
{
}
Value::Value(unsigned long value)
    : m_storage(static_cast<uint64_t>(value))
{
}
Value::Value(unsigned long long value)
    : m_storage(static_cast<uint64_t>(value))
{
}
Value::Value(double value)
    : m_storage(value)
{
}

Value::Value(const String& value)
{
    // A null string leaves m_storage at its default, so absence has one form, None, and not a
    // second one as a String holding null.
    if (!value.isNull())
        m_storage = value;
}

Value::Value(String&& value)
{
    if (!value.isNull())
        m_storage = std::move(value);
}

Value::Value(const char* value)
    : Value(String(value))
{
}

Value::Value(const char16_t* value)
    : Value(String(value))
{
}

Value::Value(const std::string& value)
    : Value(String(value))
{
}

Value::Value(Date value)
    : m_storage(value)
{
}

Value::Value(const pf::Data& value)
    : m_storage(value)
{
}

// Copying the Value later copies only this pointer; the collection itself is copied in unshared()
// when a change needs it. The indirection also lets the header hold an Array of Values while Array
// is only declared.
Value::Value(const pf::Array& value)
    : m_storage(std::make_shared<pf::Array>(value))
{
}

Value::Value(pf::Array&& value)
    : m_storage(std::make_shared<pf::Array>(std::move(value)))
{
}

Value::Value(const pf::Dictionary& value)
    : m_storage(std::make_shared<pf::Dictionary>(value))
{
}

Value::Value(pf::Dictionary&& value)
    : m_storage(std::make_shared<pf::Dictionary>(std::move(value)))
{
}

Value::Value(const pf::Set& value)
    : m_storage(std::make_shared<pf::Set>(value))
{
}

Value::Value(pf::Set&& value)
    : m_storage(std::make_shared<pf::Set>(std::move(value)))
{
}

Value::Value(ObjectRef object)
{
    // descriptionWithIndent() relies on this check when it calls the held object without testing
    // for null.
    if (object)
        m_storage = std::move(object);
}

// Bool counts as a number here, unlike in isInteger(), so it takes part in numeric equality,
// ordering and hashing.
bool Value::isNumber() const
{
    auto k = kind();
    return k == Kind::Bool || k == Kind::Int64 || k == Kind::UInt64 || k == Kind::Double;
}

// The fallback is for kinds with no numeric reading, not for numbers out of range, which are
// clamped: a UInt64 of 2^63 gives 9223372036854775807.
int64_t Value::int64Value(int64_t fallback) const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_storage) ? 1 : 0;
    case Kind::Int64:
        return std::get<int64_t>(m_storage);
    case Kind::UInt64: {
        uint64_t value = std::get<uint64_t>(m_storage);
        return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                  : static_cast<int64_t>(value);
    }
    case Kind::Double:
        return clampToInt64(std::get<double>(m_storage));
    case Kind::String:
        return std::get<String>(m_storage).longLongValue();
    default:
        return fallback;
    }
}

uint64_t Value::uint64Value(uint64_t fallback) const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_storage) ? 1 : 0;
    case Kind::Int64: {
        int64_t value = std::get<int64_t>(m_storage);
        return value < 0 ? 0 : static_cast<uint64_t>(value);
    }
    case Kind::UInt64:
        return std::get<uint64_t>(m_storage);
    case Kind::Double:
        return clampToUInt64(std::get<double>(m_storage));
    case Kind::String: {
        // Text goes through the signed conversion, so negative text gives 0 and the result cannot
        // exceed the int64 maximum.
        int64_t value = std::get<String>(m_storage).longLongValue();
        return value < 0 ? 0 : static_cast<uint64_t>(value);
    }
    default:
        return fallback;
    }
}

int32_t Value::int32Value(int32_t fallback) const
{
    // The kind is tested here because int64Value() would answer with its own default of 0 and lose
    // the caller's fallback. After that the value is clamped: 3000000000 gives 2147483647.
    if (!isNumber() && !isString())
        return fallback;
    int64_t value = int64Value();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

uint32_t Value::uint32Value(uint32_t fallback) const
{
    if (!isNumber() && !isString())
        return fallback;
    // Only the upper bound needs a check, since uint64Value() has already raised negative numbers
    // to 0.
    uint64_t value = uint64Value();
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

// Integers beyond 2^53 may round here, so numberOf() uses this for the Double kind and reads
// integers through their own accessors.
double Value::doubleValue(double fallback) const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_storage) ? 1 : 0;
    case Kind::Int64:
        return static_cast<double>(std::get<int64_t>(m_storage));
    case Kind::UInt64:
        return static_cast<double>(std::get<uint64_t>(m_storage));
    case Kind::Double:
        return std::get<double>(m_storage);
    case Kind::String:
        return std::get<String>(m_storage).doubleValue();
    default:
        return fallback;
    }
}

bool Value::boolValue(bool fallback) const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_storage);
    case Kind::Int64:
        return std::get<int64_t>(m_storage) != 0;
    case Kind::UInt64:
        return std::get<uint64_t>(m_storage) != 0;
    case Kind::Double: {
        double value = std::get<double>(m_storage);
        // NaN reads as false; without the test it would be true, because NaN != 0 holds.
        return !std::isnan(value) && value != 0;
    }
    case Kind::String:
        return std::get<String>(m_storage).boolValue();
    default:
        return fallback;
    }
}

// The fallbacks below are never destroyed: work still running on a queue may read one while the process exits.
const String& Value::stringValue() const
{
    static const String& null = *new String();
    auto* value = std::get_if<String>(&m_storage);
    return value ? *value : null;
}

Date Value::dateValue(Date fallback) const
{
    auto* value = std::get_if<Date>(&m_storage);
    return value ? *value : fallback;
}

const pf::Data& Value::dataValue() const
{
    static const pf::Data& null = *new pf::Data();
    auto* value = std::get_if<pf::Data>(&m_storage);
    return value ? *value : null;
}

// The reference points into a collection this Value holds, perhaps shared with others, so do not
// keep it past a change to the Value.
const pf::Array& Value::arrayValue() const
{
    static const pf::Array& empty = *new pf::Array();
    auto* value = std::get_if<std::shared_ptr<pf::Array>>(&m_storage);
    return value ? **value : empty;
}

const pf::Dictionary& Value::dictionaryValue() const
{
    static const pf::Dictionary& empty = *new pf::Dictionary();
    auto* value = std::get_if<std::shared_ptr<pf::Dictionary>>(&m_storage);
    return value ? **value : empty;
}

const pf::Set& Value::setValue() const
{
    static const pf::Set& empty = *new pf::Set();
    auto* value = std::get_if<std::shared_ptr<pf::Set>>(&m_storage);
    return value ? **value : empty;
}

const ObjectRef& Value::objectValue() const
{
    static const ObjectRef& null = *new ObjectRef();
    auto* value = std::get_if<ObjectRef>(&m_storage);
    return value ? *value : null;
}

// The copy step of copy-on-write. A count above 1 means another holder shares the collection, and
// changing it in place would show there too, so this Value first switches to its own copy. After b
// = a, b.mutableArray() copies, and a is again the sole owner of the original. A null argument,
// which get_if gives for another kind, is passed on as null.
template <typename T> static T* unshared(std::shared_ptr<T>* pointer)
{
    if (!pointer)
        return nullptr;
    if (pointer->use_count() > 1)
        *pointer = std::make_shared<T>(**pointer);
    return pointer->get();
}

pf::Array* Value::mutableArray()
{
    return unshared(std::get_if<std::shared_ptr<pf::Array>>(&m_storage));
}

pf::Dictionary* Value::mutableDictionary()
{
    return unshared(std::get_if<std::shared_ptr<pf::Dictionary>>(&m_storage));
}

pf::Set* Value::mutableSet()
{
    return unshared(std::get_if<std::shared_ptr<pf::Set>>(&m_storage));
}

bool Value::operator==(const Value& other) const
{
    // Numbers are handled before the kinds are compared, or an Int64 1 and a Double 1.0 would be
    // told apart by kind.
    if (isNumber() && other.isNumber())
        return compareNumbers(numberOf(*this), numberOf(other)) == 0;
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::None:
    case Kind::Null:
        return true;
    case Kind::String:
        return std::get<String>(m_storage) == std::get<String>(other.m_storage);
    case Kind::Date:
        return std::get<Date>(m_storage) == std::get<Date>(other.m_storage);
    case Kind::Data:
        return std::get<pf::Data>(m_storage) == std::get<pf::Data>(other.m_storage);
    case Kind::Array:
        return arrayValue() == other.arrayValue();
    case Kind::Dictionary:
        return dictionaryValue() == other.dictionaryValue();
    case Kind::Set:
        return setValue() == other.setValue();
    case Kind::Object:
        return objectValue() == other.objectValue();
    default:
        return false;
    }
}

ComparisonResult Value::compare(const Value& other) const
{
    auto result = [](int c) { return c < 0 ? OrderedAscending : (c > 0 ? OrderedDescending : OrderedSame); };
    int rankA = kindRank(kind()), rankB = kindRank(other.kind());
    if (rankA != rankB)
        return result(rankA - rankB);
    // The ranks are equal here, so apart from the number kinds both sides have the same kind, and
    // switching on one side is enough.
    switch (kind()) {
    case Kind::Bool:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Double:
        return result(compareNumbers(numberOf(*this), numberOf(other)));
    case Kind::String:
        return stringValue().compare(other.stringValue(), Literal);
    case Kind::Date: {
        double a = dateValue().timeIntervalSinceReferenceDate(), b = other.dateValue().timeIntervalSinceReferenceDate();
        return result(a < b ? -1 : (a > b ? 1 : 0));
    }
    case Kind::Data: {
        auto a = dataValue().view(), b = other.dataValue().view();
        return result(a.compare(b));
    }
    case Kind::Array: {
        const auto& a = arrayValue();
        const auto& b = other.arrayValue();
        // The first differing element decides. If the common part matches, the shorter array comes
        // first: (1, 2) precedes (1, 2, 0), but (2) follows (1, 9).
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (auto c = a[i].compare(b[i]); c != OrderedSame)
                return c;
        }
        return result(a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0));
    }
    case Kind::Dictionary: {
        // Only the entry counts are compared, so OrderedSame does not imply equality for
        // dictionaries; the same holds for sets below.
        size_t a = dictionaryValue().size(), b = other.dictionaryValue().size();
        return result(a < b ? -1 : (a > b ? 1 : 0));
    }
    case Kind::Set: {
        size_t a = setValue().size(), b = other.setValue().size();
        return result(a < b ? -1 : (a > b ? 1 : 0));
    }
    case Kind::Object: {
        // std::less gives a total order even for unrelated pointers, which plain < does not
        // promise. The order follows addresses, so it can change from run to run.
        auto a = objectValue().get(), b = other.objectValue().get();
        return result(std::less<const Object*> {}(a, b) ? -1 : (a == b ? 0 : 1));
    }
    default:
        return OrderedSame;
    }
}

const char* Value::kindName(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return "none";
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return "bool";
    case Kind::Int64:
        return "int64";
    case Kind::UInt64:
        return "uint64";
    case Kind::Double:
        return "double";
    case Kind::String:
        return "string";
    case Kind::Date:
        return "date";
    case Kind::Data:
        return "data";
    case Kind::Array:
        return "array";
    case Kind::Dictionary:
        return "dictionary";
    case Kind::Set:
        return "set";
    case Kind::Object:
        return "object";
    }
    return "unknown";
}

String Value::description() const
{
    return descriptionWithIndent(0);
}

// Each nested collection is written one level deeper, and its closing bracket returns to the level
// of the collection itself.
String Value::descriptionWithIndent(int level) const
{
    switch (kind()) {
    case Kind::None:
        return "(null)";
    case Kind::Null:
        return "<null>";
    case Kind::Bool:
        return std::get<bool>(m_storage) ? "1" : "0";
    case Kind::Int64:
        return String::number(std::get<int64_t>(m_storage));
    case Kind::UInt64:
        return String::number(std::get<uint64_t>(m_storage));
    case Kind::Double:
        return String::number(std::get<double>(m_storage));
    case Kind::String:
        // Level 0 is a string described on its own, shown without quotes; inside a collection the
        // level is at least 1.
        return level ? quotedIfNeeded(stringValue()) : stringValue();
    case Kind::Date:
        return dateValue().description();
    case Kind::Data:
        return dataValue().description();
    case Kind::Array:
    case Kind::Set: {
        // Arrays and sets are both read as a vector of values, so one loop writes them and only
        // the brackets differ.
        const std::vector<Value>& items
            = kind() == Kind::Array ? static_cast<const std::vector<Value>&>(arrayValue()) : setValue().values();
        String text = kind() == Kind::Array ? "(" : "{(";
        for (size_t i = 0; i < items.size(); ++i) {
            text += String("\n") + indent(level + 1) + items[i].descriptionWithIndent(level + 1);
            // The comma separates items and is left out after the last one, while in a dictionary
            // each entry ends with a semicolon.
            if (i + 1 < items.size())
                text += ",";
        }
        text += String("\n") + indent(level) + (kind() == Kind::Array ? ")" : ")}");
        return text;
    }
    case Kind::Dictionary: {
        String text = "{";
        for (const auto& [key, value] : dictionaryValue()) {
            text += String("\n") + indent(level + 1) + quotedIfNeeded(key) + " = "
                + value.descriptionWithIndent(level + 1) + ";";
        }
        text += String("\n") + indent(level) + "}";
        return text;
    }
    case Kind::Object:
        return objectValue()->description();
    }
    return {};
}

// Values that are equal must hash alike, whatever their number kind, or hashed lookups would miss
// them. Numbers therefore skip the kind seed used further down.
size_t Value::hash() const
{
    if (isNumber()) {
        Number n = numberOf(*this);
        if (n.kind == Number::Floating) {
            double d = n.d;
            // NaNs can differ in their bits but compare equal, so they share one fixed hash.
            if (std::isnan(d))
                return 0x7ff8;
            // A whole double hashes as the integer it equals: 3.0 like the int64 3, and -0.0 like
            // 0. The range check keeps the cast defined.
            if (d == std::trunc(d) && d >= -twoTo63 && d < twoTo63)
                return std::hash<int64_t> {}(static_cast<int64_t>(d));
            // From 2^63 up to 2^64 a whole double can only equal a UInt64, so it is hashed as one.
            if (d == std::trunc(d) && d >= 0 && d < twoTo64)
                return std::hash<uint64_t> {}(static_cast<uint64_t>(d));
            return std::hash<double> {}(d);
        }
        // An unsigned value that fits int64 hashes as one, so that a UInt64 5 matches an Int64 5.
        if (n.kind == Number::Unsigned && n.u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::hash<int64_t> {}(static_cast<int64_t>(n.u));
        return n.kind == Number::Signed ? std::hash<int64_t> {}(n.s) : std::hash<uint64_t> {}(n.u);
    }
    size_t seed = static_cast<size_t>(kind()) * 0x100000001b3ull;
    switch (kind()) {
    case Kind::String:
        return combineHash(seed, stringValue().hash());
    case Kind::Date:
        return combineHash(seed, dateValue().hash());
    case Kind::Data:
        return combineHash(seed, dataValue().hash());
    case Kind::Array:
        for (const auto& item : arrayValue())
            seed = combineHash(seed, item.hash());
        return seed;
    case Kind::Dictionary: {
        size_t sum = 0; // order does not matter for equality, so neither for the hash
        // Key and value are combined before adding, so it still counts which value belongs to
        // which key.
        for (const auto& [key, value] : dictionaryValue())
            sum += combineHash(key.hash(), value.hash());
        return combineHash(seed, sum);
    }
    case Kind::Set: {
        // A sum is the same in whatever order the items come, so equal sets with different item
        // orders hash alike.
        size_t sum = 0;
        for (const auto& item : setValue())
            sum += item.hash();
        return combineHash(seed, sum);
    }
    case Kind::Object:
        // Hashes the address, not the content, to match the identity comparison in ==.
        return combineHash(seed, std::hash<const Object*> {}(objectValue().get()));
    default:
        return seed;
    }
}

std::ostream& operator<<(std::ostream& stream, const Value& value)
{
    // The kind comes first because the text alone can be ambiguous: true and 1 both describe as 1,
    // but print as "bool 1" and "int64 1".
    return stream << Value::kindName(value.kind()) << ' ' << value.description().utf8();
}

} // namespace pf
