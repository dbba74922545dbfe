#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"

// Hexadecimal text and message digests of data.
namespace Data_GVAdditions {

// Pairs of hex digits in either case; a trailing odd digit is ignored; null when a pair is not two digits.
// A null text is a caller error (InternalInconsistencyException).
pf::Data gvDataFromHexString(const pf::String& hexString);
pf::String hexString(const pf::Data&); // lower case
pf::String sha1(const pf::Data&); // 40 lower-case digits, also for empty data
pf::String md5(const pf::Data&); // 32 upper-case digits; null for empty data

} // namespace Data_GVAdditions
