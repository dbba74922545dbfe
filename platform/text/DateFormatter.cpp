/*
 * Turns dates into text and back through ICU, keeping the settings apart from the ICU objects
 * built from them. Each setter stores its value and drops the engine; the next use that needs one
 * has engine() build it from the pattern or the styles. One mutex guards settings and engine
 * alike. It is not recursive, so public methods take it once and call the Locked helpers inside.
 * Symbol names and template patterns bypass the engine, and the template generators have a lock of
 * their own.
 */
#include "platform/text/DateFormatter.h"

#include "platform/text/Calendar.h"
#include "platform/text/ICUSupport.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

namespace pf {

// Maps case by case because ICU numbers its styles the other way round (full is 0, short is 3), so
// a cast would pick the wrong length. No style gives kNone, which leaves the date or time half out
// of the combined format.
static icu::DateFormat::EStyle icuStyle(DateFormatterStyle style)
{
    switch (style) {
    case DateFormatterShortStyle:
        return icu::DateFormat::kShort;
    case DateFormatterMediumStyle:
        return icu::DateFormat::kMedium;
    case DateFormatterLongStyle:
        return icu::DateFormat::kLong;
    case DateFormatterFullStyle:
        return icu::DateFormat::kFull;
    case DateFormatterNoStyle:
        break;
    }
    return icu::DateFormat::kNone;
}

// The ICU objects for one state of the settings. The two names are the key that engine() compares;
// the other settings need no key, because their setters drop the engine.
struct DateFormatter::Engine {
    String localeIdentifier;
    String zoneName;
    std::unique_ptr<icu::DateFormat> format; // null when neither a pattern nor a style is set
    // Relative wording: yesterday, today and tomorrow, and the time part to join to them.
    std::optional<std::array<String, 3>> relativeDays;
    // Built only when relative wording is on and both styles are set; otherwise null, and string()
    // gives the day word alone.
    std::unique_ptr<icu::DateFormat> relativeTime;
};

DateFormatter::DateFormatter()
    : m_locale(Locale::current())
{
}

DateFormatter::~DateFormatter() = default;

Locale DateFormatter::locale() const
{
    std::lock_guard guard(m_lock);
    return localeLocked();
}

// Callers hold m_lock. Following the current locale leaves m_locale untouched, so turning that off
// brings the stored locale back.
Locale DateFormatter::localeLocked() const
{
    return m_autoupdating ? Locale::current() : m_locale;
}

void DateFormatter::setLocale(const Locale& locale)
{
    std::lock_guard guard(m_lock);
    m_locale = locale;
    // An explicit locale ends the following of the current one; otherwise localeLocked() would
    // pass over the new value.
    m_autoupdating = false;
    m_engine.reset();
}

void DateFormatter::setUsesAutoupdatingCurrentLocale(bool autoupdating)
{
    std::lock_guard guard(m_lock);
    m_autoupdating = autoupdating;
    m_engine.reset();
}

TimeZone DateFormatter::timeZone() const
{
    std::lock_guard guard(m_lock);
    return timeZoneLocked();
}

// Callers hold m_lock. The null zone is kept as null in m_timeZone and resolved here, so a change
// of the system zone shows at the next use.
TimeZone DateFormatter::timeZoneLocked() const
{
    return m_timeZone.isNull() ? TimeZone::system() : m_timeZone;
}

void DateFormatter::setTimeZone(const TimeZone& zone)
{
    std::lock_guard guard(m_lock);
    m_timeZone = zone;
    m_engine.reset();
}

DateFormatterStyle DateFormatter::dateStyle() const
{
    std::lock_guard guard(m_lock);
    return m_dateStyle;
}

void DateFormatter::setDateStyle(DateFormatterStyle style)
{
    std::lock_guard guard(m_lock);
    m_dateStyle = style;
    // Null, not empty, means that no pattern is set. Without this a pattern set earlier would
    // still win in engine() and the new style would have no effect.
    m_pattern = String();
    m_engine.reset();
}

DateFormatterStyle DateFormatter::timeStyle() const
{
    std::lock_guard guard(m_lock);
    return m_timeStyle;
}

void DateFormatter::setTimeStyle(DateFormatterStyle style)
{
    std::lock_guard guard(m_lock);
    m_timeStyle = style;
    // The date style is kept: with a medium date style, then a pattern, then a short time style,
    // the result is a medium date with a short time.
    m_pattern = String();
    m_engine.reset();
}

bool DateFormatter::doesRelativeDateFormatting() const
{
    std::lock_guard guard(m_lock);
    return m_relative;
}

void DateFormatter::setDoesRelativeDateFormatting(bool relative)
{
    std::lock_guard guard(m_lock);
    m_relative = relative;
    m_engine.reset();
}

void DateFormatter::setDateFormat(const String& pattern)
{
    std::lock_guard guard(m_lock);
    // A null pattern is stored as empty so that it still wins over the styles. The engine then has
    // no format: string() gives empty text and readings give none.
    m_pattern = pattern.isNull() ? String("") : pattern;
    m_engine.reset();
}

void DateFormatter::setLenient(bool lenient)
{
    std::lock_guard guard(m_lock);
    m_lenient = lenient;
    m_engine.reset();
}

// The reference points into m_engine and holds only while the caller keeps m_lock; a setter or a
// later rebuild destroys the object.
const DateFormatter::Engine& DateFormatter::engine() const
{
    Locale locale = localeLocked();
    TimeZone zone = timeZoneLocked();
    String zoneName = zone.name();
    // The current locale and the system zone can change without a setter being called, so both
    // names are compared at each use and a mismatch forces a rebuild.
    if (m_engine && m_engine->localeIdentifier == locale.identifier() && m_engine->zoneName == zoneName)
        return *m_engine;

    auto engine = std::make_unique<Engine>();
    engine->localeIdentifier = locale.identifier();
    engine->zoneName = zoneName;
    icu::Locale icuLocale = icu_support::toICU(locale);
    UErrorCode status = U_ZERO_ERROR;
    if (!m_pattern.isNull()) {
        if (!m_pattern.isEmpty()) {
            auto format = std::make_unique<icu::SimpleDateFormat>(icu_support::toICU(m_pattern), icuLocale, status);
            // A pattern that ICU rejects leaves format null, and the formatter then behaves as
            // with an empty pattern.
            if (U_SUCCESS(status))
                engine->format = std::move(format);
        }
    } else if (m_dateStyle != DateFormatterNoStyle || m_timeStyle != DateFormatterNoStyle) {
        engine->format.reset(
            icu::DateFormat::createDateTimeInstance(icuStyle(m_dateStyle), icuStyle(m_timeStyle), icuLocale));
        if (m_relative && m_dateStyle != DateFormatterNoStyle) {
            // ICU's own relative formatting measures "today" on the system clock; the platform's clock may be
            // virtual, so the words are chosen here.
            UErrorCode relativeStatus = U_ZERO_ERROR;
            icu::RelativeDateTimeFormatter words(
                icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, relativeStatus);
            if (U_SUCCESS(relativeStatus)) {
                std::array<String, 3> days;
                // The order matters: string() indexes the words by day difference plus one, so
                // yesterday is 0, today 1 and tomorrow 2.
                const UDateDirection directions[] = { UDAT_DIRECTION_LAST, UDAT_DIRECTION_THIS, UDAT_DIRECTION_NEXT };
                for (size_t i = 0; i < 3; ++i) {
                    icu::UnicodeString word;
                    words.format(directions[i], UDAT_ABSOLUTE_DAY, word, relativeStatus);
                    days[i] = icu_support::fromICU(word);
                }
                // ICU calls do nothing once the status holds a failure, so one check after the
                // loop covers all three words. On failure relativeDays stays empty and string()
                // writes the plain date.
                if (U_SUCCESS(relativeStatus))
                    engine->relativeDays = days;
            }
            if (m_timeStyle != DateFormatterNoStyle)
                engine->relativeTime.reset(icu::DateFormat::createTimeInstance(icuStyle(m_timeStyle), icuLocale));
        }
    }
    // New ICU formats start in ICU's default zone. Both must get the formatter's zone, or the time
    // after "Today" could belong to another zone than the day.
    if (engine->relativeTime) {
        if (auto* icuZone = icu_support::toICU(zone))
            engine->relativeTime->setTimeZone(*icuZone);
    }
    if (engine->format) {
        if (auto* icuZone = icu_support::toICU(zone))
            engine->format->setTimeZone(*icuZone);
        // Strict reading also turns off ICU's literal and whitespace leniency, which would let one HTTP date form
        // pass for another.
        engine->format->setLenient(m_lenient);
    }
    m_engine = std::move(engine);
    return *m_engine;
}

String DateFormatter::dateFormat() const
{
    std::lock_guard guard(m_lock);
    if (!m_pattern.isNull())
        return m_pattern;
    // With styles, the pattern is read back from the format ICU made. The cast also yields null
    // for a null format, so a formatter with no styles gives empty text.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(engine().format.get());
    if (!simple)
        return "";
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return icu_support::fromICU(pattern);
}

String DateFormatter::string(Date date) const
{
    // ICU formats are not all safe for concurrent use, so the lock is held while writing too.
    std::lock_guard guard(m_lock);
    auto& engine = this->engine();
    auto* format = engine.format.get();
    if (!format)
        return "";
    if (engine.relativeDays) {
        Calendar calendar;
        calendar.setLocale(localeLocked());
        calendar.setTimeZone(timeZoneLocked());
        // Day starts are compared, not the moments themselves: 23:30 yesterday and 00:30 today are
        // one hour apart but must still count as a day.
        auto day = calendar.startOfDay(date);
        auto today = calendar.startOfDay(Date::now());
        if (day && today) {
            // Whole days apart; DST days are 23 or 25 hours long, so round.
            double days = std::round(day->timeIntervalSince(*today) / 86400.0);
            // A spring change makes the gap 82800 s, or 0.96 days, which rounds to 1 and picks
            // index 2, tomorrow. Dates two or more days away fall through to the full format
            // below.
            if (days >= -1 && days <= 1) {
                String word = (*engine.relativeDays)[static_cast<size_t>(days + 1)];
                if (!engine.relativeTime)
                    return word;
                icu::UnicodeString time;
                engine.relativeTime->format(icu_support::toUDate(date.timeIntervalSinceReferenceDate()), time);
                return word + String(", ") + icu_support::fromICU(time);
            }
        }
    }
    icu::UnicodeString text;
    format->format(icu_support::toUDate(date.timeIntervalSinceReferenceDate()), text);
    return icu_support::fromICU(text);
}

std::optional<Date> DateFormatter::date(const String& text) const
{
    return read(text, true);
}

std::optional<Date> DateFormatter::dateFromStart(const String& text) const
{
    return read(text, false);
}

// Shared by both readings; whole says whether text left over after the date is a failure. The lock
// is held through the parse because ICU's format object changes while it works.
std::optional<Date> DateFormatter::read(const String& text, bool whole) const
{
    if (text.isEmpty())
        return std::nullopt;
    std::lock_guard guard(m_lock);
    auto* format = engine().format.get();
    if (!format)
        return std::nullopt;
    icu::UnicodeString input = icu_support::toICU(text);
    icu::ParsePosition position(0);
    UDate result = format->parse(input, position);
    // ICU leaves the error index at -1 on success. With "yyyy-MM-dd", the text "2024-01-02x" stops
    // at index 10 of 11, so date() gives none while dateFromStart() accepts it.
    if (position.getErrorIndex() >= 0 || position.getIndex() == 0 || (whole && position.getIndex() != input.length()))
        return std::nullopt;
    return Date(icu_support::fromUDate(result));
}

String DateFormatter::dateFormatFromTemplate(const String& dateTemplate, const Locale& locale)
{
    if (dateTemplate.isNull())
        return {};
    // Pattern generators are costly to make and not safe to share unguarded; keep one per locale.
    static std::mutex lock;
    static std::map<String, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    std::lock_guard guard(lock);
    // Indexing adds a null entry for a locale not seen before. If creation fails the entry stays
    // null, so the next call tries again.
    auto& generator = generators[locale.identifier()];
    if (!generator) {
        UErrorCode status = U_ZERO_ERROR;
        generator.reset(icu::DateTimePatternGenerator::createInstance(icu_support::toICU(locale), status));
        if (U_FAILURE(status))
            generator.reset();
    }
    if (!generator)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // The option keeps the hour width of the template: "hh" stays two digits even where the
    // locale's own pattern would use one.
    icu::UnicodeString pattern
        = generator->getBestPattern(icu_support::toICU(dateTemplate), UDATPG_MATCH_HOUR_FIELD_LENGTH, status);
    if (U_FAILURE(status))
        return {};
    return icu_support::fromICU(pattern);
}

namespace {

