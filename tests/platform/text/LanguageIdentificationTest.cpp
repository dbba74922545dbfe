/*
 * Checks how a language is guessed from a piece of text and which way a language is written. The
 * first test passes each guessed code on to characterDirectionForLanguage(), so the two functions
 * are tested as a pair, including the case where there is no guess. The second asks for directions
 * by code alone.
 */
#include "platform/text/LanguageIdentification.h"

#include "platform/text/Locale.h"

#include <gtest/gtest.h>

namespace {

using pf::LanguageDirection;
using pf::String;

TEST(LanguageIdentification, TheFirstStrongCharacterNamesTheLanguageAndItsDirection)
{
    struct Case {
        const char16_t* text;
        const char* language; // null: none
        LanguageDirection direction;
    } cases[] = {
        { u"Hello world", "en", LanguageDirection::LeftToRight },
        { u"\u05E9\u05DC\u05D5\u05DD", "he", LanguageDirection::RightToLeft },
        { u"\u0645\u0631\u062D\u0628\u0627", "ar", LanguageDirection::RightToLeft },
        { u"\u041F\u0440\u0438\u0432\u0435\u0442", "ru", LanguageDirection::LeftToRight },
        { u"\u4F60\u597D", "zh", LanguageDirection::LeftToRight },
        // Digits, blanks and punctuation are passed over to the first letter.
        { u"  12. (\u05D0) and then English", "he", LanguageDirection::RightToLeft },
        { u"\"42\" Hebrew \u05D0 later", "en", LanguageDirection::LeftToRight },
        // A letter beyond the basic plane is read whole (a Deseret letter), and a symbol of no script is passed over.
        { u"\U00010400", "en", LanguageDirection::LeftToRight },
        { u"\U0001D400\u05D0", "he", LanguageDirection::RightToLeft },
        { u"123 456", nullptr, LanguageDirection::Unknown },
        { u"", nullptr, LanguageDirection::Unknown },
    };
    for (const Case& c : cases) {
        // The guess follows the script of the first letter and not the words, so a single Hebrew
        // letter ahead of English text gives "he".
        String language = pf::likelyLanguage(String(c.text));
        // A missing language needs its own branch, because a null pointer cannot be compared with
        // a string.
        if (c.language)
            EXPECT_EQ(language.utf8(), c.language) << String(c.text).utf8();
        else
            EXPECT_TRUE(language.isNull()) << String(c.text).utf8() << " -> " << language.utf8();
        // When nothing was guessed, the null string goes in here and must give Unknown, not a
        // default of left to right.
        EXPECT_EQ(pf::Locale::characterDirectionForLanguage(language), c.direction) << String(c.text).utf8();
    }
}

TEST(LanguageIdentification, CharacterDirectionsOfLanguageCodes)
{
    // Codes with a region, joined by "-" or "_", take the direction of their language.
    struct Case {
        const char* code;
        LanguageDirection direction;
    } cases[] = {
        { "ar", LanguageDirection::RightToLeft },
        { "he-IL", LanguageDirection::RightToLeft },
        { "fa", LanguageDirection::RightToLeft },
        { "ur", LanguageDirection::RightToLeft },
        { "fr_CA", LanguageDirection::LeftToRight },
        { "ja", LanguageDirection::LeftToRight },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::Locale::characterDirectionForLanguage(c.code), c.direction) << c.code;
    EXPECT_EQ(pf::Locale::characterDirectionForLanguage(String()), LanguageDirection::Unknown);
}

} // namespace
