#pragma once

// Private to platform/text: conversions between the platform's types and ICU's.

#include "platform/foundation/String.h"
#include "platform/text/TimeZone.h"

#include <memory>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace pf {
class Locale;
}

namespace pf::icu_support {

inline icu::UnicodeString toICU(const String& string)
{
    const auto& chars = string.characters();
    return icu::UnicodeString(chars.data(), static_cast<int32_t>(chars.size()));
}

inline String fromICU(const icu::UnicodeString& string)
{
    return String(std::u16string_view(string.getBuffer(), static_cast<size_t>(string.length())));
}

icu::Locale toICU(const Locale&);
// Null for the null zone.
const icu::TimeZone* toICU(const TimeZone&);

// ICU milliseconds since 1970 from seconds since 2001, saturating far outside the calendar's range.
double toUDate(double secondsSinceReferenceDate);
double fromUDate(double udate);

} // namespace pf::icu_support

struct pf::TimeZone::Impl {
    explicit Impl(std::unique_ptr<icu::TimeZone> zone)
        : zone(std::move(zone))
    {
    }
    std::unique_ptr<const icu::TimeZone> zone;
};
