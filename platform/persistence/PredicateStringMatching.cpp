/*
 * Compares two strings under a predicate's option bits. Control enters at evaluate, which passes
 * MATCHES to ICU's regular expressions with both operands as given; for the other operators it
 * folds both sides with the same options and then compares the results, LIKE going through a
 * wildcard matcher. Folding both sides alike is what makes plain unit comparison correct
 * afterwards. No state is kept between calls, and std::nullopt means "no answer", which callers
 * must keep apart from false.
 */
#include "platform/persistence/PredicateStringMatching.h"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <vector>

namespace pf::PredicateStringMatching {

namespace {

    // The instance belongs to ICU and is shared, so it must not be deleted. Null when ICU cannot
    // supply it.
    const icu::Normalizer2* normalizer(bool compose)
    {
        UErrorCode status = U_ZERO_ERROR;
        auto* result = compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? result : nullptr;
    }

    // Composes (NFC) or decomposes (NFD) the text. On an ICU failure the text comes back
    // unchanged, so a comparison still gets an answer, though one without normalization.
    std::u16string normalize(const std::u16string& text, bool compose)
    {
        auto* form = normalizer(compose);
        if (!form)
            return text;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString source(text.data(), static_cast<int32_t>(text.size()));
        icu::UnicodeString result = form->normalize(source, status);
        if (U_FAILURE(status))
            return text;
        return std::u16string(result.getBuffer(), static_cast<size_t>(result.length()));
    }

    // LIKE works on code points so that '?' takes a whole character outside the BMP: an emoji of
    // two UTF-16 units is one element here. An unpaired surrogate stays as its own element.
    std::u32string codePoints(const std::u16string& text)
    {
        std::u32string result;
        result.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            UChar32 c;
            U16_NEXT(text.data(), i, text.size(), c);
            result.push_back(static_cast<char32_t>(c));
        }
        return result;
    }

    // Time budget of one regular-expression match, in ICU's steps; hostile patterns fail instead of hanging.
    constexpr int32_t regexTimeLimit = 200;

}

bool folds(uint32_t options)
{
    // The normalized option wins: with it set, the case and diacritic bits have no effect.
    return !(options & NormalizedPredicateOption)
        && (options & (CaseInsensitivePredicateOption | DiacriticInsensitivePredicateOption));
}

// Decomposes, drops marks, folds case and recomposes, in that order: marks can be dropped only
// once they stand apart from their letters. With both options "É" becomes "E" plus U+0301, then
// "E", then "e", the same as the ASCII path makes of "E".
std::u16string folded(const std::u16string& text, uint32_t options)
{
    if (!folds(options))
        return text;
    bool caseInsensitive = options & CaseInsensitivePredicateOption;
    bool diacriticInsensitive = options & DiacriticInsensitivePredicateOption;
    // ASCII has no marks and folds to lower case: the common case, without ICU.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        if (!caseInsensitive)
            return text;
        std::u16string lower = text;
        for (auto& c : lower) {
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        }
        return lower;
    }
    std::u16string decomposed = normalize(text, false);
    std::u16string result;
    result.reserve(decomposed.size());
    for (size_t i = 0; i < decomposed.size();) {
        size_t start = i;
        UChar32 c;
        U16_NEXT(decomposed.data(), i, decomposed.size(), c);
        // Only nonspacing marks go; spacing and enclosing marks remain part of the text.
        if (diacriticInsensitive && u_charType(c) == U_NON_SPACING_MARK)
            continue;
        result.append(decomposed, start, i - start);
    }
    if (caseInsensitive) {
        // Full folding: "ß" and "SS" compare equal.
        UErrorCode status = U_ZERO_ERROR;
        // Full case folding can at most triple the number of UTF-16 units. The extra unit leaves
        // room for a terminator and keeps the buffer non-empty when stripping marks left no text.
        std::vector<UChar> buffer(result.size() * 3 + 1);
        int32_t length = u_strFoldCase(buffer.data(), static_cast<int32_t>(buffer.size()), result.data(),
            static_cast<int32_t>(result.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status))
            result.assign(buffer.data(), static_cast<size_t>(length));
    }
    return normalize(result, true);
}

