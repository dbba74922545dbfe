#pragma once

#include "platform/foundation/String.h"

#include <cstdint>

namespace pf {

// The media framework's rational time: value / timescale seconds, with flags for the values that are no number.
struct MediaTime {
    enum Flags : uint32_t {
        Valid = 1,
        HasBeenRounded = 2,
        PositiveInfinity = 4,
        NegativeInfinity = 8,
        Indefinite = 16,
    };

    int64_t value { 0 };
    int32_t timescale { 0 };
    uint32_t flags { 0 };
    int64_t epoch { 0 };

    // The invalid time (all zero).
    static MediaTime invalid() { return {}; }
    static MediaTime zero() { return { 0, 1, Valid, 0 }; }
    static MediaTime positiveInfinity() { return { 0, 0, Valid | PositiveInfinity, 0 }; }
    static MediaTime negativeInfinity() { return { 0, 0, Valid | NegativeInfinity, 0 }; }
    static MediaTime indefinite() { return { 0, 0, Valid | Indefinite, 0 }; }
    // A timescale of 0 or below gives the invalid time.
    static MediaTime make(int64_t value, int32_t timescale);
    // The seconds rounded to the nearest step of the timescale (marked rounded when that changed the value); NaN
    // gives the invalid time, infinities the infinite times, values beyond 64 bits saturate.
    static MediaTime makeWithSeconds(double seconds, int32_t preferredTimescale);

    bool isValid() const { return flags & Valid; }
    bool isNumeric() const { return isValid() && !(flags & (PositiveInfinity | NegativeInfinity | Indefinite)); }
    bool isIndefinite() const { return isValid() && (flags & Indefinite); }
    bool isPositiveInfinity() const { return isValid() && (flags & PositiveInfinity); }
    bool isNegativeInfinity() const { return isValid() && (flags & NegativeInfinity); }

    // value / timescale; NaN for invalid and indefinite times, ±infinity for the infinite ones.
    double seconds() const;

    // -1, 0 or 1. Invalid times order first, then negative infinity, numbers, positive infinity, indefinite.
    static int compare(const MediaTime&, const MediaTime&);
    friend bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
    friend bool operator<(const MediaTime& a, const MediaTime& b) { return compare(a, b) < 0; }

    // Exact over the least common timescale where that fits, else by seconds at the larger timescale.
    MediaTime adding(const MediaTime&) const;
    MediaTime subtracting(const MediaTime&) const;

    // "{value/timescale = seconds}" with three decimals; "{INVALID}", "{INDEFINITE}", "{+INFINITY}", "{-INFINITY}".
    String description() const;
};

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    static MediaTimeRange make(MediaTime start, MediaTime duration) { return { start, duration }; }
    static MediaTimeRange invalid() { return {}; }
    static MediaTimeRange zero() { return { MediaTime::zero(), MediaTime::zero() }; }

    bool isValid() const;
    bool isEmpty() const;
    MediaTime end() const { return start.adding(duration); }
    // start ≤ time < end.
    bool containsTime(const MediaTime&) const;
    friend bool operator==(const MediaTimeRange& a, const MediaTimeRange& b)
    {
        return a.start == b.start && a.duration == b.duration;
    }

    // "{{start}, {duration}}" in the times' own form; "{INVALID}" for an invalid range.
    String description() const;
};

} // namespace pf
