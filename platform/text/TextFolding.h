#pragma once

#include "platform/foundation/String.h"
#include "platform/text/Locale.h"

#include <cstdint>

namespace pf {

enum StringFoldingOptions : uint32_t {
    StringFoldingCaseInsensitive = 1 << 0,
    StringFoldingDiacriticInsensitive = 1 << 7,
    StringFoldingWidthInsensitive = 1 << 8,
};

// The text with case folded (by the locale's rules where they differ, as in Turkish), diacritics removed and
// compatibility widths unified, as the options ask; a null text stays null.
String folding(const String&, uint32_t options, const Locale& = Locale("en"));

// A copy for sorting without what does not sort: leading spaces, punctuation and symbols, and then one leading
// article of the current locale's language ("the", "a", "an" in English) when a word follows it.
String copyWithoutInsignificantPrefixAndCharacters(const String&);

} // namespace pf
