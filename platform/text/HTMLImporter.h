#pragma once

#include "platform/foundation/String.h"
#include "platform/text/AttributedString.h"

#include <optional>

namespace pf {

// Reads HTML into attributed text with libxml2's HTML parser (recovering, no network): text with paragraph breaks
// between blocks and line breaks for br, a paragraph style on every character, fonts for bold and italic, colours
// from font tags, and a link attribute (the href as written) on the text of each link. Nothing is loaded or run:
// scripts, styles, frames and objects give no text, and images give none either. Null when libxml2 reads no
// document at all.
namespace HTMLImporter {

    std::optional<AttributedString> attributedStringFromHTML(const String& html);

} // namespace HTMLImporter

} // namespace pf
