#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <vector>

// Reduces an HTML page to plain text: the body only, tags dropped, block and list tags as line breaks, four
// entities decoded. One stripper serves one text.
class GVHTMLStripper : public pf::Object {
public:
    pf::String className() const override { return "GVHTMLStripper"; }

    // Null for null; otherwise a fresh stripper converting lists runs htmlBody() and then stripHTMLString().
    static pf::String extractPlainTextBody(const pf::String& html);

    bool convertListItems() const { return m_convertListItems; }
    void setConvertListItems(bool convert) { m_convertListItems = convert; }
    std::vector<pf::String>& enclosingListTags() { return m_enclosingListTags; }
    uint64_t orderedListItemCount() const { return m_orderedListItemCount; }
    void setOrderedListItemCount(uint64_t count) { m_orderedListItemCount = count; }

    // The text of every "<body>" ... "</body>" section, each from its first non-blank character; the whole input
    // when there is none.
    pf::String htmlBody(const pf::String& html) const;
    pf::String stripHTMLString(const pf::String& html);
    // The text a tag stands for (a line feed), or null.
    pf::String replacementStringForTag(const pf::String& tagName, bool isStartTag);

private:
    bool m_convertListItems { false };
    std::vector<pf::String> m_enclosingListTags;
    uint64_t m_orderedListItemCount { 0 };
};
