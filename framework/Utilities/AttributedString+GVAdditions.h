#pragma once

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/String.h"
#include "platform/text/AttributedString.h"

#include <optional>
#include <vector>

// Trimming, template filling and the safe conversion of untrusted HTML to attributed text.
namespace AttributedString_GVAdditions {

// The part from the first to the last character outside the set, attributes kept; empty when all are in it.
pf::AttributedString attributedStringByTrimmingCharactersInCharacterSet(
    const pf::AttributedString&, const pf::CharacterSet&);
// The same with white space, line breaks and U+FFFC.
pf::AttributedString attributedStringByTrimmingWhitespaceNewlinesAndObjectReplacementCharacters(
    const pf::AttributedString&);

// Class operations.
// Each "%@" of the template, in order, takes the next snippet styled with the snippet attributes (laid over the base
// attributes); the list ends at its first null text and snippets beyond the last "%@" are skipped.
pf::AttributedString attributedStringWithTemplateString(const pf::String& templateString,
    const pf::Attributes& baseAttributes, const pf::Attributes& snippetAttributes,
    const std::vector<pf::String>& snippets);
// Untrusted HTML (episode descriptions) as attributed text keeping only paragraph styles and links; a link stays
// only when its URL has a host and its scheme is not javascript, vbscript, data or file. Frames and images are cut
// out before reading. The given attributes, when any, are laid over the whole text. Null when the HTML cannot be
// read.
std::optional<pf::MutableAttributedString> safeAttributedStringWithHTML(
    const pf::String& html, const std::optional<pf::Attributes>& attributes);

} // namespace AttributedString_GVAdditions
