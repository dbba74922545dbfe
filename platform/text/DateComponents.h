/*
 * The vocabulary shared by Calendar and its callers: a bit mask says which calendar fields are
 * wanted, and a set of optional numbers carries them in or out.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace pf {

enum CalendarUnit : uint32_t {
    CalendarUnitEra = 1u << 1,
    CalendarUnitYear = 1u << 2,
    CalendarUnitMonth = 1u << 3,
    CalendarUnitDay = 1u << 4,
    CalendarUnitHour = 1u << 5,
    CalendarUnitMinute = 1u << 6,
    CalendarUnitSecond = 1u << 7,
    CalendarUnitWeekday = 1u << 9,
    CalendarUnitWeekdayOrdinal = 1u << 10,
    CalendarUnitWeekOfMonth = 1u << 12,
    CalendarUnitWeekOfYear = 1u << 13,
    CalendarUnitYearForWeekOfYear = 1u << 14,
    CalendarUnitNanosecond = 1u << 15,
};

// Keeps a combined mask in the enum type; the built-in | would give a plain integer that does not
// convert back by itself.
constexpr CalendarUnit operator|(CalendarUnit a, CalendarUnit b)
{
    return static_cast<CalendarUnit>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// Calendar fields; a field that was not asked for or not set is empty.
struct DateComponents {
    std::optional<int64_t> era;
    std::optional<int64_t> year;
    std::optional<int64_t> month;
    std::optional<int64_t> day;
    std::optional<int64_t> hour;
    std::optional<int64_t> minute;
    std::optional<int64_t> second;
    std::optional<int64_t> nanosecond;
    std::optional<int64_t> weekday; // 1 Sunday ... 7 Saturday
    std::optional<int64_t> weekdayOrdinal;
    std::optional<int64_t> weekOfMonth;
    std::optional<int64_t> weekOfYear;
    // Can differ from year near New Year: by ISO week rules 30 December 2024 lies in week 1 of
    // 2025.
    std::optional<int64_t> yearForWeekOfYear;

    // An empty field differs from a zero one: hour 0 and no hour are unequal.
    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

} // namespace pf
