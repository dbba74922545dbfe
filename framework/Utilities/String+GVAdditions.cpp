/*
 * Free functions on strings for durations, byte sizes, URL parts, HTML, sort prefixes, truncation,
 * quotation marks and writing modes. They take the text by const reference and build new strings.
 * What they keep between calls is small: a number formatter for each thread, two compiled patterns
 * and a one-time XML parser setup. Lengths and positions count UTF-16 units, so code that needs
 * whole code points joins surrogate pairs itself. Display formats and quotation marks are looked
 * up in the main bundle.
 */
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HexDigit.h"
#include "platform/foundation/ThreadDictionary.h"
#include "platform/foundation/UUID.h"
#include "platform/fs/Bundle.h"
#include "platform/text/ByteCountFormatter.h"
#include "platform/text/RegularExpression.h"
#include "platform/text/TextFolding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <mutex>
#include <string_view>
#include <vector>

namespace String_GVAdditions {

using pf::String;

// Durations arrive as doubles from feeds and players: NaN reads as 0 and huge values saturate.
static int32_t clampedSeconds32(double seconds)
{
    // These tests come first because converting NaN or an out-of-range double to int32_t is
    // undefined in C++. Inside the range the fraction is dropped toward zero, so 59.9 gives 59.
    if (std::isnan(seconds))
        return 0;
    if (seconds >= 2147483647.0)
        return INT32_MAX;
    if (seconds <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

// The named character references of HTML 4.01 and "&apos;".
static const char* const namedEntities[] = {
    "&nbsp;",
    "&iexcl;",
    "&cent;",
    "&pound;",
    "&curren;",
    "&yen;",
    "&brvbar;",
    "&sect;",
    "&uml;",
    "&copy;",
    "&ordf;",
    "&laquo;",
    "&not;",
    "&shy;",
    "&reg;",
    "&macr;",
    "&deg;",
    "&plusmn;",
    "&sup2;",
    "&sup3;",
    "&acute;",
    "&micro;",
    "&para;",
    "&middot;",
    "&cedil;",
    "&sup1;",
    "&ordm;",
    "&raquo;",
    "&frac14;",
    "&frac12;",
    "&frac34;",
    "&iquest;",
    "&Agrave;",
    "&Aacute;",
    "&Acirc;",
    "&Atilde;",
    "&Auml;",
    "&Aring;",
    "&AElig;",
    "&Ccedil;",
    "&Egrave;",
    "&Eacute;",
    "&Ecirc;",
    "&Euml;",
    "&Igrave;",
    "&Iacute;",
    "&Icirc;",
    "&Iuml;",
    "&ETH;",
    "&Ntilde;",
    "&Ograve;",
    "&Oacute;",
    "&Ocirc;",
    "&Otilde;",
    "&Ouml;",
    "&times;",
    "&Oslash;",
    "&Ugrave;",
    "&Uacute;",
    "&Ucirc;",
    "&Uuml;",
    "&Yacute;",
    "&THORN;",
    "&szlig;",
    "&agrave;",
    "&aacute;",
    "&acirc;",
    "&atilde;",
    "&auml;",
    "&aring;",
    "&aelig;",
    "&ccedil;",
    "&egrave;",
    "&eacute;",
    "&ecirc;",
    "&euml;",
    "&igrave;",
    "&iacute;",
    "&icirc;",
    "&iuml;",
    "&eth;",
    "&ntilde;",
    "&ograve;",
    "&oacute;",
    "&ocirc;",
    "&otilde;",
    "&ouml;",
    "&divide;",
    "&oslash;",
    "&ugrave;",
    "&uacute;",
    "&ucirc;",
    "&uuml;",
    "&yacute;",
    "&thorn;",
    "&yuml;",
    "&fnof;",
    "&Alpha;",
    "&Beta;",
    "&Gamma;",
    "&Delta;",
    "&Epsilon;",
    "&Zeta;",
    "&Eta;",
    "&Theta;",
    "&Iota;",
    "&Kappa;",
    "&Lambda;",
    "&Mu;",
    "&Nu;",
    "&Xi;",
    "&Omicron;",
    "&Pi;",
    "&Rho;",
    "&Sigma;",
    "&Tau;",
    "&Upsilon;",
    "&Phi;",
    "&Chi;",
    "&Psi;",
    "&Omega;",
    "&alpha;",
    "&beta;",
    "&gamma;",
    "&delta;",
    "&epsilon;",
    "&zeta;",
    "&eta;",
    "&theta;",
    "&iota;",
    "&kappa;",
    "&lambda;",
    "&mu;",
    "&nu;",
    "&xi;",
    "&omicron;",
    "&pi;",
    "&rho;",
    "&sigmaf;",
    "&sigma;",
    "&tau;",
    "&upsilon;",
    "&phi;",
    "&chi;",
    "&psi;",
    "&omega;",
    "&thetasym;",
    "&upsih;",
    "&piv;",
    "&bull;",
    "&hellip;",
    "&prime;",
    "&Prime;",
    "&oline;",
    "&frasl;",
    "&weierp;",
    "&image;",
    "&real;",
    "&trade;",
    "&alefsym;",
    "&larr;",
    "&uarr;",
    "&rarr;",
    "&darr;",
    "&harr;",
    "&crarr;",
    "&lArr;",
    "&uArr;",
    "&rArr;",
    "&dArr;",
    "&hArr;",
    "&forall;",
    "&part;",
    "&exist;",
    "&empty;",
    "&nabla;",
    "&isin;",
    "&notin;",
    "&ni;",
    "&prod;",
    "&sum;",
    "&minus;",
    "&lowast;",
    "&radic;",
    "&prop;",
    "&infin;",
    "&ang;",
    "&and;",
    "&or;",
    "&cap;",
    "&cup;",
    "&int;",
    "&there4;",
    "&sim;",
    "&cong;",
    "&asymp;",
    "&ne;",
    "&equiv;",
    "&le;",
    "&ge;",
    "&sub;",
    "&sup;",
    "&nsub;",
    "&sube;",
    "&supe;",
    "&oplus;",
    "&otimes;",
    "&perp;",
    "&sdot;",
    "&lceil;",
    "&rceil;",
    "&lfloor;",
    "&rfloor;",
    "&lang;",
    "&rang;",
    "&loz;",
    "&spades;",
    "&clubs;",
    "&hearts;",
    "&diams;",
    "&quot;",
    "&amp;",
    "&lt;",
    "&gt;",
    "&OElig;",
    "&oelig;",
    "&Scaron;",
    "&scaron;",
    "&Yuml;",
    "&circ;",
    "&tilde;",
    "&ensp;",
    "&emsp;",
    "&thinsp;",
    "&zwnj;",
    "&zwj;",
    "&lrm;",
    "&rlm;",
    "&ndash;",
    "&mdash;",
    "&lsquo;",
    "&rsquo;",
    "&sbquo;",
    "&ldquo;",
    "&rdquo;",
    "&bdquo;",
    "&dagger;",
    "&Dagger;",
    "&permil;",
    "&lsaquo;",
    "&rsaquo;",
    "&euro;",
    "&apos;",
};
// Stops the build when an entry is lost or added without adjusting the count.
static_assert(std::size(namedEntities) == 253);

static const char* const durationFormatterKey = "kGVDurationNumberFormatterKey";

// Each thread gets its own formatter on first use, because callers change its digit limits and a
// shared one would race. Those limits stay as the last caller left them, so a user must set both
// before formatting. The locale is set at creation only.
std::shared_ptr<pf::NumberFormatter> durationFormatter()
{
    auto& dictionary = pf::threadDictionary();
    auto formatter = dictionary.object<pf::NumberFormatter>(durationFormatterKey);
    if (!formatter) {
        formatter = std::make_shared<pf::NumberFormatter>();
        formatter->setLocale(pf::Locale::current());
        dictionary.setObject(durationFormatterKey, formatter);
    }
    return formatter;
}

String UUID()
{
    return pf::UUID::create().string();
}

static String localized(const char* key, const char* fallback = "")
{
    return pf::Bundle::mainBundle()->localizedString(key, fallback, String());
}

// The whole seconds are split into hours, minutes and seconds, and the format depends on whether a
// full hour is reached. For 3725 the parts are 1, 2 and 5 and the hours format gets "1", "02" and
// "05"; for 125 the minutes format gets "2" and "05" (shown here with Western digits).
String stringWithDuration(double seconds)
{
    int32_t d = clampedSeconds32(seconds);
    int32_t h = d / 3600;
    int32_t m = (d / 60) % 60;
    int32_t s = d % 60;
    auto formatter = durationFormatter();
    // A previous call may have left a two-digit maximum, which would cut hours above 99.
    formatter->setMaximumIntegerDigits(42);
    // The hours are formatted while the limits are still wide; narrowing them to two digits first
    // would cut 100 hours.
    formatter->setMinimumIntegerDigits(1);
    String hours = formatter->string(static_cast<int64_t>(h));
    if (d < 3600) {
        // Below one hour the minutes lead, so they too are formatted with the wide limits and get
        // no leading zero.
        String minutes = formatter->string(static_cast<int64_t>(m));
        formatter->setMaximumIntegerDigits(2);
        formatter->setMinimumIntegerDigits(2);
        String secondsText = formatter->string(static_cast<int64_t>(s));
        return pf::format(localized("DURATION_FORMAT_MINUTES"), minutes, secondsText);
    }
    formatter->setMaximumIntegerDigits(2);
    formatter->setMinimumIntegerDigits(2);
    String minutes = formatter->string(static_cast<int64_t>(m));
    String secondsText = formatter->string(static_cast<int64_t>(s));
    return pf::format(localized("DURATION_FORMAT_HOURS"), hours, minutes, secondsText);
}

// Each piece is worth 60 times the one to its right: "1:02:03" gives 3 + 2 * 60 + 1 * 3600 = 3723.
// Null text gives 0.
double durationWithHMSString(const String& text)
{
    if (text.isNull())
        return 0;
    // The pieces between colons, read from the end in place: seconds, then minutes, then hours.
    std::u16string_view chars = text.characters();
    size_t count = 1 + static_cast<size_t>(std::count(chars.begin(), chars.end(), u':'));
    // Extra pieces are logged but do not stop the reading: the last three count, so "9:1:02:03"
    // gives 3723 as well.
    if (count > 3)
        GVLogger::sharedLogger()->logFile("String+GVAdditions.cpp", __LINE__,
            "Invalid duration string %@ with %lu subcomponents", text, static_cast<unsigned long>(count));
    double value = 0;
    double unit = 1;
    size_t end = chars.size();
    for (size_t taken = 0; taken < 3 && taken < count; ++taken) {
        // The search starts just before the colon used last. An end of 0 is caught first, since
        // subtracting 1 would wrap around; it occurs for ":30", where an empty minutes piece is
        // read after the 30.
        size_t colon = end == 0 ? std::u16string_view::npos : chars.rfind(u':', end - 1);
        size_t start = colon == std::u16string_view::npos ? 0 : colon + 1;
        value += unit * String(chars.substr(start, end - start)).intValue();
        unit *= 60;
        if (colon == std::u16string_view::npos)
            break;
        end = colon;
    }
    return value;
}

String stringWithBytesize(uint64_t byteCount)
{
    return stringWithBytesize(byteCount, pf::ByteCountFormatterCountStyleBinary);
}

String stringWithBytesize(uint64_t byteCount, int64_t countStyle)
{
    // The formatter takes a signed count, so larger values are capped at INT64_MAX instead of
    // turning negative.
    int64_t count = byteCount > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(byteCount);
    return pf::ByteCountFormatter::stringFromByteCount(count, countStyle);
}

String stringValue(const String& receiver)
{
    return receiver;
}

// The text after the "#" is the answer: "page#top" gives "top". Text without one gives a null
// string, whereas stringByRemovingURLFragment() hands such text back unchanged.
String URLFragmentString(const String& receiver)
{
    auto hash = receiver.find("#", pf::Literal);
    if (!hash.found())
        return {};
    return receiver.substring(hash.location + 1);
}

String stringByRemovingURLFragment(const String& receiver)
{
    auto hash = receiver.find("#", pf::Literal);
    if (!hash.found())
        return receiver;
    return receiver.substringTo(hash.location);
}

// Replaces each code point of the set by one space; the receiver itself when nothing changes.
static String replacingCharacters(const String& receiver, const pf::CharacterSet& set)
{
    const auto& chars = receiver.characters();
    std::u16string result;
    result.reserve(chars.size());
    bool changed = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        size_t width = 1;
        // A high surrogate followed by a low one is joined into one code point before the lookup:
        // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate is looked
        // up as it stands.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            width = 2;
        }
        if (set.contains(c)) {
            // A pair in the set becomes a single space, so the result can be shorter than the
            // text; a carriage return followed by a line feed becomes two.
            result.push_back(u' ');
            changed = true;
        } else
            result.append(chars, i, width);
        // The loop itself adds 1, so this skips just the second half of a pair.
        i += width - 1;
    }
    return changed ? String(std::move(result)) : receiver;
}

String stringByConvertingControlCharactersToSpace(const String& receiver)
{
    return replacingCharacters(receiver, pf::CharacterSet::controls());
}

String stringByConvertingNewlineCharacterSetToSpace(const String& receiver)
{
    return replacingCharacters(receiver, pf::CharacterSet::newlines());
}

// Works on UTF-8 bytes, keeping ASCII letters, digits and "-_.~*" and escaping the rest: a space
// becomes "%20", and "é", which is two bytes, becomes "%C3%A9".
String stringWithPercentEscape(const String& receiver)
{
    if (receiver.isNull())
        return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string utf8 = receiver.utf8();
    std::string escaped;
    // Three characters for each byte is the worst case, so the buffer does not have to grow.
    escaped.reserve(utf8.size() * 3);
    // The byte is unsigned because a signed one above 0x7F would be negative and index outside the
    // digits.
    for (unsigned char byte : utf8) {
        bool literal = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '*';
        if (literal)
            escaped.push_back(static_cast<char>(byte));
        else {
            escaped.push_back('%');
            escaped.push_back(hex[byte >> 4]);
            escaped.push_back(hex[byte & 0xF]);
        }
    }
    return String(escaped);
}

// Escapes are gathered as bytes and decoded together at the end, because one character can span
// several: "%C3%A9" makes sense only as a pair. The ordinary text between them is appended as
// UTF-8 to the same buffer.
String stringByRemovingPercentEscapes(const String& receiver)
{
    if (receiver.isNull())
        return {};
    const auto& chars = receiver.characters();
    std::string bytes;
    bytes.reserve(chars.size());
    size_t literalStart = 0;
    auto flushLiteral = [&](size_t end) {
        if (end > literalStart)
            bytes += String(std::u16string_view(chars).substr(literalStart, end - literalStart)).utf8();
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        // A "%" without two characters after it stays as written, so "50%" is unchanged; the same
        // holds when the two are not hexadecimal digits.
        if (chars[i] != u'%' || i + 2 >= chars.size())
            continue;
        int high = pf::hexDigitValue(chars[i + 1]);
        int low = pf::hexDigitValue(chars[i + 2]);
        if (high < 0 || low < 0)
            continue;
        // Ordinary text waiting before the escape goes out first to keep the order. In "a%20b"
        // this appends "a", then the byte 0x20; the next run starts at index 4, and the call after
        // the loop appends "b".
        flushLiteral(i);
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        literalStart = i + 1;
    }
    flushLiteral(chars.size());
    return String::fromUTF8(bytes);
}

// The parser's global setup has to be finished before threads use it; call_once runs it a single
// time and makes concurrent callers wait for it.
static void ensureXMLParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Parses the text as HTML and joins the content of its text nodes, so tags, attributes and
// comments leave nothing behind. The pieces are joined without a separator and the ends are
// trimmed. Text that gives no document answers an empty string.
String stringByStrippingHTML(const String& receiver)
{
    if (receiver.isEmpty())
        return receiver;
    ensureXMLParser();
    std::string utf8 = receiver.utf8();
    // The options accept bad markup, silence errors and warnings, drop blank nodes and forbid
    // network access. The assertion pins their sum: 1 + 32 + 64 + 256 + 2048 = 0x961.
    constexpr int options
        = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOBLANKS | HTML_PARSE_NONET;
    static_assert(options == 0x961);
    // The parser takes its length as an int, so a larger text is refused before the cast could
    // change its size.
    if (utf8.size() > static_cast<size_t>(INT32_MAX))
        return "";
    htmlDocPtr document = htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "utf8", options);
    if (!document)
        return "";
    std::string text;
    // Depth first in document order, without recursion, so deep nesting cannot exhaust the stack.
    std::vector<xmlNodePtr> stack { reinterpret_cast<xmlNodePtr>(document) };
    while (!stack.empty()) {
        xmlNodePtr node = stack.back();
        stack.pop_back();
        if (node->type == XML_TEXT_NODE && node->content)
            text += reinterpret_cast<const char*>(node->content);
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr child = node->children; child; child = child->next)
            children.push_back(child);
        // The children go on in reverse, so the first child is popped first and the text comes out
        // in reading order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    xmlFreeDoc(document);
    return String::fromUTF8Lossy(text).trimming(pf::CharacterSet::whitespaceAndNewlines());
}

