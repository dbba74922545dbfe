/*
 * Turns HTML into plain text by scanning forward through the characters, without building a tree.
 * extractPlainTextBody() cuts out the body sections with htmlBody(); stripHTMLString() then walks
 * that text, copying what lies between tags and asking replacementStringForTag() what to put in
 * place of each tag. The list stack and item count carry over from one tag to the next, so tags
 * have to be passed in document order.
 */
#include "framework/Utilities/GVHTMLStripper.h"

#include "platform/foundation/CharacterSet.h"

#include <string>

namespace {

// The platform scanner's scan-up-to: from the position to the target (or the end); answers whether it took any
// character, skipping the given set first when there is one.
bool scanUpTo(const std::u16string& text, size_t& position, const std::u16string& target, std::u16string& scanned,
    const pf::CharacterSet* skipped)
{
    if (skipped) {
        while (position < text.size() && skipped->contains(text[position]))
            ++position;
    }
    size_t found = text.find(target, position);
    size_t end = found == std::u16string::npos ? text.size() : found;
    // The target is not consumed: position stays on it and the caller steps over it.
    scanned = text.substr(position, end - position);
    position = end;
    return !scanned.empty();
}

} // namespace

pf::String GVHTMLStripper::extractPlainTextBody(const pf::String& html)
{
    if (html.isNull())
        return {};
    // stripHTMLString() does not reset the list stack or the item count, so each page gets its own
    // stripper.
    GVHTMLStripper stripper;
    stripper.setConvertListItems(true);
    return stripper.stripHTMLString(stripper.htmlBody(html));
}

pf::String GVHTMLStripper::htmlBody(const pf::String& html) const
{
    if (html.isNull())
        return {};
    const pf::CharacterSet& blanks = pf::CharacterSet::whitespaceAndNewlines();
    if (html.trimming(blanks).isEmpty())
        return html;
    const std::u16string& text = html.characters();
    size_t position = 0;
    std::u16string bodies;
    std::u16string scanned;
    bool found = false;
    auto atEnd = [&] {
        size_t probe = position;
        while (probe < text.size() && blanks.contains(text[probe]))
            ++probe;
        return probe >= text.size();
    };
    while (!atEnd()) {
        scanUpTo(text, position, u"<body>", scanned, &blanks);
        if (atEnd())
            break;
        // The scan stopped right on "<body>", and 6 is its length. Only this exact text matches; a
        // body tag with attributes does not.
        position += 6;
        scanUpTo(text, position, u"</body>", scanned, &blanks);
        bodies += scanned;
        found = true;
    }
    // Tests found, not bodies, so a page with an empty body does not come back as its whole
    // markup.
    return found ? pf::String(bodies) : html;
}

pf::String GVHTMLStripper::stripHTMLString(const pf::String& html)
{
    if (html.isNull())
        return {};
    const std::u16string& text = html.characters();
    size_t position = 0;
    std::u16string result;
    std::u16string scanned;
    static const pf::CharacterSet spacesAndTabs = pf::CharacterSet::fromString(" \t");
    while (position < text.size()) {
        if (scanUpTo(text, position, u"<", scanned, nullptr))
            result += scanned;
        if (position < text.size())
            ++position;
        // An empty tag "<>" scans nothing and is passed over, so front() and back() below have a
        // character to read.
        if (scanUpTo(text, position, u">", scanned, nullptr)) {
            bool isStart;
            std::u16string name;
            if (scanned.front() == u'/') {
                isStart = false;
                name = scanned.substr(1);
            } else if (scanned.back() == u'/') {
                // A self-closing tag is handled as an end tag and so opens no list; "img src=x /"
                // gives the name "img".
                isStart = false;
                name = scanned.substr(0, scanned.find_first_of(u" /"));
            } else {
                isStart = true;
                name = scanned.substr(0, scanned.find(u' '));
            }
            pf::String replacement = replacementStringForTag(pf::String(name).trimming(spacesAndTabs), isStart);
            // Neighbouring tags share one line break: "a</div><div>b" becomes "a\nb", the second
            // feed being dropped.
            if (!replacement.isNull() && (result.empty() || result.back() != u'\n'))
                result += replacement.characters();
        }
        if (position < text.size())
            ++position;
    }
    pf::String stripped(result);
    // "&amp;" goes last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;". Decoding
    // after the tags are gone keeps a decoded "<" as text.
    stripped = stripped.replacing("&nbsp;", " ").replacing("&lt;", "<").replacing("&gt;", ">").replacing("&amp;", "&");
    return stripped.trimming(pf::CharacterSet::whitespaceAndNewlines());
}

pf::String GVHTMLStripper::replacementStringForTag(const pf::String& tagName, bool isStartTag)
{
    const std::u16string& name = tagName.characters();
    if (isStartTag) {
        if (m_convertListItems) {
            if (name == u"li" && !m_enclosingListTags.empty() && m_enclosingListTags.back().characters() == u"ol")
                ++m_orderedListItemCount;
            else if (name == u"ul")
                m_enclosingListTags.push_back(tagName);
            else if (name == u"ol") {
                m_orderedListItemCount = 0;
                m_enclosingListTags.push_back(tagName);
            }
        }
        if (name == u"li" || name == u"p" || name == u"br" || name == u"div" || name == u"img")
            return "\n";
        return {};
    }
    // Only the end tag of the innermost open list closes it; one that does not match leaves the
    // stack alone and gives no text.
    if (m_convertListItems && (name == u"ul" || name == u"ol") && !m_enclosingListTags.empty()
        && m_enclosingListTags.back().characters() == name) {
        m_enclosingListTags.pop_back();
        return "\n";
    }
    if (name == u"div" || name == u"img")
        return "\n";
    return {};
}
