/*
 * Guesses a language from the script of the first telling character, not from the words. Text in
 * Latin letters therefore gives "en" whatever its real language.
 */
#include "platform/text/LanguageIdentification.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace pf {

namespace {

    // Digits, spaces and punctuation have no strong direction, so they are passed over: "123
    // Привет" is decided by its first letter.
    bool isStrong(UChar32 character)
    {
        switch (u_charDirection(character)) {
        case U_LEFT_TO_RIGHT:
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            return true;
        default:
            return false;
        }
    }

    String languageOfScript(UScriptCode script)
    {
        const char* code = uscript_getShortName(script);
        if (!code || !*code)
            return {};
        // ICU fills in the likeliest language for an unknown one with a known script: "und_Cyrl"
        // becomes "ru_Cyrl_RU", which gives "ru".
        std::string tag = std::string("und_") + code;
        char maximized[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_addLikelySubtags(tag.c_str(), maximized, sizeof maximized, &status);
        if (U_FAILURE(status))
            return {};
        char language[ULOC_LANG_CAPACITY] = {};
        uloc_getLanguage(maximized, language, sizeof language, &status);
        if (U_FAILURE(status) || !*language || std::string(language) == "und")
            return {};
        return String(language);
    }

} // namespace

String likelyLanguage(const String& text)
{
    const std::u16string& units = text.characters();
    int32_t length = static_cast<int32_t>(units.size());
    for (int32_t i = 0; i < length;) {
        UChar32 character;
        // Advances i past a whole surrogate pair, so the continues below cannot loop forever.
        U16_NEXT(units.data(), i, length, character);
        if (!isStrong(character))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(character, &status);
        if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED)
            continue;
        // The first character with a script of its own settles the answer, even if that is null.
        return languageOfScript(script);
    }
    return {};
}

} // namespace pf
