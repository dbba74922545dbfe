/*
 * Wraps a compiled ICU pattern and runs searches over a clamped range of a text. create() turns
 * the options into ICU flags and compiles once; enumerateMatches() then does the searching for the
 * other match methods, which differ in what their callback collects and whether it stops early.
 * Each search makes its own matcher, which holds the changing state, so the shared pattern stays
 * untouched.
 */
#include "platform/text/RegularExpression.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"
#include "platform/text/ICUSupport.h"

#include <algorithm>
#include <unicode/regex.h>

namespace pf {

// Keeps the ICU type out of the header, which only declares this struct.
struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

RegularExpression::RegularExpression(const String& pattern, uint32_t options, std::unique_ptr<Compiled> compiled)
    : m_pattern(pattern)
    , m_options(options)
    , m_compiled(std::move(compiled))
{
}

RegularExpression::~RegularExpression() = default;

std::shared_ptr<const RegularExpression> RegularExpression::create(
    const String& pattern, uint32_t options, ErrorRef* error)
{
    // Bits without a case below have no effect on matching, though options() still returns them.
    uint32_t flags = 0;
    if (options & RegularExpressionCaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpressionAllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & RegularExpressionIgnoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & RegularExpressionDotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & RegularExpressionAnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu_support::toICU(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        Dictionary userInfo;
        userInfo.set(LocalizedDescriptionKey, String("The pattern is not a valid regular expression."));
        userInfo.set("Pattern", pattern);
        // The error's code is ICU's numeric status, and its user info carries the rejected
        // pattern.
        setError(error, Error::make(RegularExpressionErrorDomain, static_cast<int64_t>(status), userInfo));
        return nullptr;
    }
    return std::make_shared<const RegularExpression>(
        pattern, options, std::make_unique<Compiled>(Compiled { std::move(compiled) }));
}

uint64_t RegularExpression::numberOfCaptureGroups() const
{
    UErrorCode status = U_ZERO_ERROR;
    // A matcher without input is enough, as the count belongs to the pattern. The whole match is
    // not counted: "(a)(b)?" gives 2.
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(status));
    return U_SUCCESS(status) ? static_cast<uint64_t>(matcher->groupCount()) : 0;
}

void RegularExpression::enumerateMatches(
    const String& text, Range range, const std::function<void(const TextCheckingResult&, bool& stop)>& callback) const
{
    uint64_t length = text.length();
    uint64_t start = std::min(range.location, length);
    // Taking the smaller length before adding avoids overflow for a huge range.length. For a text
    // of 10 and the range {8, 5}, start is 8 and end is 8 + 2 = 10.
    uint64_t end = std::min(length, start + std::min(range.length, length - start));
    // The matcher refers to this string rather than copying it, so the string must outlive the
    // matcher and stay unchanged.
    icu::UnicodeString input = icu_support::toICU(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return;
    // By ICU's default bounds, ^ and $ match at the edges of this region, even in the middle of
    // the text. Match offsets still count from the start of the whole text.
    matcher->region(static_cast<int64_t>(start), static_cast<int64_t>(end), status);
    if (U_FAILURE(status))
        return;
    int32_t groups = matcher->groupCount();
    bool stop = false;
    while (!stop && matcher->find(status) && U_SUCCESS(status)) {
        TextCheckingResult result;
        result.ranges.reserve(static_cast<size_t>(groups) + 1);
        for (int32_t group = 0; group <= groups; ++group) {
            int64_t groupStart = matcher->start64(group, status);
            int64_t groupEnd = matcher->end64(group, status);
            // ICU gives -1 for a group that took no part. "(a)|(b)" on "b" yields {0, 1},
            // NotFoundRange, {0, 1}, so indexes still line up with group numbers.
            if (U_FAILURE(status) || groupStart < 0)
                result.ranges.push_back(NotFoundRange);
            else
                result.ranges.push_back(
                    { static_cast<uint64_t>(groupStart), static_cast<uint64_t>(groupEnd - groupStart) });
            // Cleared so that a failure on one group does not spoil the remaining groups or end
            // the search.
            status = U_ZERO_ERROR;
        }
        callback(result, stop);
    }
}

std::optional<TextCheckingResult> RegularExpression::firstMatch(const String& text, Range range) const
{
    std::optional<TextCheckingResult> first;
    enumerateMatches(text, range, [&](const TextCheckingResult& result, bool& stop) {
        // Copied, because the result passed in lives for just one turn of the loop.
        first = result;
        stop = true;
    });
    return first;
}

std::vector<TextCheckingResult> RegularExpression::matches(const String& text, Range range) const
{
    std::vector<TextCheckingResult> all;
    enumerateMatches(text, range, [&](const TextCheckingResult& result, bool&) { all.push_back(result); });
    return all;
}

uint64_t RegularExpression::numberOfMatches(const String& text, Range range) const
{
    uint64_t count = 0;
    enumerateMatches(text, range, [&](const TextCheckingResult&, bool&) { ++count; });
    return count;
}

Range RegularExpression::rangeOfFirstMatch(const String& text, Range range) const
{
    auto match = firstMatch(text, range);
    // An empty match is still a match: it gives its position with length 0, not NotFoundRange.
    return match ? match->range() : NotFoundRange;
}

} // namespace pf
