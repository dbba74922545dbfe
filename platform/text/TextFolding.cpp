/*
 * Folds text so that strings differing in width, accents or case compare equal, and strips what a
 * sort key should ignore from the front of a title. Folding converts to an ICU string, applies the
 * requested steps in a fixed order (width, then diacritics, then case) and converts back. The sort
 * copy works on the original UTF-16 characters and cuts a prefix without changing what remains.
 * The two share no state, but folding takes its locale from the caller while the sort copy reads
 * the current one.
 */
#include "platform/text/TextFolding.h"

#include "platform/text/ICUSupport.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <vector>

namespace pf {

String folding(const String& text, uint32_t options, const Locale& locale)
{
    if (text.isNull())
        return {};
    icu::UnicodeString result = icu_support::toICU(text);
    UErrorCode status = U_ZERO_ERROR;
    // NFKC turns full-width "Ａ" into "A", and also rewrites other compatibility forms, such as the
    // ligature "ﬁ" into "fi".
    if (options & StringFoldingWidthInsensitive) {
        if (auto* nfkc = icu::Normalizer2::getNFKCInstance(status); U_SUCCESS(status))
            result = nfkc->normalize(result, status);
    }
    if (options & StringFoldingDiacriticInsensitive) {
        // ICU calls do nothing when handed a failed status, so an error from the width step must
        // not carry over.
        status = U_ZERO_ERROR;
        auto* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_SUCCESS(status)) {
            // NFD splits "é" into "e" and U+0301, so the accent can be dropped as a character of
            // its own. A letter without a decomposition, such as "ø", passes through unchanged.
            icu::UnicodeString decomposed = nfd->normalize(result, status);
            icu::UnicodeString stripped;
            for (int32_t i = 0; i < decomposed.length();) {
                UChar32 c = decomposed.char32At(i);
                if (u_charType(c) != U_NON_SPACING_MARK)
                    stripped.append(c);
                // A character outside the BMP takes two UTF-16 units, so stepping by one would
                // land in the middle of it.
                i += U16_LENGTH(c);
            }
            status = U_ZERO_ERROR;
            // Recomposes what NFD split but the loop kept, such as Hangul syllables.
            auto* nfc = icu::Normalizer2::getNFCInstance(status);
            result = U_SUCCESS(status) ? nfc->normalize(stripped, status) : stripped;
        }
    }
    if (options & StringFoldingCaseInsensitive) {
        std::string language = locale.languageCode().utf8();
        bool turkic = language == "tr" || language == "az";
        // Default folding maps "I" to "i"; the Turkic variant maps "I" to dotless "ı" and "İ" to
        // "i".
        result.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    }
    return icu_support::fromICU(result);
}

static bool isSignificant(UChar32 c)
{
    return u_isalnum(c);
}

// Entries must be lowercase, since the caller lowercases the word before comparing. A language
// without a list of its own gets the English articles.
static std::vector<String> articlesFor(const String& language)
{
    std::string code = language.utf8();
    if (code == "fr")
        return { "le", "la", "les", "un", "une" };
    if (code == "de")
        return { "der", "die", "das", "ein", "eine" };
    if (code == "es")
        return { "el", "la", "los", "las", "un", "una" };
    return { "the", "a", "an" };
}

String copyWithoutInsignificantPrefixAndCharacters(const String& text)
{
    if (text.isNull())
        return {};
    const auto& chars = text.characters();
    auto skipInsignificant = [&](size_t from) {
        size_t i = from;
        while (i < chars.size()) {
            UChar32 c;
            size_t next = i;
            U16_NEXT(chars.data(), next, chars.size(), c);
            if (isSignificant(c))
                break;
            i = next;
        }
        return i;
    };
    // For "  The End" start is 2 and wordEnd becomes 5; "the" matches, the next significant
    // character is at 6, and the result is "End".
    size_t start = skipInsignificant(0);
    size_t wordEnd = start;
    while (wordEnd < chars.size()) {
        UChar32 c;
        size_t next = wordEnd;
        U16_NEXT(chars.data(), next, chars.size(), c);
        if (!u_isalpha(c))
            break;
        wordEnd = next;
    }
    // An article counts only when a space ends it and something significant follows ("The End", not "Theory"
    // or "A").
    if (wordEnd > start && wordEnd < chars.size() && u_isUWhiteSpace(chars[wordEnd])) {
        String word = text.substring(Range { start, wordEnd - start }).lowercase();
        for (const auto& article : articlesFor(Locale::current().languageCode())) {
            if (word == article) {
                size_t rest = skipInsignificant(wordEnd);
                if (rest < chars.size())
                    start = rest;
                // One article at most is dropped, so "The A Team" becomes "A Team".
                break;
            }
        }
    }
    return text.substring(start);
}

} // namespace pf
