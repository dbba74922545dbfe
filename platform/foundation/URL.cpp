/*
 * Turns ASCII text into a URL whose components are cut out once and stored, and builds new URLs by
 * editing that text. Both fromString overloads and fileURL end in parse, where uriparser judges
 * the syntax and a second split by hand keeps path, query and fragment as written. Path edits work
 * on the percent-encoded path and rebuild the whole text through withPercentEncodedPath, which
 * parses it again so that the stored components match m_string. Failure is a null URL; an absent
 * component is null, while a present but empty one is "".
 */
#include "platform/foundation/URL.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/HexDigit.h"
#include "platform/foundation/URLEncoding.h"

#include <climits>
#include <memory>
#include <unistd.h>
#include <uriparser/Uri.h>

namespace pf {

namespace url_encoding {

    // Tries the strict decoder first and falls back to decoding byte by byte only when that gives
    // null. In the fallback "%FF%41" becomes U+FFFD followed by "A", and the "%" of "50%" is kept.
    String decodeLossy(const String& text)
    {
        if (text.isNull())
            return {};
        String decoded = text.removingPercentEncoding();
        if (!decoded.isNull())
            return decoded;
        constexpr auto hexValue = [](char c) { return hexDigitValue(static_cast<unsigned char>(c)); };
        std::string bytes = text.utf8();
        std::string out;
        out.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Both digits must lie inside the text: "%41" at the very end still decodes, "%4" does
            // not.
            if (bytes[i] == '%' && i + 2 < bytes.size()) {
                int high = hexValue(bytes[i + 1]), low = hexValue(bytes[i + 2]);
                if (high >= 0 && low >= 0) {
                    out += static_cast<char>(high << 4 | low);
                    i += 2;
                    continue;
                }
            }
            out += bytes[i];
        }
        return String::fromUTF8Lossy(out);
    }

    // Checks without decoding. Non-ASCII units fail before the set is asked, whatever the set
    // holds, and a "%" passes only as part of a whole escape.
    bool isValidlyEncoded(const String& text, const CharacterSet& allowed)
    {
        const auto& units = text.characters();
        auto isHex = [](char16_t c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        };
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i] == u'%') {
                if (i + 2 >= units.size() || !isHex(units[i + 1]) || !isHex(units[i + 2]))
                    return false;
                i += 2;
                continue;
            }
            if (units[i] >= 0x80 || !allowed.contains(units[i]))
                return false;
        }
        return true;
    }

} // namespace url_encoding

namespace {

    // Owns the memory uriparser attaches to a parsed URI. The flag is set only after success, so
    // the destructor frees nothing for a URI that was never filled. The ranges inside point into
    // the parsed text, which must outlive the holder's use.
    struct UriHolder {
        UriUriA uri {};
        bool parsed { false };
        ~UriHolder()
        {
            if (parsed)
                uriFreeUriMembersA(&uri);
        }
    };

    String rangeText(const UriTextRangeA& range)
    {
        // A missing component has no start pointer and gives null; a present but empty one gives
        // "". Callers rely on the difference.
        if (!range.first)
            return {};
        return String::fromLatin1(std::string_view(range.first, static_cast<size_t>(range.afterLast - range.first)));
    }

    // Appends to out, so callers pass an empty string. NUL is refused along with everything
    // outside ASCII; the narrowing cast below then loses nothing.
    bool toAscii(const String& text, std::string& out)
    {
        out.reserve(text.length());
        for (char16_t c : text.characters()) {
            if (c == 0 || c >= 0x80)
                return false;
            out += static_cast<char>(c);
        }
        return true;
    }

    bool parseWithUriparser(const std::string& text, UriHolder& holder)
    {
        const char* errorPosition = nullptr;
        if (uriParseSingleUriExA(&holder.uri, text.data(), text.data() + text.size(), &errorPosition) != URI_SUCCESS)
            return false;
        holder.parsed = true;
        return true;
    }

} // namespace