    enum class SymbolKind { Weekdays, Months };

    // Makes fresh ICU symbols on each call from a locale already read, so the formatter's lock is
    // not held here. An ICU failure gives an empty list.
    std::vector<String> symbols(const Locale& locale, SymbolKind kind, icu::DateFormatSymbols::DtContextType context,
        icu::DateFormatSymbols::DtWidthType width)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols formatSymbols(icu_support::toICU(locale), status);
        if (U_FAILURE(status))
            return {};
        int32_t count = 0;
        std::vector<String> result;
        if (kind == SymbolKind::Weekdays) {
            // The array belongs to formatSymbols, so the names are copied out before that object
            // goes away.
            const icu::UnicodeString* names = formatSymbols.getWeekdays(count, context, width);
            // ICU leaves index 0 empty so that UCAL_SUNDAY (1) indexes Sunday.
            for (int32_t i = 1; i < count; ++i)
                result.push_back(icu_support::fromICU(names[i]));
        } else {
            const icu::UnicodeString* names = formatSymbols.getMonths(count, context, width);
            for (int32_t i = 0; i < count; ++i)
                result.push_back(icu_support::fromICU(names[i]));
        }
        return result;
    }

} // namespace

// locale() takes and releases m_lock itself, so the symbol methods must not be called with the
// lock held.
std::vector<String> DateFormatter::weekdaySymbols() const
{
    return symbols(locale(), SymbolKind::Weekdays, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
}

std::vector<String> DateFormatter::shortWeekdaySymbols() const
{
    return symbols(locale(), SymbolKind::Weekdays, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
}

std::vector<String> DateFormatter::standaloneWeekdaySymbols() const
{
    return symbols(locale(), SymbolKind::Weekdays, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
}

std::vector<String> DateFormatter::shortStandaloneWeekdaySymbols() const
{
    return symbols(
        locale(), SymbolKind::Weekdays, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
}

std::vector<String> DateFormatter::monthSymbols() const
{
    return symbols(locale(), SymbolKind::Months, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
}

std::vector<String> DateFormatter::shortMonthSymbols() const
{
    return symbols(locale(), SymbolKind::Months, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
}

// Standalone names are for use outside a full date. Some languages inflect the two differently:
// Russian has "января" within a date and "январь" alone.
std::vector<String> DateFormatter::standaloneMonthSymbols() const
{
    return symbols(locale(), SymbolKind::Months, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
}

} // namespace pf
