/*
 * Parses HTML into a libxml2 tree and flattens it into one attributed string. The builder walks
 * the tree depth first, handing each element's children a copy of the attributes with that
 * element's own added, so formatting ends with the element. Line breaks and white space are
 * decided by looking at the end of the text produced so far, so nodes must be visited in document
 * order. The tree is freed once the walk is done.
 */
#include "platform/text/HTMLImporter.h"

#include "platform/foundation/CharacterSet.h"

#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <string>

namespace pf::HTMLImporter {

namespace {

    bool named(const xmlNode* node, const char* name)
    {
        // Tag names match in any letter case, and a node without a name matches nothing.
        return node->name && !xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name));
    }

    bool isAny(const xmlNode* node, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            if (named(node, name))
                return true;
        }
        return false;
    }

    String attribute(const xmlNode* node, const char* name)
    {
        // xmlGetProp hands over a copy that must be released with xmlFree. Null means the
        // attribute is absent, which callers tell apart from an empty value.
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        if (!value)
            return {};
        String text = String::fromUTF8Lossy(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return text;
    }

    class Builder {
    public:
        // Handles the node and its following siblings in a loop and recurses only for children, so
        // the stack grows with nesting depth, not with the number of siblings. A null node does
        // nothing.
        void walk(const xmlNode* node, Attributes attributes)
        {
            for (; node; node = node->next) {
                if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                    text(String::fromUTF8Lossy(reinterpret_cast<const char*>(node->content)), attributes);
                    continue;
                }
                // Comments and other nodes that are neither text nor elements give nothing.
                if (node->type != XML_ELEMENT_NODE)
                    continue;
                // Nothing of these reaches the text: no script, no style, no embedded document.
                if (isAny(node,
                        { "script", "style", "head", "title", "iframe", "frame", "frameset", "object", "embed",
                            "applet", "noscript", "template", "img", "svg", "math" }))
                    continue;
                if (named(node, "br")) {
                    breakLine(attributes);
                    continue;
                }
                Attributes inner = attributes;
                bool block = isAny(node,
                    { "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "blockquote", "pre", "table",
                        "tr", "dl", "dt", "dd", "section", "article", "header", "footer", "body" });
                if (block) {
                    Dictionary style;
                    style.set("headIndent", isAny(node, { "li", "blockquote", "dd" }) ? 18.0 : 0.0);
                    style.set(
                        "paragraphSpacing", isAny(node, { "p", "h1", "h2", "h3", "h4", "h5", "h6" }) ? 12.0 : 0.0);
                    // Replaces the paragraph style inherited from an outer block rather than
                    // adding to it.
                    inner.set(ParagraphStyleAttributeName, Value(std::move(style)));
                    // Ends the line before this block, in the outer attributes, as the break
                    // belongs to what came before.
                    paragraph(attributes);
                }
                if (isAny(node, { "b", "strong", "i", "em", "h1", "h2", "h3", "h4", "h5", "h6" })) {
                    // Starts from the inherited font, so i inside b ends up both bold and italic
                    // instead of losing the bold.
                    Dictionary font
                        = inner.get(FontAttributeName) ? inner[FontAttributeName].dictionaryValue() : Dictionary();
                    if (isAny(node, { "i", "em" }))
                        font.set("italic", true);
                    else
                        font.set("bold", true);
                    inner.set(FontAttributeName, Value(std::move(font)));
                }
                if (named(node, "font")) {
                    String color = attribute(node, "color");
                    if (!color.isNull())
                        inner.set(ForegroundColorAttributeName, color);
                }
                if (named(node, "a")) {
                    String href = attribute(node, "href");
                    if (!href.isNull())
                        inner.set(LinkAttributeName, href.trimming(CharacterSet::whitespaceAndNewlines()));
                }
                // A depth count rather than a flag, so that leaving an inner pre does not end the
                // outer one.
                m_preformatted += named(node, "pre") ? 1 : 0;
                walk(node->children, inner);
                m_preformatted -= named(node, "pre") ? 1 : 0;
                if (block)
                    paragraph(attributes);
            }
        }

        AttributedString result()
        {
            // No trailing break: the text ends with its last paragraph.
            while (m_result.length() && m_result.string().characters().back() == u'\n')
                m_result.deleteCharacters({ m_result.length() - 1, 1 });
            return m_result;
        }

    private:
        // Fills in a plain paragraph style where none was inherited, for instance on a break added
        // outside body, so that each character carries one.
        void append(const String& text, const Attributes& attributes)
        {
            Attributes styled = attributes;
            if (!styled.get(ParagraphStyleAttributeName)) {
                Dictionary style;
                style.set("headIndent", 0.0);
                style.set("paragraphSpacing", 0.0);
                styled.set(ParagraphStyleAttributeName, Value(std::move(style)));
            }
            m_result.append(AttributedString(text, styled));
        }

        bool endsWith(char16_t c) const { return m_result.length() && m_result.string().characters().back() == c; }

        void text(const String& raw, const Attributes& attributes)
        {
            if (m_preformatted) {
                append(raw, attributes);
                return;
            }
            // HTML white space: runs become one space, none at the start of a line.
            std::u16string collapsed;
            // Looks at the output so far so that white space also collapses across elements: "a
            // <b> b</b>" first gives "a ", then the space before b is dropped, leaving "a b".
            bool space = endsWith(u' ') || endsWith(u'\n') || m_result.length() == 0;
            for (char16_t c : raw.characters()) {
                if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                    if (!space)
                        collapsed.push_back(u' ');
                    space = true;
                } else {
                    collapsed.push_back(c);
                    space = false;
                }
            }
            if (!collapsed.empty())
                append(String(collapsed), attributes);
        }

        // Adds a newline each time, so two br in a row leave an empty line, unlike paragraph().
        void breakLine(const Attributes& attributes)
        {
            trimTrailingSpace();
            append(String("\n"), attributes);
        }

        // Adds a newline only when the text is not empty and not already at a line start. The end
        // of one p and the start of the next therefore share one break, and empty blocks leave no
        // blank lines.
        void paragraph(const Attributes& attributes)
        {
            trimTrailingSpace();
            if (m_result.length() && !endsWith(u'\n'))
                append(String("\n"), attributes);
        }

        // Spaces before a break would otherwise stay at the line's end, as text() keeps one space
        // in case more words follow.
        void trimTrailingSpace()
        {
            while (endsWith(u' '))
                m_result.deleteCharacters({ m_result.length() - 1, 1 });
        }

        MutableAttributedString m_result;
        int m_preformatted { 0 };
    };

} // namespace

std::optional<AttributedString> attributedStringFromHTML(const String& html)
{
    if (html.isNull())
        return std::nullopt;
    std::string bytes = html.utf8();
    // The encoding is named because the bytes come from utf8(); a charset declared in the markup
    // must not change how they are read.
    htmlDocPtr document = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (!document)
        return std::nullopt;
    Builder builder;
    // A document without a root element gives a null node, and so an empty result rather than
    // none.
    builder.walk(xmlDocGetRootElement(document), {});
    xmlFreeDoc(document);
    return builder.result();
}

} // namespace pf::HTMLImporter
