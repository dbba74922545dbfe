/*
 * Keeps a process-wide current locale and preferred-language list, and answers questions about a
 * locale by handing its identifier to ICU. One mutex guards both pieces of state. It is not
 * recursive, so code holding it must not call current(), the default constructor or another
 * function that locks. The current locale is worked out from the environment on first use, then
 * kept until setCurrent() replaces it or resetCurrent() clears it.
 */
#include "platform/text/Locale.h"

#include "platform/text/ICUSupport.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <unicode/gregocal.h>
#include <unicode/uloc.h>

namespace pf {

namespace {

    std::mutex& currentLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::optional<Locale>& currentOverride()
    {
        static std::optional<Locale> locale;
        return locale;
    }

    // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=fr_FR gives
    // "en_US", not "fr_FR".
    String environmentLocaleIdentifier()
    {
        const char* names[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
        std::string value;
        for (auto* name : names) {
            const char* text = std::getenv(name);
            if (text && *text) {
                value = text;
                break;
            }
        }
        // "de_DE.UTF-8@euro" -> "de_DE"
        auto cut = value.find_first_of(".@");
        if (cut != std::string::npos)
            value.resize(cut);
        if (value.empty() || value == "C" || value == "POSIX")
            return "en_US";
        icu::Locale locale(value.c_str());
        if (locale.isBogus() || !*locale.getLanguage())
            return "en_US";
        return String(locale.getName());
    }

} // namespace

Locale::Locale()
    : m_identifier(current().m_identifier)
{
}

Locale::Locale(const String& identifier)
    : m_identifier(identifier.isNull() ? String("") : identifier)
{
}

Locale Locale::current()
{
    std::lock_guard lock(currentLock());
    auto& locale = currentOverride();
    // This must use the constructor that takes an identifier: the default one calls current() and
    // would block on the lock held here.
    if (!locale)
        locale = Locale(environmentLocaleIdentifier());
    return *locale;
}

void Locale::setCurrent(const Locale& locale)
{
    std::lock_guard lock(currentLock());
    currentOverride() = locale;
}

void Locale::resetCurrent()
{
    std::lock_guard lock(currentLock());
    currentOverride().reset();
}

namespace {

    std::vector<String>& preferredLanguageList()
    {
        // Never deleted, so the list is still there for code that runs while static objects are
        // destroyed at exit.
        static std::vector<String>* list = new std::vector<String>;
        return *list;
    }

} // namespace

std::vector<String> Locale::preferredLanguages()
{
    {
        // The lock is released at the end of this block because current() below takes it again.
        std::lock_guard lock(currentLock());
        if (!preferredLanguageList().empty())
            return preferredLanguageList();
    }
    return { current().languageCode() };
}

void Locale::setPreferredLanguages(std::vector<String> languages)
{
    std::lock_guard lock(currentLock());
    preferredLanguageList() = std::move(languages);
}

String Locale::languageCode() const
{
    return String(icu_support::toICU(*this).getLanguage());
}

String Locale::countryCode() const
{
    return String(icu_support::toICU(*this).getCountry());
}

static std::unique_ptr<icu::Calendar> calendarFor(const Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // Gregorian whatever calendar the locale itself prefers; the locale supplies the week rules.
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu_support::toICU(locale), status);
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

uint32_t Locale::firstWeekday() const
{
    auto calendar = calendarFor(*this);
    if (!calendar)
        return 1;
    UErrorCode status = U_ZERO_ERROR;
    auto day = calendar->getFirstDayOfWeek(status);
    // ICU also numbers the days from Sunday as 1, so the value passes through unchanged, and the 1
    // returned on failure means Sunday.
    return U_SUCCESS(status) ? static_cast<uint32_t>(day) : 1;
}

uint32_t Locale::minimumDaysInFirstWeek() const
{
    auto calendar = calendarFor(*this);
    return calendar ? calendar->getMinimalDaysInFirstWeek() : 1;
}

LanguageDirection Locale::characterDirectionForLanguage(const String& isoLanguageCode)
{
    if (isoLanguageCode.isEmpty())
        return LanguageDirection::Unknown;
    UErrorCode status = U_ZERO_ERROR;
    ULayoutType layout = uloc_getCharacterOrientation(isoLanguageCode.utf8().c_str(), &status);
    if (U_FAILURE(status))
        return LanguageDirection::Unknown;
    // Mapped by name because the numbers differ: ICU's left to right is 0, which is Unknown here.
    switch (layout) {
    case ULOC_LAYOUT_LTR:
        return LanguageDirection::LeftToRight;
    case ULOC_LAYOUT_RTL:
        return LanguageDirection::RightToLeft;
    case ULOC_LAYOUT_TTB:
        return LanguageDirection::TopToBottom;
    case ULOC_LAYOUT_BTT:
        return LanguageDirection::BottomToTop;
    default:
        return LanguageDirection::Unknown;
    }
}

} // namespace pf