// The match ignores case. An empty or null substring counts as not contained, whatever the
// receiver holds.
bool containsSubstring(const String& receiver, const String& substring)
{
    if (substring.isEmpty())
        return false;
    return receiver.contains(substring, pf::CaseInsensitive);
}

// An empty string counts as whitespace, as the loop finds nothing against it; isNotWhitespace() is
// therefore false for it.
bool isWhitespace(const String& receiver)
{
    // ASCII text is read in place; the trimmed copy is made only for text that holds more.
    const pf::CharacterSet& whitespace = pf::CharacterSet::whitespace();
    for (char16_t c : receiver.characters()) {
        if (c >= 0x80)
            return receiver.trimming(whitespace).isEmpty();
        if (!whitespace.contains(c))
            return false;
    }
    return true;
}

bool isNotWhitespace(const String& receiver)
{
    return !isWhitespace(receiver);
}

String MelvikSortString(const String& receiver)
{
    return pf::copyWithoutInsignificantPrefixAndCharacters(receiver);
}

pf::Dictionary dictionaryByDecomposingQueryStringWithURLDecode(const String& receiver, bool decode)
{
    pf::Dictionary result;
    if (receiver.isNull())
        return result;
    for (const auto& piece : receiver.components("&")) {
        auto parts = piece.components("=");
        // A piece must hold exactly one "=": in "a=1&flag&b=2=3" just the first is kept, as the
        // others split into one and three parts.
        if (parts.size() != 2)
            continue;
        String key = parts[0];
        if (decode) {
            // An escape that does not decode keeps the key as written rather than losing the entry.
            String decoded = stringByRemovingPercentEscapes(key);
            if (!decoded.isNull())
                key = decoded;
        }
        result.set(key, parts[1]);
    }
    return result;
}

