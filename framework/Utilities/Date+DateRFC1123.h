#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"

#include <optional>

// HTTP dates.
namespace Date_DateRFC1123 {

// RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), then RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT"), then the C library's
// asctime form ("Sun Nov 6 08:49:37 1994", read in GMT); none when no form reads the whole text.
std::optional<pf::Date> dateFromRFC1123(const pf::String&);
pf::String rfc1123String(pf::Date);

} // namespace Date_DateRFC1123