URL URL::parse(const std::string& text)
{
    if (text.empty())
        return {};
    UriHolder holder;
    if (!parseWithUriparser(text, holder))
        return {};

    URL url;
    url.m_string = String::fromLatin1(text);
    url.m_scheme = rangeText(holder.uri.scheme);

    // The generic split of RFC 3986 appendix B; the text is known to be a valid reference.
    size_t position = 0;
    if (!url.m_scheme.isNull())
        position = url.m_scheme.length() + 1;
    if (text.compare(position, 2, "//") == 0) {
        size_t end = text.find_first_of("/?#", position + 2);
        if (end == std::string::npos)
            end = text.size();
        url.m_authority = String::fromLatin1(std::string_view(text).substr(position + 2, end - position - 2));
        position = end;
    }
    size_t pathEnd = text.find_first_of("?#", position);
    if (pathEnd == std::string::npos)
        pathEnd = text.size();
    url.m_path = String::fromLatin1(std::string_view(text).substr(position, pathEnd - position));
    position = pathEnd;
    if (position < text.size() && text[position] == '?') {
        // Only "#" ends a query; a further "?" belongs to it.
        size_t end = text.find('#', position);
        if (end == std::string::npos)
            end = text.size();
        url.m_query = String::fromLatin1(std::string_view(text).substr(position + 1, end - position - 1));
        position = end;
    }
    if (position < text.size() && text[position] == '#')
        url.m_fragment = String::fromLatin1(std::string_view(text).substr(position + 1));

    if (!url.m_authority.isNull()) {
        String userInfo = rangeText(holder.uri.userInfo);
        if (!userInfo.isNull()) {
            // The first colon separates the two, so "a:b:c" is user "a" with password "b:c". The
            // split comes before decoding, so an escaped colon in the user name does not count.
            Range colon = userInfo.find(":", Literal);
            if (colon.found()) {
                url.m_rawUser = userInfo.substringTo(colon.location);
                url.m_rawPassword = userInfo.substring(colon.location + 1);
            } else
                url.m_rawUser = userInfo;
            url.m_user = url_encoding::decodeLossy(url.m_rawUser);
            url.m_password = url_encoding::decodeLossy(url.m_rawPassword);
        }
        url.m_rawHost = rangeText(holder.uri.hostText);
        if (url.m_rawHost.isNull())
            url.m_rawHost = String("");
        url.m_host = url_encoding::decodeLossy(url.m_rawHost);
        String portText = rangeText(holder.uri.portText);
        if (!portText.isEmpty()) {
            int64_t port = 0;
            for (char16_t c : portText.characters()) {
                // Checked before multiplying, so the sum cannot overflow: the largest port
                // accepted is 9223372036854775799. A larger one makes the whole URL null.
                if (port > (INT64_MAX - 9) / 10)
                    return {};
                port = port * 10 + (c - u'0');
            }
            url.m_port = port;
            url.m_portText = portText;
        }
    }
    return url;
}

URL URL::fromString(const String& text)
{
    std::string ascii;
    if (text.isNull() || !toAscii(text, ascii))
        return {};
    return parse(ascii);
}