static bool isArticle(const String& word)
{
    String lower = word.lowercase();
    return lower == String("a") || lower == String("an") || lower == String("the");
}

// Finds where the text starts for sorting, skipping one leading article. For "The Hobbit" the
// first word is an article, so the walk goes on; the second sets the location to 4 and ends it,
// giving location 4 and length 6. "The" alone stays at 0, so a title made of one article is not
// emptied. Punctuation before the first word is left out too, and text without words is kept
// whole.
pf::Range rangeOfSignificantSubstring(const String& receiver)
{
    uint64_t location = 0;
    int words = 0;
    pf::enumerateSubstrings(receiver, { 0, receiver.length() }, pf::StringEnumerationByWords,
        [&](const String& word, pf::Range range, pf::Range, bool& stop) {
            location = range.location;
            // The walk ends at the second word even if that is an article again: "The A Team"
            // starts at "A".
            if (++words >= 2 || !isArticle(word))
                stop = true;
        });
    return { location, receiver.length() - location };
}

String stringByRemovingInsignificantPrefix(const String& receiver)
{
    return receiver.substring(rangeOfSignificantSubstring(receiver));
}

// Counts tokens of the kind chosen by the options and stops at the maximum. The limit length is
// then the end of the last counted token with its surrounding separators; if the text runs out
// first, it is the whole length. The count is tested after it is raised, so a maximum of 0 still
// counts the first token.
uint64_t tokenCountWithEnumerationOptions(
    const String& receiver, uint64_t options, uint64_t maxTokenCount, uint64_t* outLimitLength)
{
    if (outLimitLength)
        *outLimitLength = receiver.length();
    uint64_t count = 0;
    // The callback uses ranges alone, so the enumeration is told not to build the substrings.
    pf::enumerateSubstrings(receiver, { 0, receiver.length() }, options | pf::StringEnumerationSubstringNotRequired,
        [&](const String&, pf::Range, pf::Range enclosing, bool& stop) {
            ++count;
            if (count >= maxTokenCount) {
                stop = true;
                if (outLimitLength)
                    *outLimitLength = enclosing.end();
            }
        });
    return count;
}

