/*
 * Builds sets of code points as sorted inclusive ranges and answers membership by binary search.
 * Text, single ranges and ICU patterns all pass through fromRanges(), which puts them into the one
 * form that contains(), inverted() and intersection() depend on. The named sets are function-local
 * statics, built on first use and then shared by reference. The URL sets extend one common ASCII
 * base.
 */
#include "platform/foundation/CharacterSet.h"

#include "platform/foundation/String.h"

#include <algorithm>
#include <unicode/uniset.h>

namespace pf {

namespace {

    constexpr char32_t maximumScalar = 0x10FFFF;

    CharacterSet fromPattern(const char* pattern)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set(icu::UnicodeString::fromUTF8(pattern), status);
        std::vector<std::pair<char32_t, char32_t>> ranges;
        // A pattern that ICU cannot parse gives an empty set instead of an error.
        if (U_FAILURE(status))
            return {};
        for (int32_t i = 0; i < set.getRangeCount(); ++i)
            ranges.emplace_back(static_cast<char32_t>(set.getRangeStart(i)), static_cast<char32_t>(set.getRangeEnd(i)));
        return CharacterSet::fromRanges(std::move(ranges));
    }

    CharacterSet ascii(const char* characters)
    {
        return CharacterSet::fromString(String::fromLatin1(characters));
    }

    const CharacterSet& urlBase()
    {
        static const CharacterSet set
            = ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=");
        return set;
    }

} // namespace

CharacterSet CharacterSet::fromRanges(std::vector<std::pair<char32_t, char32_t>> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    CharacterSet result;
    for (auto [first, last] : ranges) {
        // Reversed ranges are dropped, and ranges that run past the last code point are cut there.
        if (first > last)
            continue;
        last = std::min(last, maximumScalar);
        if (first > maximumScalar)
            continue;
        // The + 1 also joins ranges that merely touch: 0x41-0x43 and 0x44-0x46 become 0x41-0x46.
        // Equal sets thus have equal range lists, which the defaulted operator== needs. The max
        // keeps the longer end when one range lies inside another.
        if (!result.m_ranges.empty() && first <= result.m_ranges.back().second + 1)
            result.m_ranges.back().second = std::max(result.m_ranges.back().second, last);
        else
            result.m_ranges.emplace_back(first, last);
    }
    return result;
}

CharacterSet CharacterSet::fromString(const String& characters)
{
    std::vector<std::pair<char32_t, char32_t>> ranges;
    const auto& units = characters.characters();
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        // A surrogate pair becomes one code point: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. An unpaired surrogate goes in as its own value.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        ranges.emplace_back(cp, cp);
    }
    return fromRanges(std::move(ranges));
}

CharacterSet CharacterSet::fromRange(char32_t first, char32_t last)
{
    return fromRanges({ { first, last } });
}

const CharacterSet& CharacterSet::whitespace()
{
    // Tab is a control character in Unicode, not a space separator, so it has to be named beside
    // Zs.
    static const CharacterSet set = fromPattern("[\\p{Zs}\\u0009]");
    return set;
}

const CharacterSet& CharacterSet::whitespaceAndNewlines()
{
    // Z covers the line and paragraph separators as well as spaces; the line breaks among the
    // control characters, U+0085 included, must be listed.
    static const CharacterSet set = fromPattern("[\\p{Z}\\u0009-\\u000D\\u0085]");
    return set;
}

const CharacterSet& CharacterSet::newlines()
{
    static const CharacterSet set = fromPattern("[\\u000A-\\u000D\\u0085\\u2028\\u2029]");
    return set;
}

const CharacterSet& CharacterSet::decimalDigits()
{
    // Nd spans the digits of every script, so a member is not necessarily '0' to '9'.
    static const CharacterSet set = fromPattern("[\\p{Nd}]");
    return set;
}

const CharacterSet& CharacterSet::letters()
{
    // Marks are included so that a letter written with a combining accent, such as e followed by
    // U+0301, passes as a whole.
    static const CharacterSet set = fromPattern("[\\p{L}\\p{M}]");
    return set;
}

