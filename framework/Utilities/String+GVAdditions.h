#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/String.h"
#include "platform/text/Locale.h"
#include "platform/text/NumberFormatter.h"
#include "platform/text/TextEnumeration.h"

#include <cstdint>
#include <memory>

// Text utilities shared by the framework and the podcast library. Every operation answers a new text or a value
// and leaves the receiver as it is.
namespace String_GVAdditions {

// Class operations.
std::shared_ptr<pf::NumberFormatter> durationFormatter(); // the calling thread's own
pf::String UUID(); // canonical upper-case form
pf::String stringWithDuration(double seconds); // "DURATION_FORMAT_MINUTES" or "DURATION_FORMAT_HOURS" filled
double durationWithHMSString(const pf::String&); // "h:m:s", "m:s" or "s"
pf::String stringWithBytesize(uint64_t byteCount); // 1024-based
pf::String stringWithBytesize(uint64_t byteCount, int64_t countStyle);

// Instance operations.
pf::String stringValue(const pf::String&);
pf::String URLFragmentString(const pf::String&); // null without "#"
pf::String stringByRemovingURLFragment(const pf::String&);
pf::String stringByConvertingControlCharactersToSpace(const pf::String&);
pf::String stringByConvertingNewlineCharacterSetToSpace(const pf::String&);
// Only ASCII letters, digits and "-_.~*" stay literal, so a whole URL can travel as one query value.
pf::String stringWithPercentEscape(const pf::String&);
// Every "%" with two hex digits decoded as UTF-8; null when the bytes are not UTF-8.
pf::String stringByRemovingPercentEscapes(const pf::String&);
pf::String stringByStrippingHTML(const pf::String&);
bool containsSubstring(const pf::String&, const pf::String& substring); // case-insensitive
bool isWhitespace(const pf::String&); // empty once spaces and tabs are trimmed
bool isNotWhitespace(const pf::String&);
pf::String MelvikSortString(const pf::String&);
// "k=v&k2=v2"; pieces that are not exactly one "k=v" are skipped; with decoding only the keys are decoded.
pf::Dictionary dictionaryByDecomposingQueryStringWithURLDecode(const pf::String&, bool decode);
pf::Range rangeOfSignificantSubstring(const pf::String&); // skips at most one leading article
pf::String stringByRemovingInsignificantPrefix(const pf::String&);
uint64_t tokenCountWithEnumerationOptions(
    const pf::String&, uint64_t options, uint64_t maxTokenCount, uint64_t* outLimitLength = nullptr);
// Never longer than the limit plus the truncation text.
pf::String stringByTruncatingToLength(
    const pf::String&, uint64_t length, uint64_t options, const pf::String& truncationString);
pf::String stringByEnclosingInQuotes(const pf::String&);
pf::String gv_uppercaseStringWithLocale(const pf::String&, const pf::Locale&);
pf::String stringByRemovingEnclosingQuotations(const pf::String&);
uint64_t unsignedLongLongValue(const pf::String&); // strtoull, base 0
bool gvIsHorizontalWritingMode(const pf::String&);
bool gvIsVerticalWritingMode(const pf::String&);
bool gvIsDefaultWritingMode(const pf::String&);
bool hasHTML(const pf::String&);

} // namespace String_GVAdditions