bool like(const std::u16string& textUnits, const std::u16string& patternUnits)
{
    std::u32string text = codePoints(textUnits);
    std::u32string raw = codePoints(patternUnits);
    // Pattern as (character, kind): kind 0 literal, 1 '?', 2 '*'.
    std::vector<std::pair<char32_t, int>> pattern;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and falls through to the last branch
        // as a literal backslash.
        if (raw[i] == U'\\' && i + 1 < raw.size())
            pattern.push_back({ raw[++i], 0 });
        else if (raw[i] == U'*')
            pattern.push_back({ 0, 2 });
        else if (raw[i] == U'?')
            pattern.push_back({ 0, 1 });
        else
            pattern.push_back({ raw[i], 0 });
    }
    size_t t = 0, p = 0;
    // Position of the latest '*' and the text index up to which it has matched; SIZE_MAX means no
    // star yet. On a mismatch that star takes one more character and matching resumes after it.
    // With text "abcbd" and pattern "a*bd", "b" matches at 1, "d" fails at 2, and the star grows
    // until "bd" matches at 3. Returning to the latest star suffices, so no recursion is needed.
    size_t starPattern = SIZE_MAX, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].second == 2) {
            starPattern = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p].second == 1 || pattern[p].first == text[t])) {
            ++p;
            ++t;
        } else if (starPattern != SIZE_MAX) {
            p = starPattern + 1;
            t = ++starText;
        } else
            return false;
    }
    // Once the text is used up, the remaining pattern can match only if it consists of stars.
    while (p < pattern.size() && pattern[p].second == 2)
        ++p;
    return p == pattern.size();
}

std::optional<bool> matches(const std::u16string& text, const std::u16string& pattern, uint32_t options)
{
    UErrorCode status = U_ZERO_ERROR;
    uint32_t flags = (options & CaseInsensitivePredicateOption) && !(options & NormalizedPredicateOption)
        ? UREGEX_CASE_INSENSITIVE
        : 0;
    std::u16string subject = text;
    std::u16string expression = pattern;
    if ((options & DiacriticInsensitivePredicateOption) && !(options & NormalizedPredicateOption)) {
        // Only marks are folded here; case is left to the regex flag. Lowering the expression
        // would change its meaning, turning "\D" into "\d".
        subject = folded(subject, DiacriticInsensitivePredicateOption);
        expression = folded(expression, DiacriticInsensitivePredicateOption);
    }
    URegularExpression* regex
        = uregex_open(expression.data(), static_cast<int32_t>(expression.size()), flags, nullptr, &status);
    if (U_FAILURE(status)) {
        if (regex)
            uregex_close(regex);
        return std::nullopt;
    }
    uregex_setTimeLimit(regex, regexTimeLimit, &status);
    // ICU keeps a pointer to this text without copying it, so subject must outlive the regex.
    uregex_setText(regex, subject.data(), static_cast<int32_t>(subject.size()), &status);
    UBool matched = uregex_matches(regex, 0, &status);
    uregex_close(regex);
    if (U_FAILURE(status))
        return std::nullopt;
    return matched;
}

bool isValidPattern(const std::u16string& pattern)
{
    // An empty pattern counts as invalid, since ICU refuses to open one.
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* regex = uregex_open(pattern.data(), static_cast<int32_t>(pattern.size()), 0, nullptr, &status);
    if (regex)
        uregex_close(regex);
    return U_SUCCESS(status);
}

std::optional<bool> evaluate(
    PredicateOperatorType type, uint32_t options, const String& leftString, const String& rightString)
{
    // Must come before folding, which would lower the case of the expression's escapes.
    if (type == PredicateOperatorType::Matches)
        return matches(leftString.characters(), rightString.characters(), options);
    std::u16string left = folded(leftString.characters(), options);
    std::u16string right = folded(rightString.characters(), options);
    switch (type) {
    case PredicateOperatorType::EqualTo:
        return left == right;
    case PredicateOperatorType::NotEqualTo:
        return left != right;
    case PredicateOperatorType::BeginsWith:
        return left.size() >= right.size() && left.compare(0, right.size(), right) == 0;
    case PredicateOperatorType::EndsWith:
        // The size test has to come first: the unsigned subtraction would wrap for a longer right
        // side. An empty right side matches any text.
        return left.size() >= right.size() && left.compare(left.size() - right.size(), right.size(), right) == 0;
    case PredicateOperatorType::Contains:
        return left.find(right) != std::u16string::npos;
    case PredicateOperatorType::Like:
        return like(left, right);
    default:
        return std::nullopt;
    }
}

}