const CharacterSet& CharacterSet::alphanumerics()
{
    // N is wider than Nd: fractions and Roman numeral characters belong here but not to
    // decimalDigits().
    static const CharacterSet set = fromPattern("[\\p{L}\\p{M}\\p{N}]");
    return set;
}

const CharacterSet& CharacterSet::punctuation()
{
    static const CharacterSet set = fromPattern("[\\p{P}]");
    return set;
}

const CharacterSet& CharacterSet::symbols()
{
    static const CharacterSet set = fromPattern("[\\p{S}]");
    return set;
}

const CharacterSet& CharacterSet::uppercase()
{
    static const CharacterSet set = fromPattern("[\\p{Lu}\\p{Lt}]");
    return set;
}

const CharacterSet& CharacterSet::lowercase()
{
    static const CharacterSet set = fromPattern("[\\p{Ll}]");
    return set;
}

const CharacterSet& CharacterSet::controls()
{
    static const CharacterSet set = fromPattern("[\\p{Cc}\\p{Cf}]");
    return set;
}

const CharacterSet& CharacterSet::urlQueryAllowed()
{
    static const CharacterSet set = urlBase().adding(":@/?");
    return set;
}

const CharacterSet& CharacterSet::urlFragmentAllowed()
{
    return urlQueryAllowed();
}

const CharacterSet& CharacterSet::urlPathAllowed()
{
    static const CharacterSet set = urlBase().adding(":@/");
    return set;
}

const CharacterSet& CharacterSet::urlHostAllowed()
{
    static const CharacterSet set = urlBase().adding(":[]");
    return set;
}

const CharacterSet& CharacterSet::urlUserAllowed()
{
    // The base lacks ":", which separates user from password in a URL and so must be escaped
    // inside a user name.
    return urlBase();
}

const CharacterSet& CharacterSet::urlPasswordAllowed()
{
    static const CharacterSet set = urlBase().adding(":");
    return set;
}

bool CharacterSet::contains(char32_t cp) const
{
    // Finds the first range that starts after cp; as ranges are sorted and disjoint, only the one
    // before it can hold cp.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), cp,
        [](char32_t value, const std::pair<char32_t, char32_t>& range) { return value < range.first; });
    return it != m_ranges.begin() && cp <= std::prev(it)->second;
}

// Collects the gaps between ranges: a set of 0x30-0x39 gives 0-0x2F and 0x3A-0x10FFFF, and an
// empty set gives everything.
CharacterSet CharacterSet::inverted() const
{
    CharacterSet result;
    char32_t next = 0;
    for (auto [first, last] : m_ranges) {
        // Also keeps first - 1 from wrapping when the set starts at 0.
        if (first > next)
            result.m_ranges.emplace_back(next, first - 1);
        next = last + 1;
    }
    // A set that reaches the last code point leaves next at 0x110000, and no tail is added.
    if (next <= maximumScalar)
        result.m_ranges.emplace_back(next, maximumScalar);
    return result;
}

CharacterSet CharacterSet::unionWith(const CharacterSet& other) const
{
    auto ranges = m_ranges;
    ranges.insert(ranges.end(), other.m_ranges.begin(), other.m_ranges.end());
    return fromRanges(std::move(ranges));
}

CharacterSet CharacterSet::intersection(const CharacterSet& other) const
{
    std::vector<std::pair<char32_t, char32_t>> ranges;
    size_t i = 0, j = 0;
    while (i < m_ranges.size() && j < other.m_ranges.size()) {
        char32_t first = std::max(m_ranges[i].first, other.m_ranges[j].first);
        char32_t last = std::min(m_ranges[i].second, other.m_ranges[j].second);
        if (first <= last)
            ranges.emplace_back(first, last);
        // The range that ends first cannot meet anything further on, so its side advances. For
        // 10-20 against 15-30 the overlap 15-20 is recorded, then the left side moves on.
        if (m_ranges[i].second < other.m_ranges[j].second)
            ++i;
        else
            ++j;
    }
    return fromRanges(std::move(ranges));
}

CharacterSet CharacterSet::removing(const CharacterSet& other) const
{
    return intersection(other.inverted());
}

} // namespace pf
