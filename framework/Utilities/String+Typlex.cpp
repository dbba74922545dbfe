/*
 * Judges direction by typesetting the text as one line and reading its first glyph run; null or
 * empty text counts as left to right.
 */
#include "framework/Utilities/String+Typlex.h"
#include "platform/graphics/TextFrame.h"
#include "platform/text/AttributedString.h"

namespace String_Typlex {

bool writingDirectionIsRTL(const pf::String& text)
{
    if (text.isNull() || text.isEmpty())
        return false;
    auto line = pf::TextLine::create(pf::AttributedString(text));
    const auto& runs = line.glyphRuns();
    if (runs.empty())
        return false;
    // With runs in visual order, Hebrew letters before "123" can put the digits first, at a
    // location past 0.
    return runs.front().range().location != 0 || runs.front().isRightToLeft();
}

pf::String CSSWritingDirection(const pf::String& text)
{
    return writingDirectionIsRTL(text) ? "rtl" : "ltr";
}

} // namespace String_Typlex
