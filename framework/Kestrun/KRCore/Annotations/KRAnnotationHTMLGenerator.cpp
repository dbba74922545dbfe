/*
 * Builds a book's notes as one HTML page by filling three bundle templates in turn: a header, a
 * block for each note and a footer. The templates are loaded and checked first, because they serve
 * as format strings and a wrong placeholder would break the formatting. Notes are then pulled one
 * by one from the delegate, escaped and inserted. The helpers for separators, logo and highlight
 * colours return ready markup that goes in unescaped, so book or reader text must pass through
 * escapeHTML before it joins them.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationHTMLGenerator.h"

#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+Base64.h"
#include "framework/Utilities/String+Typlex.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/text/DateFormatter.h"

#include <vector>

namespace {

// Shared by the separators and the highlight colours; the argument list that follows it in each
// case brings its own parentheses.
constexpr const char* gradientFunction = "-webkit-gradient";

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, pf::String(), pf::String());
}

// Turns a missing text into an empty one, so that an unset title or author leaves its slot in the
// template blank.
pf::String orEmpty(const pf::String& text)
{
    return text.isNull() ? pf::String("") : text;
}

// Book and reader texts go into markup, so each of the five characters that can end a text or an attribute value
// is written as a reference.
pf::String escapeHTML(const pf::String& text)
{
    if (text.isNull())
        return text;
    // One pass over the source, so the ampersand of an inserted reference is not escaped again:
    // a<b & c becomes a&lt;b &amp; c. A null text stays null, which is why callers that need a
    // string wrap the argument in orEmpty first.
    pf::String escaped("");
    for (char16_t c : text.characters()) {
        switch (c) {
        case u'&':
            escaped += "&amp;";
            break;
        case u'<':
            escaped += "&lt;";
            break;
        case u'>':
            escaped += "&gt;";
            break;
        case u'"':
            escaped += "&quot;";
            break;
        case u'\'':
            escaped += "&#39;";
            break;
        default:
            escaped.append(c);
        }
    }
    return escaped;
}

// How many arguments the template consumes when every conversion in it is %@ (in order, or all positional as
// "%n$@"); nullopt for any other conversion, a mix of the two forms or a gap in the positions.
std::optional<size_t> objectArgumentCount(const pf::String& text)
{
    const std::u16string& chars = text.characters();
    // Plain %@ are counted here, while positional ones mark their slot in the list below. A
    // template may use one form or the other, and a positional argument used twice still counts
    // once.
    size_t sequential = 0;
    std::vector<bool> positions;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] != u'%')
            continue;
        // A lone percent sign at the end of the text is malformed, whereas a doubled one is a
        // literal percent and takes no argument.
        if (++i >= chars.size())
            return std::nullopt;
        if (chars[i] == u'%')
            continue;
        if (chars[i] == u'@') {
            ++sequential;
            continue;
        }
        size_t position = 0;
        // The bound stops the number at four digits, 9999 at most, so a long run of digits can
        // neither overflow nor ask for a huge list below. Further digits then fail the test for
        // the dollar sign.
        while (i < chars.size() && chars[i] >= u'0' && chars[i] <= u'9' && position < 1000)
            position = position * 10 + static_cast<size_t>(chars[i++] - u'0');
        // Position 0 covers both "%0$@" and conversions without a number such as "%d"; each is
        // refused.
        if (position == 0 || i + 1 >= chars.size() || chars[i] != u'$' || chars[i + 1] != u'@')
            return std::nullopt;
        // Moves on to the @, which the loop's own step then passes.
        ++i;
        if (positions.size() < position)
            positions.resize(position, false);
        positions[position - 1] = true;
    }
    if (positions.empty())
        return sequential;
    if (sequential)
        return std::nullopt;
    // Each position up to the highest must occur: "%2$@ %1$@" gives 2, but "%1$@ %3$@" leaves slot
    // 2 unused and is refused.
    for (bool used : positions) {
        if (!used)
            return std::nullopt;
    }
    return positions.size();
}

// The template's text when it exists, is UTF-8 and takes exactly `arguments` objects; else null and a log line.
pf::String loadTemplate(const char* name, size_t arguments)
{
    pf::String path = pf::Bundle::mainBundle()->pathForResource(name, "html");
    if (path.isNull()) {
        GVLogCategoryDefault.error("The HTML template %@ is missing", pf::String(name));
        return pf::String();
    }
    pf::Data data = pf::FileManager::defaultManager().contentsOfFile(path);
    pf::String text = data.isNull() ? pf::String() : pf::String::fromUTF8(data.view());
    if (text.isNull()) {
        GVLogCategoryDefault.error("The HTML template %@ cannot be read as UTF-8", pf::String(name));
        return pf::String();
    }
    auto count = objectArgumentCount(text);
    // The count must match exactly, since a template with too few placeholders would silently drop
    // a text and one with too many would ask for arguments that are not passed.
    if (!count || *count != arguments) {
        GVLogCategoryDefault.error("The HTML template %@ does not take %lu text arguments", pf::String(name),
            static_cast<unsigned long>(arguments));
        return pf::String();
    }
    return text;
}

pf::String followedBy(const pf::String& text, const char* suffix)
{
    // An empty part takes its punctuation with it: London, no publisher and 1999 give "London, ",
    // "" and "1999. ", with no stray comma between them.
    return text.isEmpty() ? pf::String("") : text + suffix;
}

} // namespace

pf::String KRAnnotationHTMLGenerator::firstSeparator() const
{
    if (m_useInlineImages)
        return pf::format("<td colspan=\"2\" height=\"15\" align=\"center\"><img src=\"%@\" width=\"508\" "
                          "height=\"15\" id=\"separator\"></td>",
            Image_Base64::base64ImageNamed("gray-line-with-diddlydo.png"));
    // Joined as plain strings and not passed through pf::format, so the percent signs in the
    // widths and gradient stops stand for themselves. The result later enters the header as an
    // argument, not as part of its format.
    return pf::String("<td colspan=\"2\" height=\"15\" align=\"center\"><hr color=\"#eeeeee\" width=\"75%\" style:\"")
        + gradientFunction + "(linear, 0 0, 100% 100%, from(white), to(black)\"  id=\"separator\"></td>";
}

pf::String KRAnnotationHTMLGenerator::secondSeparator() const
{
    if (m_useInlineImages)
        return pf::format("<td colspan=\"2\" height=\"30\" align=\"center\"><img src=\"%@\" width=\"508\" "
                          "height=\"15\" id=\"separator\" style=\"margin: 25px 0px;\"></td>",
            Image_Base64::base64ImageNamed("gray-line.png"));
    return pf::String("<td colspan=\"2\" height=\"15\" align=\"center\" style=\"padding: 15px 0px;\"><hr "
                      "color=\"#eeeeee\" width=\"75%\"  style:\"")
        + gradientFunction + "(linear, 0 0, 100% 100%, from(white), to(black);\"  id=\"separator\"></td>";
}

pf::String KRAnnotationHTMLGenerator::logoRow() const
{
    // Without inline images the row is an empty string, which still fills the ninth argument of
    // the footer.
    if (!m_useInlineImages)
        return pf::String("");
    return pf::format("<tr><td colspan=\"2\" align=\"center\"><img src=\"%@\" width=\"32\" height=\"36\" "
                      "alt=\"%@\"></td></tr>",
        Image_Base64::base64ImageNamed("HTML-VornelLogo.png"), localized("Print_Acknowledgement"));
}

pf::String KRAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(int32_t style, bool underline)
{
    // Underline wins over the style number, so an underlined annotation gets no background colour
    // at all.
    if (underline)
        return "text-decoration:underline;";
    const char* prefix = nullptr;
    const char* arguments = nullptr;
    switch (style) {
    case 1:
        // The plain colour comes first as a fallback: a reader that does not know the gradient
        // function drops the second declaration and keeps the first. The same holds for the other
        // styles.
        prefix = "background-color:#dff89b; background: ";
        arguments = "(linear, left top, left bottom, from(rgba(217,247,143,.5)), color-stop(45%, "
                    "rgba(187,242,67,.75)), to(rgba(203,243,104,.75)));";
        break;
    case 2:
        prefix = "background-color: #cae1fe; background: ";
        arguments = "(linear, left top, left bottom, from(rgba(163,200,233,.7)), color-stop(25%, "
                    "rgba(204,226,255,1)), to(rgba(179,209,253,1)));";
        break;
    case 3:
        prefix = "background-color:#fff19f; background:";
        arguments = "(linear, left top, left bottom, from(rgba(255,240,110,1)), color-stop(65%, "
                    "rgba(255,241,154,.75)), to(rgba(255,240,120,1)));";
        break;
    case 4:
        prefix = "background-color:#ffcee7; background: ";
        arguments = "(linear, left top, left bottom, from(rgba(255,163,207,.2)), color-stop(25%, "
                    "rgba(255,179,216,.75)), to(rgba(255,163,207,.2)));";
        break;
    case 5:
        prefix = "background-color:#ebcdfb; background: ";
        arguments = "(linear, left top, left bottom, from(rgba(236,206,251,1)), color-stop(85%, "
                    "rgba(227,180,250,.3)), to(rgba(224,168,248,.5)));";
        break;
    default:
        return "background-color:none;";
    }
    return pf::String(prefix) + gradientFunction + arguments;
}

pf::String KRAnnotationHTMLGenerator::replaceNewlines(const pf::String& text)
{
    if (text.isNull())
        return text;
    return text.replacing("\n", "<br>\n");
}

pf::String KRAnnotationHTMLGenerator::cleanString(const pf::String& text)
{
    if (text.isEmpty())
        return text;
    pf::String ellipsis = localized("Email_Ellipsis");
    pf::String result = text;
    // Both tests look at the original text, so the ellipsis added at the end cannot affect the
    // test at the start. A text such as "the sea" gets one on both sides, "The sea." gets none,
    // and a leading digit counts as not upper-case.
    if (!pf::CharacterSet::punctuation().contains(text.characterAt(text.length() - 1)))
        result = result + ellipsis;
    if (!pf::CharacterSet::uppercase().contains(text.characterAt(0)))
        result = ellipsis + result;
    return result;
}

pf::String KRAnnotationHTMLGenerator::documentString()
{
    // All three are loaded before the test, so that each faulty template gets its own log line in
    // a single run. The numbers must match the arguments passed to pf::format below.
    pf::String header = loadTemplate("email_header", 4);
    pf::String footer = loadTemplate("email_footer", 9);
    pf::String highlight = loadTemplate("email_highlight", 6);
    if (header.isNull() || footer.isNull() || highlight.isNull())
        return pf::String();

    std::vector<pf::String> parts;
    parts.push_back(pf::format(header, localized("Email_Highlights_And_Notes_From"), escapeHTML(orEmpty(m_title)),
        escapeHTML(orEmpty(m_author)), firstSeparator()));

    pf::DateFormatter dates;
    dates.setDateStyle(pf::DateFormatterLongStyle);
    dates.setTimeStyle(pf::DateFormatterNoStyle);
    auto source = delegate();
    // Without a delegate the document still comes out, with header and footer but no notes.
    int64_t count = source ? source->annotationHTMLGeneratorNumberOfAnnotations(*this) : 0;
    for (int64_t index = 0; index < count; ++index) {
        auto annotation = source->annotationHTMLGeneratorAnnotationAtIndex(*this, index);
        // Only a null note is skipped; an empty one still gets its block.
        if (!annotation || annotation->annotationType() != 2 || annotation->annotationNote().isNull())
            continue;
        auto created = annotation->annotationCreationDate();
        pf::String date = created ? dates.string(*created) : pf::String("");
        // On older systems the direction is worked out from the formatted date, not from the note.
        pf::String direction = isRel0500OrLater() ? pf::String("auto") : String_Typlex::CSSWritingDirection(date);
        pf::String chapter = source->annotationHTMLGeneratorChapterTitleForAnnotation(*this, *annotation);
        if (chapter.isEmpty())
            chapter = localized("Bookmark_NoTitle");
        else
            chapter = escapeHTML(chapter);
        // The note is escaped before its line feeds are replaced; the other way round, the
        // inserted <br> tags would be escaped and show up as text.
        parts.push_back(pf::format(highlight, "date",
            highlightCSSForAnnotationStyle(
                annotation->annotationStyle(), annotation->optionalAnnotationIsUnderline().value_or(false)),
            direction, date, chapter, replaceNewlines(escapeHTML(annotation->annotationNote()))));
    }

    auto bookFormat = source ? source->annotationHTMLGeneratorBookFormatString(*this) : std::nullopt;
    pf::String separator = secondSeparator();
    // The separator is used twice, as first and eighth argument. A delegate that gives no format
    // yields "ePub.", while one that answers a null string leaves the slot empty.
    parts.push_back(pf::format(footer, separator, escapeHTML(orEmpty(m_sortAuthor)), escapeHTML(orEmpty(m_title)),
        escapeHTML(followedBy(orEmpty(m_publisherLocation), ", ")),
        escapeHTML(followedBy(orEmpty(m_publisherName), ", ")), escapeHTML(followedBy(orEmpty(m_publisherYear), ". ")),
        escapeHTML(bookFormat ? orEmpty(*bookFormat) : pf::String("ePub.")), separator, logoRow()));
    return pf::String::join(parts, "\n");
}
