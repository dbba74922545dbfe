/*
 * Holds the parts of a URL in percent-encoded form and puts them together again. Plain getters
 * decode and plain setters encode, while the percent-encoded setters check the text and store it
 * untouched. Setters look at one part only; whether the parts fit together is decided in string(),
 * and url() parses its result. A null part is absent and an empty one is written with its
 * delimiter, so the two must not be mixed up.
 */
#include "platform/foundation/URLComponents.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/URLEncoding.h"

namespace pf {

namespace {

    // Names and values of query items must not hold the characters that separate or mark items.
    const CharacterSet& queryItemAllowed()
    {
        // Built once, on the first call. With the separators removed, a name such as "a&b" is
        // written "a%26b" and cannot split into two items.
        static const CharacterSet set = CharacterSet::urlQueryAllowed().removing(String("&=+#"));
        return set;
    }

    // Null passes through, so that setting a null value removes the component instead of leaving
    // it empty.
    String encode(const String& text, const CharacterSet& allowed)
    {
        return text.isNull() ? String() : text.addingPercentEncoding(allowed);
    }

    // Setters call this before they assign, so a refused value leaves the component as it was.
    // Null is accepted and means absent.
    void requireValid(const String& text, const CharacterSet& allowed, const char* component)
    {
        if (!text.isNull() && !url_encoding::isValidlyEncoded(text, allowed))
            throw Exception(InvalidArgumentException, String("Invalid characters in percent-encoded ") + component);
    }