URL URL::fromString(const String& text, const URL& base)
{
    std::string relativeText, baseText;
    if (text.isNull() || base.isNull() || !toAscii(text, relativeText) || !toAscii(base.m_string, baseText))
        return {};
    UriHolder relative, absoluteBase, resolved;
    if (!parseWithUriparser(relativeText, relative) || !parseWithUriparser(baseText, absoluteBase))
        return {};
    // Strict resolution keeps a reference with its own scheme as it is, even when the base has the
    // same scheme. A base without a scheme makes this fail.
    if (uriAddBaseUriExA(&resolved.uri, &relative.uri, &absoluteBase.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS)
        return {};
    resolved.parsed = true;
    int charsRequired = 0;
    if (uriToStringCharsRequiredA(&resolved.uri, &charsRequired) != URI_SUCCESS)
        return {};
    // The count leaves out the terminating NUL, but the size given to uriToStringA must include
    // it; the resize below drops it again.
    std::string out(static_cast<size_t>(charsRequired) + 1, '\0');
    if (uriToStringA(out.data(), &resolved.uri, charsRequired + 1, nullptr) != URI_SUCCESS)
        return {};
    out.resize(static_cast<size_t>(charsRequired));
    return parse(out);
}

URL URL::fileURL(const String& path, bool isDirectory)
{
    if (path.isNull())
        return {};
    String absolute = path;
    if (!path.isAbsolutePath()) {
        char buffer[PATH_MAX];
        String directory = getcwd(buffer, sizeof(buffer)) ? String(buffer) : String("/");
        absolute = directory.appendingPathComponent(path);
    }
    String encoded = absolute.addingPercentEncoding(CharacterSet::urlPathAllowed());
    if (encoded.isNull())
        return {};
    if (isDirectory && !encoded.hasSuffix("/"))
        encoded += "/";
    return fromString(String("file://") + encoded);
}

// "/a/b/" gives "/a/b", while the length test keeps the root "/" whole.
String URL::path() const
{
    if (m_path.isNull())
        return String("");
    String decoded = url_encoding::decodeLossy(m_path);
    // A trailing slash is not part of the path's last component.
    if (decoded.length() > 1 && decoded.hasSuffix("/"))
        return decoded.substringTo(decoded.length() - 1);
    return decoded;
}

bool URL::isFileURL() const
{
    return m_scheme.compare("file", CaseInsensitive) == OrderedSame;
}

String URL::lastPathComponent() const
{
    return path().lastPathComponent();
}

String URL::pathExtension() const
{
    return path().pathExtension();
}

// The path must already be percent-encoded. The authority is copied as written, so user info,
// brackets and port digits survive. The result is null when the rebuilt text is empty or does not
// parse.
URL URL::withPercentEncodedPath(const String& path) const
{
    if (isNull())
        return {};
    String text;
    if (!m_scheme.isNull())
        text += m_scheme + ":";
    if (!m_authority.isNull())
        text += String("//") + m_authority;
    String newPath = path;
    // Without the slash the path would run into the host: "h" and "a" would read as host "ha".
    if (!m_authority.isNull() && !newPath.isEmpty() && !newPath.hasPrefix("/"))
        newPath = String("/") + newPath;
    text += newPath;
    if (!m_query.isNull())
        text += String("?") + m_query;
    if (!m_fragment.isNull())
        text += String("#") + m_fragment;
    return fromString(text);
}

URL URL::appendingPathComponent(const String& component, bool isDirectory) const
{
    if (isNull())
        return {};
    String encoded = component.addingPercentEncoding(CharacterSet::urlPathAllowed());
    if (encoded.isNull())
        return {};
    String path = m_path.isNull() ? String("") : m_path;
    if (!path.hasSuffix("/") && !(path.isEmpty() && m_authority.isNull()))
        path += "/";
    // Drops one of the two slashes that would meet, so "/a/" plus "/b" is "/a/b".
    if (encoded.hasPrefix("/") && path.hasSuffix("/"))
        encoded = encoded.substring(1);
    path += encoded;
    if (isDirectory && !path.hasSuffix("/"))
        path += "/";
    return withPercentEncodedPath(path);
}

// The slash before the removed component stays: "/a/b" and "/a/b/" both give "/a/", and "/" stays
// "/".
URL URL::deletingLastPathComponent() const
{
    if (isNull())
        return {};
    String path = m_path.isNull() ? String("") : m_path;
    String trimmed = path.length() > 1 && path.hasSuffix("/") ? path.substringTo(path.length() - 1) : path;
    Range slash = trimmed.find("/", Backwards | Literal);
    if (!slash.found())
        return withPercentEncodedPath(m_authority.isNull() ? String("") : String("/"));
    return withPercentEncodedPath(trimmed.substringTo(slash.location + 1));
}

URL URL::appendingPathExtension(const String& extension) const
{
    if (isNull() || extension.isEmpty())
        return *this;
    // Taking "/" out of the set makes it an escape, so an extension cannot start a new component.
    String encoded = extension.addingPercentEncoding(CharacterSet::urlPathAllowed().removing(String("/")));
    if (encoded.isNull())
        return {};
    String path = m_path.isNull() ? String("") : m_path;
    // The trailing slash is set aside and put back so that the extension joins the last component:
    // "/a/b/" with "txt" gives "/a/b.txt/".
    bool trailingSlash = path.length() > 1 && path.hasSuffix("/");
    if (trailingSlash)
        path = path.substringTo(path.length() - 1);
    // There is no last component to extend, so the URL is returned unchanged.
    if (path.isEmpty() || path.hasSuffix("/"))
        return *this;
    path += String(".") + encoded;
    if (trailingSlash)
        path += "/";
    return withPercentEncodedPath(path);
}

URL URL::deletingPathExtension() const
{
    if (isNull())
        return {};
    String path = m_path.isNull() ? String("") : m_path;
    bool trailingSlash = path.length() > 1 && path.hasSuffix("/");
    if (trailingSlash)
        path = path.substringTo(path.length() - 1);
    String stripped = path.deletingPathExtension();
    // Equal length means no extension was removed, and the URL is returned without being rebuilt.
    if (stripped.length() == path.length())
        return *this;
    if (trailingSlash)
        stripped += "/";
    return withPercentEncodedPath(stripped);
}

} // namespace pf
