#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"

// Standard base64 (RFC 4648 alphabet) without line breaks.
namespace Data_Base64 {

// Skips every "=" and white space wherever they stand; null for null, non-ASCII text, a character outside the
// alphabet or a single dangling character; empty data for the empty text.
pf::Data dataWithBase64EncodedString(const pf::String&);
pf::String base64Encoding(const pf::Data&);

} // namespace Data_Base64
