#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

// The thread-dictionary key of each thread's own decimal formatter for spoken numbers.
inline constexpr const char* GVThreadLocalLocalizedNumberFormatter = "GVThreadLocalLocalizedNumberFormatter";
inline constexpr const char* GVThreadLocalLocalizedNumberFormatterWithoutGrouping
    = "GVThreadLocalLocalizedNumberFormatterWithoutGrouping";

// The number written in the decimal style of the current locale, with grouping separators; null for anything but a
// number. Each thread makes and keeps its own formatter, so no lock is needed.
pf::String GVAccessibilityLocalizedNumber(const pf::Value& number);
// The same without grouping separators, from the thread's second formatter.
pf::String GVAccessibilityLocalizedNumberWithoutGroupingSeparator(const pf::Value& number);
