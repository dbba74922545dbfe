#pragma once

#include "platform/foundation/Range.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>

namespace pf {

// The low byte chooses the unit; the flags above it may be combined with it.
enum StringEnumerationOptions : uint64_t {
    StringEnumerationByLines = 0,
    StringEnumerationByParagraphs = 1,
    StringEnumerationByComposedCharacterSequences = 2,
    StringEnumerationByWords = 3,
    StringEnumerationBySentences = 4,
    StringEnumerationReverse = 1ull << 8,
    StringEnumerationSubstringNotRequired = 1ull << 9,
    StringEnumerationLocalized = 1ull << 10, // break by the current locale's rules, not the root's
};

// substring: the unit's text (null with SubstringNotRequired); substringRange: the unit itself (a word without the
// spaces and punctuation after it, a line without its terminator); enclosingRange: the unit with what separates it
// from the next (enclosing ranges tile the enumerated range).
using SubstringEnumerator
    = std::function<void(const String& substring, Range substringRange, Range enclosingRange, bool& stop)>;

// Calls back for each unit inside the range of the text (clamped to the text), in order or, with Reverse, from the
// end, until the callback sets stop.
void enumerateSubstrings(const String&, Range, uint64_t options, const SubstringEnumerator&);

} // namespace pf
