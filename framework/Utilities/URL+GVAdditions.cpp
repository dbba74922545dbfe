/*
 * Turns query and fragment text into dictionaries and back, and rewrites or reads parts of a URL.
 * Appending parses the existing encoded text, lays the new entries over it and escapes the whole
 * again, so parsing and writing must stay each other's counterpart. The store lookups share one
 * route: a pattern list, the first match's capture, then conversion to a number or decoded text.
 * The attribute pair agrees on a NUL-terminated UTF-8 value. Apart from the compiled patterns and
 * a date formatter kept per thread, no state outlives a call.
 */
#include "framework/Utilities/String+GVAdditions.h"
#include "framework/Utilities/URL+GVAdditions.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/ThreadDictionary.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/Value.h"
#include "platform/text/RegularExpression.h"

#include <algorithm>
#include <cstdlib>
#include <sys/xattr.h>
#include <vector>

namespace URL_GVAdditions {

using pf::String;

static String decodedOrAsWritten(const String& text)
{
    // A null result means the bytes are not UTF-8, so "%FF" is kept as "%FF" instead of losing the
    // key or value.
    String decoded = String_GVAdditions::stringByRemovingPercentEscapes(text);
    return decoded.isNull() ? text : decoded;
}

pf::Dictionary percentEncodedStringToDictionary(const String& text)
{
    pf::Dictionary result;
    if (text.isEmpty())
        return result;
    for (const auto& piece : text.components("&")) {
        auto parts = piece.components("=");
        String key = decodedOrAsWritten(parts[0]);
        // The null marker keeps "b" distinct from "b=", which maps to an empty text;
        // dictionaryToEscapedQueryString relies on this to write the bare name again.
        if (parts.size() < 2)
            result.set(key, pf::Value::null());
        else
            result.set(key, decodedOrAsWritten(parts[1]));
    }
    return result;
}

static String escapedText(const pf::Value& value)
{
    return String_GVAdditions::stringWithPercentEscape(value.isString() ? value.stringValue() : value.description());
}

String dictionaryToEscapedQueryString(const pf::Dictionary& dictionary)
{
    String query("");
    for (const auto& [key, value] : dictionary) {
        // The separator goes in only once something has been written, so a=1 and a null b, in that
        // order, give "a=1&b".
        if (!query.isEmpty())
            query.append(u'&');
        query.append(String_GVAdditions::stringWithPercentEscape(key));
        if (!value.isNull()) {
            query.append(u'=');
            query.append(escapedText(value));
        }
    }
    return query;
}

String href(const pf::URL& url)
{
    String path = url.path();
    // Both an empty path and a lone "/" answer an empty text, not null.
    if (path.length() < 2)
        return "";
    return path.substring(1);
}

static pf::Dictionary merged(const String& percentEncoded, const pf::Dictionary& additions)
{
    pf::Dictionary entries = percentEncodedStringToDictionary(percentEncoded);
    // Additions are set last and therefore win: "a=1&b=2" with b=3 keeps a=1 and ends with b=3.
    for (const auto& [key, value] : additions)
        entries.set(key, value);
    return entries;
}

pf::URL URLByAppendingQueryString(const pf::URL& url, const pf::Dictionary& dictionary)
{
    pf::URLComponents components(url);
    // The encoded form is used on both sides: the merge decodes each piece once and the writer
    // escapes it once, so a "%20" does not turn into "%2520".
    components.setPercentEncodedQuery(
        dictionaryToEscapedQueryString(merged(components.percentEncodedQuery(), dictionary)));
    return components.url();
}

pf::URL URLByAppendingHashString(const pf::URL& url, const pf::Dictionary& dictionary)
{
    pf::URLComponents components(url);
    // The fragment gets the same treatment as a query, so it is expected to hold "k=v" pieces; a
    // plain "top" survives as a bare key.
    components.setPercentEncodedFragment(
        dictionaryToEscapedQueryString(merged(components.percentEncodedFragment(), dictionary)));
    return components.url();
}

pf::URL URLByReplacingWithScheme(const pf::URL& url, const String& scheme)
{
    const String& current = url.scheme();
    // Without a scheme there is nothing to replace, so the URL comes back unchanged.
    if (current.trimming(pf::CharacterSet::whitespaceAndNewlines()).isEmpty())
        return url;
    const String& text = url.absoluteString();
    // An absolute URL begins with its scheme, so the first occurrence is the scheme itself; later
    // repeats in the host or path stay untouched.
    auto range = text.find(current, pf::Literal);
    if (!range.found())
        return url;
    String replaced = text.substringTo(range.location) + scheme + text.substring(range.end());
    return pf::URL::fromString(replaced);
}

std::shared_ptr<pf::DateFormatter> _lastModDateFormatter()
{
    // The formatter is configured once per thread and then shared by every caller there, so a
    // changed setting would carry over to later calls. The fixed English locale and GMT keep the
    // HTTP date form independent of the user's settings.
    auto& dictionary = pf::threadDictionary();
    auto formatter = dictionary.object<pf::DateFormatter>("_lastModDateFormatter");
    if (!formatter) {
        formatter = std::make_shared<pf::DateFormatter>();
        formatter->setDateFormat("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'");
        formatter->setLocale(pf::Locale("en_US"));
        formatter->setTimeZone(pf::TimeZone::gmt());
        dictionary.setObject("_lastModDateFormatter", formatter);
    }
    return formatter;
}

String unescapedPath(const pf::URL& url)
{
    // Decoding comes first, then a single leading slash is dropped: "/a%20b" becomes "a b".
    String path = String_GVAdditions::stringByRemovingPercentEscapes(url.percentEncodedPath());
    if (path.hasPrefix("/"))
        path = path.substring(1);
    return path;
}

String xattrNamed(const pf::URL& url, const String& name)
{
    std::string path = url.path().utf8();
    std::string attribute = name.utf8();
    // A call without a buffer only asks for the size; a negative answer covers a missing attribute
    // as well as an unreadable file.
    ssize_t size = getxattr(path.c_str(), attribute.c_str(), nullptr, 0);
    if (size < 0)
        return {};
    // The minimum of 256 bytes leaves room for a short value that grows between the two calls; one
    // that outgrows the buffer makes the second call fail and answers null.
    std::vector<char> buffer(std::max<size_t>(static_cast<size_t>(size), 256), 0);
    ssize_t read = getxattr(path.c_str(), attribute.c_str(), buffer.data(), buffer.size());
    if (read < 0)
        return {};
    // The value ends at its first NUL, or at the bytes read if there is none: "abc" stored with
    // its terminator reads 4 bytes and gives length 3.
    size_t length = std::find(buffer.begin(), buffer.begin() + read, '\0') - buffer.begin();
    if (length == 0)
        return {};
    return String::fromUTF8(std::string_view(buffer.data(), length));
}

// Flags of 0 create the attribute or replace an existing one. An empty value stores a lone NUL,
// which xattrNamed reports as null.
int setXattr(const pf::URL& url, const String& value, const String& name)
{
    std::string path = url.path().utf8();
    std::string bytes = value.utf8();
    // The terminating NUL is stored too, as readers of these attributes expect.
    return setxattr(path.c_str(), name.utf8().c_str(), bytes.c_str(), bytes.size() + 1, 0) == 0 ? 0 : -1;
}

using Patterns = std::vector<std::shared_ptr<const pf::RegularExpression>>;

// The first pattern that matches answers with its first group.
static String firstCapture(const pf::URL& url, const Patterns& patterns)
{
    const String& text = url.absoluteString();
    for (const auto& expression : patterns) {
        if (!expression)
            continue;
        if (auto match = expression->firstMatch(text)) {
            // A match ends the search even when its group captured nothing; null is left to mean
            // that no pattern matched.
            pf::Range group = match->rangeAt(1);
            return group.found() ? text.substring(group) : String("");
        }
    }
    return {};
}

static const Patterns& storeIdPatterns()
{
    // Order matters: the path form "/id42" is tried before the query form "id=42". The list is
    // built on first use and shared afterwards.
    static const Patterns patterns { pf::RegularExpression::create("/id+(\\d*)"),
        pf::RegularExpression::create("id=+(\\d*)") };
    return patterns;
}

static const Patterns& storeTrackIdPatterns()
{
    static const Patterns patterns { pf::RegularExpression::create("i=+(\\d*)") };
    return patterns;
}

static const Patterns& episodeGuidPatterns()
{
    static const Patterns patterns { pf::RegularExpression::create("episodeGuid=+([^&]+)") };
    return patterns;
}

static int64_t storeNumber(const String& digits)
{
    // No match and a match without digits both become 0, so callers can't tell them apart.
    if (digits.isEmpty())
        return 0;
    // Digits only, so this reads the whole capture; values past the type saturate.
    return std::strtoll(digits.utf8().c_str(), nullptr, 10);
}

int64_t cleanUrlToStoreId(const pf::URL& url)
{
    return storeNumber(firstCapture(url, storeIdPatterns()));
}

int64_t cleanUrlToStoreTrackId(const pf::URL& url)
{
    return storeNumber(firstCapture(url, storeTrackIdPatterns()));
}

String cleanUrlToEpisodeGuid(const pf::URL& url)
{
    String guid = firstCapture(url, episodeGuidPatterns());
    if (guid.isNull())
        return {};
    // Decoding waits until after the capture, which stops at "&": "episodeGuid=a%26b&x=1" captures
    // "a%26b" and yields "a&b".
    return String_GVAdditions::stringByRemovingPercentEscapes(guid);
}

} // namespace URL_GVAdditions
