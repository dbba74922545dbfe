/*
 * Converts locales and moments to ICU's forms, moving between seconds since 2001 and milliseconds
 * since 1970.
 */
#include "platform/text/ICUSupport.h"

#include "platform/foundation/Date.h"
#include "platform/text/Locale.h"

#include <cmath>

namespace pf::icu_support {

icu::Locale toICU(const Locale& locale)
{
    return icu::Locale(locale.identifier().utf8().c_str());
}

double toUDate(double seconds)
{
    // ICU's calendars misbehave far beyond about ±290 million years; keep well inside.
    constexpr double limit = 1e15;
    // Must come before the clamp: fmin and fmax ignore NaN and would turn it into the upper limit.
    // NaN becomes the reference date instead.
    if (std::isnan(seconds))
        return Date::UnixToReferenceInterval * 1000.0;
    double clamped = std::fmax(-limit, std::fmin(limit, seconds));
    return (clamped + Date::UnixToReferenceInterval) * 1000.0;
}

double fromUDate(double udate)
{
    return udate / 1000.0 - Date::UnixToReferenceInterval;
}

} // namespace pf::icu_support