    // A letter first, then letters, digits, "+", "-" or ".": "svn+ssh" passes, "1a" and "" do not.
    // setScheme does not check; string() does, through this function.
    bool isValidScheme(const String& scheme)
    {
        const auto& units = scheme.characters();
        if (units.empty())
            return false;
        auto isAlpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
        if (!isAlpha(units[0]))
            return false;
        for (char16_t c : units) {
            if (!isAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
                return false;
        }
        return true;
    }

} // namespace

// Copies the user, password and host as written, not decoded, so an escaped delimiter such as
// "%40" in a user name survives the round trip. URL stores "::1" for "[::1]"; without the brackets
// a port written after it could not be told from the address.
URLComponents::URLComponents(const URL& url)
    : m_scheme(url.m_scheme)
    , m_user(url.m_rawUser)
    , m_password(url.m_rawPassword)
    , m_host(url.m_rawHost)
    , m_port(url.m_port)
    , m_portText(url.m_portText)
    , m_path(url.m_path.isNull() ? String("") : url.m_path)
    , m_query(url.m_query)
    , m_fragment(url.m_fragment)
{
    // An IP literal keeps its brackets here so that the host can be written back.
    if (!m_host.isNull() && url.m_authority.contains("[", Literal) && !m_host.hasPrefix("["))
        m_host = String("[") + m_host + "]";
}

std::optional<URLComponents> URLComponents::fromString(const String& text)
{
    URL url = URL::fromString(text);
    if (url.isNull())
        return std::nullopt;
    return URLComponents(url);
}

String URLComponents::user() const
{
    return url_encoding::decodeLossy(m_user);
}

void URLComponents::setUser(const String& user)
{
    m_user = encode(user, CharacterSet::urlUserAllowed());
}

String URLComponents::password() const
{
    return url_encoding::decodeLossy(m_password);
}

void URLComponents::setPassword(const String& password)
{
    m_password = encode(password, CharacterSet::urlPasswordAllowed());
}

// An IP literal taken from a URL keeps its brackets here, unlike in URL::host().
String URLComponents::host() const
{
    return url_encoding::decodeLossy(m_host);
}

void URLComponents::setHost(const String& host)
{
    m_host = encode(host, CharacterSet::urlHostAllowed());
}

void URLComponents::setPercentEncodedHost(const String& host)
{
    requireValid(host, CharacterSet::urlHostAllowed(), "host");
    m_host = host;
}

// The check comes first, so a refused port changes nothing. No value removes the port.
void URLComponents::setPort(std::optional<int64_t> port)
{
    if (port && *port < 0)
        throw Exception(InvalidArgumentException, "Invalid port: a port may not be negative");
    m_port = port;
    // string() prefers these digits to the number, so without the reset the old port would still
    // be written.
    m_portText = String();
}

String URLComponents::path() const
{
    return url_encoding::decodeLossy(m_path);
}

// A null argument is stored as "", because an absent path and an empty one are the same.
void URLComponents::setPath(const String& path)
{
    m_path = path.isNull() ? String("") : encode(path, CharacterSet::urlPathAllowed());
}

void URLComponents::setPercentEncodedPath(const String& path)
{
    requireValid(path, CharacterSet::urlPathAllowed(), "path");
    m_path = path.isNull() ? String("") : path;
}

String URLComponents::query() const
{
    return url_encoding::decodeLossy(m_query);
}

void URLComponents::setQuery(const String& query)
{
    m_query = encode(query, CharacterSet::urlQueryAllowed());
}

void URLComponents::setPercentEncodedQuery(const String& query)
{
    requireValid(query, CharacterSet::urlQueryAllowed(), "query");
    m_query = query;
}

// "a=1&b&c=" gives "a" with "1", "b" with null and "c" with "". Splitting comes before decoding,
// so "%26" or "%3D" inside a name or value does not split it.
std::vector<URLQueryItem> URLComponents::queryItems() const
{
    std::vector<URLQueryItem> items;
    if (m_query.isEmpty())
        return items;
    for (const String& piece : m_query.components("&")) {
        // Only the first "=" separates: "a=b=c" is "a" with "b=c".
        Range equals = piece.find("=", Literal);
        if (!equals.found()) {
            items.push_back({ url_encoding::decodeLossy(piece), String() });
            continue;
        }
        items.push_back({ url_encoding::decodeLossy(piece.substringTo(equals.location)),
            url_encoding::decodeLossy(piece.substring(equals.location + 1)) });
    }
    return items;
}

void URLComponents::setQueryItems(const std::vector<URLQueryItem>& items)
{
    if (items.empty()) {
        // Null, not "", since an empty query would still be written as a bare "?".
        m_query = String();
        return;
    }
    std::vector<String> pieces;
    pieces.reserve(items.size());
    for (const auto& item : items) {
        String piece = encode(item.name.isNull() ? String("") : item.name, queryItemAllowed());
        // A null value writes the bare name and an empty one writes "name=", which queryItems()
        // reads back as the same difference.
        if (!item.value.isNull())
            piece += String("=") + encode(item.value, queryItemAllowed());
        pieces.push_back(piece);
    }
    m_query = String::join(pieces, "&");
}

String URLComponents::fragment() const
{
    return url_encoding::decodeLossy(m_fragment);
}

void URLComponents::setFragment(const String& fragment)
{
    m_fragment = encode(fragment, CharacterSet::urlFragmentAllowed());
}

void URLComponents::setPercentEncodedFragment(const String& fragment)
{
    requireValid(fragment, CharacterSet::urlFragmentAllowed(), "fragment");
    m_fragment = fragment;
}

String URLComponents::string() const
{
    // Starts as "" rather than null, so components that are all absent give an empty string and
    // not the failure value.
    String text("");
    if (!m_scheme.isNull()) {
        if (!isValidScheme(m_scheme))
            return {};
        text += m_scheme + ":";
    }
    // Any one of these needs the "//", even without a host: a port of 80 alone gives "//:80".
    bool hasAuthority = !m_host.isNull() || !m_user.isNull() || !m_password.isNull() || m_port;
    if (hasAuthority) {
        text += "//";
        // A password without a user is written ":p@", which parses back as an empty user.
        if (!m_user.isNull() || !m_password.isNull()) {
            text += m_user;
            if (!m_password.isNull())
                text += String(":") + m_password;
            text += "@";
        }
        text += m_host;
        if (m_port)
            text += String(":") + (m_portText.isNull() ? String::number(*m_port) : m_portText);
        // Host "h" with path "a" would be read back as host "ha".
        if (!m_path.isEmpty() && !m_path.hasPrefix("/"))
            return {};
    } else {
        // With no authority written, the path "//x/y" would be read back as host "x" and path
        // "/y".
        if (m_path.hasPrefix("//"))
            return {};
        // Without a scheme, a colon in the first segment would read as one.
        if (m_scheme.isNull()) {
            // "a:b/c" is refused because "a" would become the scheme; "a/b:c" passes since its
            // slash comes first.
            Range colon = m_path.find(":", Literal);
            Range slash = m_path.find("/", Literal);
            if (colon.found() && (!slash.found() || colon.location < slash.location))
                return {};
        }
    }
    text += m_path;
    if (!m_query.isNull())
        text += String("?") + m_query;
    if (!m_fragment.isNull())
        text += String("#") + m_fragment;
    return text;
}

// Also null when string() is "", since URL does not accept empty text.
URL URLComponents::url() const
{
    String text = string();
    return text.isNull() ? URL() : URL::fromString(text);
}

} // namespace pf
