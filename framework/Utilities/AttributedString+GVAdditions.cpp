/*
 * Trims attributed text, fills templates and turns HTML into attributed text with few attributes
 * left. The HTML path runs in a fixed order: frame and image tags are cut from the source, the
 * rest is imported, unwanted attributes are collected and then removed, and the caller's
 * attributes go on last. Each function builds a new text and leaves its input alone.
 */
#include "framework/Utilities/AttributedString+GVAdditions.h"
#include "platform/foundation/URL.h"
#include "platform/text/HTMLImporter.h"
#include "platform/text/RegularExpression.h"

namespace AttributedString_GVAdditions {

namespace {

    // U+FFFC is the character that stands for an attachment in attributed text, so trimming with
    // this set also drops attachments at either end. The set is built once and shared.
    const pf::CharacterSet& trimSet()
    {
        static const pf::CharacterSet set
            = pf::CharacterSet::whitespaceAndNewlines().adding(pf::String::fromCodePoint(0xFFFC));
        return set;
    }

    // Links from untrusted text must lead somewhere on the network, never into script or local data.
    bool isSafeLink(const pf::Value& value)
    {
        // The host test also refuses relative links: page.html has no host. The scheme is
        // lowercased before the comparison, so JavaScript and javascript are treated alike.
        pf::URL url = pf::URL::fromString(value.stringValue());
        if (url.isNull() || url.host().isEmpty())
            return false;
        pf::String scheme = url.scheme().lowercase();
        for (const char* refused : { "javascript", "vbscript", "data", "file" }) {
            if (scheme == pf::String(refused))
                return false;
        }
        return true;
    }

    // Cuts each match out of the text in one pass, ignoring case. What stands between an opening
    // and a closing tag is not part of a match and stays.
    pf::String removingMatches(const pf::String& text, const char* pattern)
    {
        auto expression = pf::RegularExpression::create(pattern, pf::RegularExpressionCaseInsensitive);
        auto matches = expression->matches(text, { 0, text.length() });
        pf::String result = text;
        // Going from the last match to the first keeps the ranges still to come valid. In
        // a<img>b<img> the matches start at 1 and 7; cutting at 1 first would shift the second one
        // to 2.
        for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
            pf::Range range = match->range();
            result = result.substringTo(range.location) + result.substring(range.location + range.length);
        }
        return result;
    }

} // namespace

pf::AttributedString attributedStringByTrimmingCharactersInCharacterSet(
    const pf::AttributedString& text, const pf::CharacterSet& set)
{
    const std::u16string& chars = text.string().characters();
    size_t start = 0;
    while (start < chars.size() && set.contains(chars[start]))
        ++start;
    size_t end = chars.size();
    // The bound at start keeps the two scans from crossing: text made up only of set characters
    // ends with start equal to end. Two spaces, ab and one space give start 2 and end 4, so the
    // range is 2 with length 2.
    while (end > start && set.contains(chars[end - 1]))
        --end;
    if (start == end)
        return pf::AttributedString(pf::String(""));
    return text.attributedSubstring({ start, end - start });
}

pf::AttributedString attributedStringByTrimmingWhitespaceNewlinesAndObjectReplacementCharacters(
    const pf::AttributedString& text)
{
    return attributedStringByTrimmingCharactersInCharacterSet(text, trimSet());
}

// When there are fewer snippets than markers, the markers left over stay in the result as literal
// text.
pf::AttributedString attributedStringWithTemplateString(const pf::String& templateString,
    const pf::Attributes& baseAttributes, const pf::Attributes& snippetAttributes,
    const std::vector<pf::String>& snippets)
{
    pf::MutableAttributedString result(templateString, baseAttributes);
    pf::Attributes styled = snippetAttributes;
    // Snippet attributes are added over a copy of the base ones, so where both set the same name
    // the snippet's value wins.
    if (!baseAttributes.isEmpty()) {
        styled = baseAttributes;
        styled.addEntries(snippetAttributes);
    }
    for (const auto& snippet : snippets) {
        if (snippet.isNull())
            break;
        pf::Range marker = result.string().find("%@");
        if (marker.location == pf::NotFound)
            continue;
        // Filling a marker removes it, so the next search finds the following one: "%@ of %@" with
        // 3 and 10 becomes "3 of 10".
        result.replaceCharacters(marker, pf::AttributedString(snippet, styled));
    }
    return result;
}

std::optional<pf::MutableAttributedString> safeAttributedStringWithHTML(
    const pf::String& html, const std::optional<pf::Attributes>& attributes)
{
    if (html.isNull())
        return std::nullopt;
    // The tags are cut before the import, so the importer is handed the text without them. The
    // pattern covers opening and closing forms of both frame and iframe.
    pf::String text = removingMatches(html, "</?\\s*i?frame[^>]*>");
    text = removingMatches(text, "</?\\s*img[^>]*>");
    auto imported = pf::HTMLImporter::attributedStringFromHTML(text);
    if (!imported)
        return std::nullopt;
    pf::MutableAttributedString result(*imported);
    // Collect first: the runs change as attributes go.
    struct Removal {
        pf::String name;
        pf::Range range;
    };
    std::vector<Removal> removals;
    result.enumerateAttributes(
        { 0, result.length() }, [&](const pf::Attributes& runAttributes, pf::Range range, bool&) {
            for (const auto& [name, value] : runAttributes) {
                if (name == pf::String(pf::ParagraphStyleAttributeName))
                    continue;
                // A link that fails the test falls through to the removals: it loses its link
                // attribute, but its words stay in the text.
                if (name == pf::String(pf::LinkAttributeName) && isSafeLink(value))
                    continue;
                removals.push_back({ name, range });
            }
        });
    for (const auto& removal : removals)
        result.removeAttribute(removal.name, removal.range);
    // This must come after the removals; added earlier, the caller's fonts and colours would be
    // collected and stripped with the rest.
    if (attributes)
        result.addAttributes(*attributes, { 0, result.length() });
    return result;
}

} // namespace AttributedString_GVAdditions
