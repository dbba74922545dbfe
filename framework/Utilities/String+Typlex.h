#pragma once

#include "platform/foundation/String.h"

namespace String_Typlex {

// YES when the typeset line's first glyph run does not start at character 0 or runs right to left; NO when the
// line has no runs.
bool writingDirectionIsRTL(const pf::String&);
// "rtl" or "ltr".
pf::String CSSWritingDirection(const pf::String&);

} // namespace String_Typlex
