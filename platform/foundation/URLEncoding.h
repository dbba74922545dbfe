#pragma once

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/String.h"

// Helpers shared by URL and URLComponents; not part of the public interface.
namespace pf::url_encoding {

// Decodes escapes; bytes that are not UTF-8 become U+FFFD, and a malformed escape stays as written.
String decodeLossy(const String&);
// True when every character is in the set or is "%" followed by two hex digits.
bool isValidlyEncoded(const String&, const CharacterSet& allowed);

} // namespace pf::url_encoding
