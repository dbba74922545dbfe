#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {

enum DateFormatterStyle : uint64_t {
    DateFormatterNoStyle = 0,
    DateFormatterShortStyle = 1,
    DateFormatterMediumStyle = 2,
    DateFormatterLongStyle = 3,
    DateFormatterFullStyle = 4,
};

// Writes and reads dates by date and time styles or by a fixed pattern (ICU pattern letters: "yyyy" the calendar
// year, "YYYY" the year of the week of year, ...). A fixed pattern wins over the styles. Safe for concurrent use:
// one formatter may be shared by threads, which then take turns on it; a change of settings applies to the uses that
// start after it.
class DateFormatter : public Object {
public:
    DateFormatter(); // the current locale (fixed), the system time zone, no styles, no pattern
    ~DateFormatter() override;
    String className() const override { return "DateFormatter"; }

    Locale locale() const;
    void setLocale(const Locale&);
    // When on, the formatter follows the current locale at every use.
    void setUsesAutoupdatingCurrentLocale(bool);
    // A null zone means the system time zone, read at every use.
    TimeZone timeZone() const;
    void setTimeZone(const TimeZone&);

    DateFormatterStyle dateStyle() const;
    void setDateStyle(DateFormatterStyle);
    DateFormatterStyle timeStyle() const;
    void setTimeStyle(DateFormatterStyle);
    // "Today", "Yesterday", ... in place of the date where the locale has such words.
    bool doesRelativeDateFormatting() const;
    void setDoesRelativeDateFormatting(bool);
    // The fixed pattern, or the pattern the styles give.
    String dateFormat() const;
    void setDateFormat(const String& pattern);
    // Off by default: a reading must match the pattern, with valid field values, over the whole text.
    void setLenient(bool);

    String string(Date) const;
    std::optional<Date> date(const String&) const;
    // Reads a date from the start of the text; the reading may stop before the end, and the rest is ignored.
    std::optional<Date> dateFromStart(const String&) const;

    // The locale's pattern for a template of pattern letters ("EEEE", "MMMM yyyy", "hh:mma"); null for null.
    static String dateFormatFromTemplate(const String& dateTemplate, const Locale&);

    // Names in the formatter's locale, Sunday first and January first.
    std::vector<String> weekdaySymbols() const;
    std::vector<String> shortWeekdaySymbols() const;
    std::vector<String> standaloneWeekdaySymbols() const;
    std::vector<String> shortStandaloneWeekdaySymbols() const;
    std::vector<String> monthSymbols() const;
    std::vector<String> shortMonthSymbols() const;
    std::vector<String> standaloneMonthSymbols() const;

private:
    struct Engine;
    std::optional<Date> read(const String&, bool whole) const;
    // The engine for the settings and the current locale and zone, built when they changed; callers hold m_lock.
    const Engine& engine() const;
    Locale localeLocked() const;
    TimeZone timeZoneLocked() const;

    // Guards the settings and the engine: the engine is built on first use, from any thread.
    mutable std::mutex m_lock;

    Locale m_locale;
    bool m_autoupdating { false };
    TimeZone m_timeZone;
    DateFormatterStyle m_dateStyle { DateFormatterNoStyle };
    DateFormatterStyle m_timeStyle { DateFormatterNoStyle };
    bool m_relative { false };
    String m_pattern;
    bool m_lenient { false };
    mutable std::unique_ptr<Engine> m_engine;
};

} // namespace pf
