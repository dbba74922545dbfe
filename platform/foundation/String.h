#pragma once

#include "platform/foundation/Range.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

class CharacterSet;

enum CompareOptions : uint32_t {
    NoCompareOptions = 0,
    CaseInsensitive = 1 << 0,
    Literal = 1 << 1, // compare code units without canonical normalization
    Backwards = 1 << 2, // find: search from the end
    Anchored = 1 << 3, // find: match only at the start (at the end with Backwards)
    Numeric = 1 << 6, // compare: digit runs compare by value
    DiacriticInsensitive = 1 << 7,
};

constexpr CompareOptions operator|(CompareOptions a, CompareOptions b)
{
    return static_cast<CompareOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// Text as UTF-16 code units. A default-constructed String is null, which is distinct from the empty string
// (isEmpty() is true for both).
class String {
public:
    String() = default;
    // From UTF-8; invalid sequences become U+FFFD. A null pointer gives the null string.
    String(const char*);
    String(std::string_view utf8);
    String(const std::string& utf8);
    String(const char16_t*);
    String(const char16_t*, size_t length);
    String(std::u16string);
    String(std::u16string_view);

    // Invalid UTF-8 gives the null string.
    static String fromUTF8(std::string_view);
    // Invalid UTF-8 sequences become U+FFFD.
    static String fromUTF8Lossy(std::string_view);
    static String fromLatin1(std::string_view);
    // A lone surrogate or a value above U+10FFFF gives U+FFFD.
    static String fromCodePoint(char32_t);
    static String number(long long);
    static String number(unsigned long long);
    static String number(int value) { return number(static_cast<long long>(value)); }
    static String number(long value) { return number(static_cast<long long>(value)); }
    static String number(unsigned value) { return number(static_cast<unsigned long long>(value)); }
    static String number(unsigned long value) { return number(static_cast<unsigned long long>(value)); }
    // Shortest text that reads back as the same double: 1.5 -> "1.5", 2.0 -> "2", 1e21 -> "1e+21".
    static String number(double);
    static String join(const std::vector<String>&, const String& separator);

    bool isNull() const { return m_isNull; }
    bool isEmpty() const { return m_chars.empty(); }
    uint64_t length() const { return m_chars.size(); }
    char16_t characterAt(uint64_t index) const; // throws RangeException when out of range
    const std::u16string& characters() const { return m_chars; }

    // Unpaired surrogates are written as U+FFFD.
    std::string utf8() const;
    // Characters above U+00FF become '?'.
    std::string latin1() const;
    // The Mac Roman bytes of the text; none when a character has no Mac Roman form.
    std::optional<std::string> macRoman() const;

    // Out-of-range positions throw RangeException.
    String substring(uint64_t from) const;
    String substring(Range) const;
    String substringTo(uint64_t to) const;

    Range find(const String&, CompareOptions = NoCompareOptions) const;
    Range find(const String&, CompareOptions, Range searchRange) const;
    Range findCharacter(const CharacterSet&, CompareOptions = NoCompareOptions) const;
    Range findCharacter(const CharacterSet&, CompareOptions, Range searchRange) const;
    bool contains(const String&, CompareOptions = NoCompareOptions) const;
    bool hasPrefix(const String&) const; // literal
    bool hasSuffix(const String&) const; // literal

    ComparisonResult compare(const String&, CompareOptions = NoCompareOptions) const;
    bool equalsIgnoringCase(const String& other) const { return compare(other, CaseInsensitive) == OrderedSame; }

    // Empty locale identifier = root locale.
    String lowercase(const char* locale = "") const;
    String uppercase(const char* locale = "") const;
    // First letter of every word upper case, the rest lower case.
    String capitalized(const char* locale = "") const;

    String trimming(const CharacterSet&) const;
    // The null string gives no components; the empty string gives one empty component.
    std::vector<String> components(const String& separator) const;
    std::vector<String> components(const CharacterSet& separators) const;
    String replacing(const String& target, const String& replacement) const;

    String lastPathComponent() const;
    String pathExtension() const;
    String deletingLastPathComponent() const;
    String deletingPathExtension() const;
    String appendingPathComponent(const String&) const;
    String appendingPathExtension(const String&) const;
    std::vector<String> pathComponents() const;
    bool isAbsolutePath() const { return !m_chars.empty() && m_chars[0] == u'/'; }

    // Percent-encodes the UTF-8 bytes of every character outside the set (upper-case hex). A string holding an
    // unpaired surrogate gives the null string.
    String addingPercentEncoding(const CharacterSet& allowed) const;
    // Null on an invalid escape or when the decoded bytes are not UTF-8.
    String removingPercentEncoding() const;

    // Leading whitespace, optional sign, then the longest number prefix; 0 when there is none. Integers clamp
    // to their type's range.
    int32_t intValue() const;
    int64_t longLongValue() const;
    double doubleValue() const;
    // True for a leading Y, y, T, t or a digit 1-9 after whitespace, an optional sign and zeros.
    bool boolValue() const;

    String& append(const String&);
    String& append(char16_t);
    String& operator+=(const String& other) { return append(other); }
    friend String operator+(String a, const String& b) { return a.append(b); }

    // Code-unit equality; the null string equals the empty string only by isEmpty(), not by ==.
    bool operator==(const String& other) const { return m_isNull == other.m_isNull && m_chars == other.m_chars; }
    bool operator!=(const String& other) const { return !(*this == other); }
    // Code-unit order, null first.
    bool operator<(const String& other) const;
    bool operator>(const String& other) const { return other < *this; }
    bool operator<=(const String& other) const { return !(other < *this); }
    bool operator>=(const String& other) const { return !(*this < other); }

    size_t hash() const;

private:
    std::u16string m_chars;
    bool m_isNull { true };
};

// Shows the UTF-8 text, or "(null)"; used by test output.
std::ostream& operator<<(std::ostream&, const String&);

} // namespace pf

template <> struct std::hash<pf::String> {
    size_t operator()(const pf::String& string) const { return string.hash(); }
};
