#pragma once

#include "platform/foundation/String.h"

#include <cstdint>
#include <vector>

namespace pf {

// How the characters of a language run: 0 unknown, 1 left to right, 2 right to left, 3 top to bottom, 4 bottom to top.
enum class LanguageDirection : uint64_t {
    Unknown = 0,
    LeftToRight = 1,
    RightToLeft = 2,
    TopToBottom = 3,
    BottomToTop = 4
};

// A locale named by an identifier such as "en_US" or "fr_FR". The current locale is process-wide and settable, so
// that tests and the host can pin it; formatters that follow the current locale read it at each use.
class Locale {
public:
    Locale(); // the current locale at construction
    explicit Locale(const String& identifier);

    // The process's current locale: from the environment (LC_ALL, LC_MESSAGES, LANG) at first use, "en_US" for the
    // POSIX locale, unless setCurrent() chose one.
    static Locale current();
    static void setCurrent(const Locale&);
    // Goes back to the environment's locale.
    static void resetCurrent();
    // The user's languages in order of preference ("en", "fr-CA"): the current locale's language unless
    // setPreferredLanguages() chose a list; an empty list goes back to that.
    static std::vector<String> preferredLanguages();
    static void setPreferredLanguages(std::vector<String>);
    // The direction of the characters of a language ("ar", "he-IL", "en"), from ICU's locale data; unknown for a
    // null or empty code.
    static LanguageDirection characterDirectionForLanguage(const String& isoLanguageCode);

    const String& identifier() const { return m_identifier; }
    String languageCode() const; // "en"
    String countryCode() const; // "US"; empty when the identifier has none
    // First day of the week of the locale's Gregorian calendar: 1 Sunday ... 7 Saturday.
    uint32_t firstWeekday() const;
    // Days the first week of a year must hold in the locale's calendar (1 in the US, 4 in most of Europe).
    uint32_t minimumDaysInFirstWeek() const;

    bool operator==(const Locale& other) const { return m_identifier == other.m_identifier; }
    bool operator!=(const Locale& other) const { return !(*this == other); }

private:
    String m_identifier;
};

} // namespace pf