// Shortens at the end of a token where possible. With "one two three", a length of 10, word tokens
// and a one-character truncation text, the room is 9; the words end at 3, 7 and 13, so the cut is
// at 7 and the result has 8 characters. Text that already fits is returned without the truncation
// text.
String stringByTruncatingToLength(const String& receiver, uint64_t length, uint64_t options, const String& truncation)
{
    if (length >= receiver.length())
        return receiver;
    uint64_t truncationLength = truncation.length();
    // A truncation text longer than the limit leaves no room rather than a wrapped one.
    uint64_t room = length > truncationLength ? length - truncationLength : 0;
    uint64_t cut = 0;
    bool fitted = false;
    pf::enumerateSubstrings(receiver, { 0, receiver.length() }, options | pf::StringEnumerationSubstringNotRequired,
        [&](const String&, pf::Range range, pf::Range, bool& stop) {
            // The first token past the room ends the walk, leaving the cut at the end of the one
            // before it.
            if (range.end() > room) {
                stop = true;
                return;
            }
            cut = range.end();
            fitted = true;
        });
    // When not even the first token fits, or there are no tokens, the cut falls at the length
    // itself.
    if (!fitted)
        cut = length;
    String result = receiver.substringTo(cut);
    if (!truncation.isNull())
        result.append(truncation);
    return result;
}

