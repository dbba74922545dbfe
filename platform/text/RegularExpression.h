#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

inline constexpr const char* RegularExpressionErrorDomain = "RegularExpressionErrorDomain";

enum RegularExpressionOptions : uint32_t {
    RegularExpressionCaseInsensitive = 1 << 0,
    RegularExpressionAllowCommentsAndWhitespace = 1 << 1,
    RegularExpressionIgnoreMetacharacters = 1 << 2,
    RegularExpressionDotMatchesLineSeparators = 1 << 3,
    RegularExpressionAnchorsMatchLines = 1 << 4,
};

// One match: range 0 is the whole match, range i capture group i (NotFoundRange when the group took no part).
struct TextCheckingResult {
    std::vector<Range> ranges;

    Range range() const { return ranges.empty() ? NotFoundRange : ranges[0]; }
    Range rangeAt(size_t index) const { return index < ranges.size() ? ranges[index] : NotFoundRange; }
    size_t numberOfRanges() const { return ranges.size(); }
};

// An ICU regular expression over UTF-16 ranges. Immutable once made, so one expression may be shared by threads.
class RegularExpression {
public:
    // Null, with a RegularExpressionErrorDomain error, when the pattern does not compile.
    static std::shared_ptr<const RegularExpression> create(
        const String& pattern, uint32_t options = 0, ErrorRef* error = nullptr);
    ~RegularExpression();

    const String& pattern() const { return m_pattern; }
    uint32_t options() const { return m_options; }
    uint64_t numberOfCaptureGroups() const;

    // Matches inside the range of the text (clamped to the text).
    std::optional<TextCheckingResult> firstMatch(const String&, Range) const;
    std::optional<TextCheckingResult> firstMatch(const String& text) const
    {
        return firstMatch(text, { 0, text.length() });
    }
    std::vector<TextCheckingResult> matches(const String&, Range) const;
    uint64_t numberOfMatches(const String&, Range) const;
    Range rangeOfFirstMatch(const String& text, Range range) const;
    // Calls back for each match in order until the callback sets stop.
    void enumerateMatches(
        const String&, Range, const std::function<void(const TextCheckingResult&, bool& stop)>&) const;

    struct Compiled;
    RegularExpression(const String& pattern, uint32_t options, std::unique_ptr<Compiled>);

private:
    String m_pattern;
    uint32_t m_options;
    std::unique_ptr<Compiled> m_compiled;
};

} // namespace pf
