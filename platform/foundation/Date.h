/*
 * Holds a moment as one double, which the arithmetic and comparisons use directly; the 1970 epoch
 * enters just through fromUnixTime and unixTime, which apply the same offset in opposite
 * directions.
 */
#pragma once

#include <compare>
#include <cstddef>

namespace pf {

class String;

// A moment in time: seconds since 2001-01-01T00:00:00Z.
class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double UnixToReferenceInterval = 978307200.0;

    constexpr Date() = default; // the reference date
    // Explicit, so that a bare number, which might count from 1970, does not silently become a
    // date.
    constexpr explicit Date(double secondsSinceReferenceDate)
        : m_time(secondsSinceReferenceDate)
    {
    }

    static Date now(); // from pf::Clock, so tests see virtual time
    static constexpr Date fromUnixTime(double seconds) { return Date(seconds - UnixToReferenceInterval); }
    static constexpr Date fromReferenceTime(double seconds) { return Date(seconds); }
    // 2000 Gregorian years are 730485 days, or 63113904000 seconds, so both far dates lie equally
    // far from the reference date.
    static constexpr Date distantPast() { return Date(-63113904000.0); } // 0001-01-01 (proleptic Gregorian)
    static constexpr Date distantFuture() { return Date(63113904000.0); } // 4001-01-01

    constexpr double timeIntervalSinceReferenceDate() const { return m_time; }
    constexpr double unixTime() const { return m_time + UnixToReferenceInterval; }
    constexpr double timeIntervalSince(const Date& other) const { return m_time - other.m_time; }
    // Positive for a future moment, negative for a past one.
    double timeIntervalSinceNow() const;
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_time + seconds); }

    // "2001-01-01 00:00:00 +0000" (UTC).
    String description() const;

    // Ordering is partial because of the double: a NaN time is neither before, after nor equal to
    // another.
    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;

    size_t hash() const;

private:
    double m_time { 0 };
};

} // namespace pf
