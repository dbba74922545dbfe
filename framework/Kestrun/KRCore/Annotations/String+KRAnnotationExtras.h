#pragma once

#include "platform/foundation/String.h"

#include <cstdint>

namespace String_KRAnnotationExtras {

// Every control or newline character replaced by one blank (two adjacent separators give two blanks).
pf::String flattenedAnnotationString(const pf::String& receiver);
// Non-overlapping literal occurrences, scanning from the start; 0 for an empty or null needle.
uint64_t kr_occurrenceCountOfString(const pf::String& receiver, const pf::String& needle);

} // namespace String_KRAnnotationExtras
