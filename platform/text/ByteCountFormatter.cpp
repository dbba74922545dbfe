/*
 * Scales a byte count by 1000 or 1024 until it fits its unit, then lets the locale's number
 * formatter write it.
 */
#include "platform/text/ByteCountFormatter.h"

#include "platform/text/NumberFormatter.h"

#include <cmath>
#include <cstdlib>

namespace pf {

String ByteCountFormatter::stringFromByteCount(int64_t byteCount, int64_t countStyle, const Locale& locale)
{
    double unit = (countStyle == ByteCountFormatterCountStyleMemory || countStyle == ByteCountFormatterCountStyleBinary)
        ? 1024.0
        : 1000.0;
    NumberFormatter formatter;
    formatter.setLocale(locale);
    formatter.setNumberStyle(NumberFormatterDecimalStyle);
    // Magnitude in double: INT64_MIN has no positive int64 counterpart.
    double magnitude = std::fabs(static_cast<double>(byteCount));
    // Counts below one unit are written from the integer itself; -1 is singular too, as the test
    // is on the magnitude.
    if (magnitude < unit) {
        formatter.setMaximumFractionDigits(0);
        return formatter.string(byteCount) + (magnitude == 1 ? String(" byte") : String(" bytes"));
    }
    static const char* const units[] = { "KB", "MB", "GB", "TB", "PB", "EB" };
    static const uint32_t fractionDigits[] = { 0, 1, 2, 2, 2, 2 };
    // The first division already reaches KB, index 0. In file style 2250000000 goes 2250000, 2250,
    // 2.25 and ends at GB; past EB the number just grows.
    double value = static_cast<double>(byteCount) / unit;
    size_t index = 0;
    while (index + 1 < std::size(units) && std::fabs(value) >= unit) {
        value /= unit;
        ++index;
    }
    formatter.setMinimumFractionDigits(0);
    formatter.setMaximumFractionDigits(fractionDigits[index]);
    return formatter.string(value) + String(" ") + String(units[index]);
}

} // namespace pf