static String quotationCharacters()
{
    return localized("Quotes_Character_Set", "\"\u201C'\u2018\u2019\u201D");
}

// Quotation marks already at the ends are taken off first, so text that comes in quoted does not
// get a second pair around the first.
String stringByEnclosingInQuotes(const String& receiver)
{
    return pf::format(localized("Quoted_Text_Format", "\u201C%@\u201D"), stringByRemovingEnclosingQuotations(receiver));
}

String gv_uppercaseStringWithLocale(const String& receiver, const pf::Locale& locale)
{
    return receiver.uppercase(locale.identifier().utf8().c_str());
}

// Takes at most one mark from each end and does not require the two to match, so text with an
// opening mark alone loses just that. Which characters count as marks is looked up in the bundle.
String stringByRemovingEnclosingQuotations(const String& receiver)
{
    if (receiver.isEmpty())
        return receiver;
    pf::CharacterSet quotes = pf::CharacterSet::fromString(quotationCharacters());
    String result = receiver;
    if (quotes.contains(result.characterAt(0)))
        result = result.substring(1);
    if (result.length() > 1 && quotes.contains(result.characterAt(result.length() - 1)))
        result = result.substringTo(result.length() - 1);
    return result;
}

// Base 0 lets the prefix choose: "0x1F" gives 31, "017" gives 15 and "31" gives 31. Reading stops
// at the first character that does not fit, text without digits gives 0, and a value too large
// gives the maximum.
uint64_t unsignedLongLongValue(const String& receiver)
{
    std::string utf8 = receiver.utf8();
    return std::strtoull(utf8.c_str(), nullptr, 0);
}

