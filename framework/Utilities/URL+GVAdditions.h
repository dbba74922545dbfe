#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/text/DateFormatter.h"

#include <cstdint>
#include <memory>

// Query and fragment dictionaries, scheme replacement, extended attributes and store identifiers of URLs.
namespace URL_GVAdditions {

// Class operations.
// "a=1&b&c=x%20y": keys and values decoded (an escape that does not decode stays as written); a name without "="
// maps to the null marker; a later name replaces an earlier one.
pf::Dictionary percentEncodedStringToDictionary(const pf::String&);
// Keys and values escaped with String_GVAdditions::stringWithPercentEscape, in the dictionary's order; a null
// marker value writes the bare key.
pf::String dictionaryToEscapedQueryString(const pf::Dictionary&);

// Instance operations.
pf::String href(const pf::URL&); // the path without its first character
pf::URL URLByAppendingQueryString(const pf::URL&, const pf::Dictionary&);
pf::URL URLByAppendingHashString(const pf::URL&, const pf::Dictionary&);
pf::URL URLByReplacingWithScheme(const pf::URL&, const pf::String& scheme);
std::shared_ptr<pf::DateFormatter> _lastModDateFormatter(); // the calling thread's
pf::String unescapedPath(const pf::URL&);
pf::String xattrNamed(const pf::URL&, const pf::String& name); // null when absent, empty or not UTF-8
int setXattr(const pf::URL&, const pf::String& value, const pf::String& name); // 0, or -1 on failure
int64_t cleanUrlToStoreId(const pf::URL&);
int64_t cleanUrlToStoreTrackId(const pf::URL&);
pf::String cleanUrlToEpisodeGuid(const pf::URL&);

} // namespace URL_GVAdditions
