#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace pf {

class String;

// An immutable set of Unicode scalar values, kept as sorted, disjoint, inclusive ranges.
class CharacterSet {
public:
    CharacterSet() = default; // empty

    static CharacterSet fromString(const String& characters);
    static CharacterSet fromRange(char32_t first, char32_t last);

    static const CharacterSet& whitespace(); // Zs and tab
    static const CharacterSet& whitespaceAndNewlines();
    static const CharacterSet& newlines(); // U+000A-U+000D, U+0085, U+2028, U+2029
    static const CharacterSet& decimalDigits(); // Nd
    static const CharacterSet& letters(); // L and M
    static const CharacterSet& alphanumerics(); // L, M and N
    static const CharacterSet& punctuation(); // P
    static const CharacterSet& symbols(); // S
    static const CharacterSet& uppercase(); // Lu and Lt
    static const CharacterSet& lowercase(); // Ll
    static const CharacterSet& controls(); // Cc and Cf

    // RFC 3986 component sets. All hold unreserved and sub-delims ("!$&'()*+,;="); none holds "%", "#", space or
    // anything outside ASCII. Query and fragment add ":@/?", path adds ":@/", host adds ":[]", password adds ":".
    static const CharacterSet& urlQueryAllowed();
    static const CharacterSet& urlFragmentAllowed();
    static const CharacterSet& urlPathAllowed();
    static const CharacterSet& urlHostAllowed();
    static const CharacterSet& urlUserAllowed();
    static const CharacterSet& urlPasswordAllowed();

    bool contains(char32_t) const;
    bool isEmpty() const { return m_ranges.empty(); }

    CharacterSet inverted() const;
    CharacterSet unionWith(const CharacterSet&) const;
    CharacterSet intersection(const CharacterSet&) const;
    CharacterSet removing(const CharacterSet&) const;
    CharacterSet adding(const String& characters) const { return unionWith(fromString(characters)); }
    CharacterSet removing(const String& characters) const { return removing(fromString(characters)); }

    const std::vector<std::pair<char32_t, char32_t>>& ranges() const { return m_ranges; }
    bool operator==(const CharacterSet&) const = default;

    // Builds from arbitrary ranges (merging and sorting them).
    static CharacterSet fromRanges(std::vector<std::pair<char32_t, char32_t>>);

private:
    std::vector<std::pair<char32_t, char32_t>> m_ranges;
};

} // namespace pf