bool gvIsHorizontalWritingMode(const String& receiver)
{
    return receiver == String("horizontal");
}

bool gvIsVerticalWritingMode(const String& receiver)
{
    return receiver == String("vertical");
}

// The default mode is whatever is neither of the two known words, so empty or unknown text falls
// here.
bool gvIsDefaultWritingMode(const String& receiver)
{
    return !gvIsHorizontalWritingMode(receiver) && !gvIsVerticalWritingMode(receiver);
}

// The patterns are compiled on first use, and C++ makes that initialization safe between threads.
// One finds an opening and a closing angle bracket with at least one character and no line feed or
// further closing bracket between them; the other finds decimal references such as "&#39;".
static const std::array<std::shared_ptr<const pf::RegularExpression>, 2>& htmlPatterns()
{
    static const std::array<std::shared_ptr<const pf::RegularExpression>, 2> patterns {
        pf::RegularExpression::create("(<[^>\\n]+>)"),
        pf::RegularExpression::create("(&#\\d+;)"),
    };
    return patterns;
}

// Tells whether the text looks like HTML, trying the two patterns first and the long entity table
// last. One match is enough; the markup is not checked for being well formed.
bool hasHTML(const String& receiver)
{
    if (receiver.isEmpty())
        return false;
    for (const auto& pattern : htmlPatterns()) {
        if (pattern && pattern->firstMatch(receiver))
            return true;
    }
    // Every name in the table starts with "&", so text without one is spared up to 253 searches.
    if (!receiver.contains("&", pf::Literal))
        return false;
    for (const char* entity : namedEntities) {
        // This search ignores case, so "&NBSP;" counts as well. The closing semicolon is part of
        // each name, so a bare "&nbsp" does not match.
        if (containsSubstring(receiver, entity))
            return true;
    }
    return false;
}

} // namespace String_GVAdditions
