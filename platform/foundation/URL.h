#pragma once

#include "platform/foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pf {

// An RFC 3986 URI reference (absolute or relative), kept as the text it was made from. A default-constructed URL
// is null.
class URL {
public:
    URL() = default;

    // Null when the text is not a URI reference (spaces, non-ASCII, stray "%", empty text, invalid UTF-8, ...).
    static URL fromString(const String&);
    // Resolves a reference against a base; null when either does not parse.
    static URL fromString(const String&, const URL& base);
    // "file://" and the percent-encoded path; a relative path is taken from the current directory. A directory
    // URL ends in "/".
    static URL fileURL(const String& path, bool isDirectory = false);

    bool isNull() const { return m_string.isNull(); }
    const String& absoluteString() const { return m_string; }
    const String& string() const { return m_string; }

    // Components are null when absent; scheme and host are as written (host decoded, IPv6 without brackets).
    const String& scheme() const { return m_scheme; }
    const String& user() const { return m_user; }
    const String& password() const { return m_password; }
    const String& host() const { return m_host; }
    std::optional<int64_t> port() const { return m_port; }
    // Decoded path; empty (not null) when the URL has none.
    String path() const;
    const String& percentEncodedPath() const { return m_path; }
    // As written (percent-encoded), without "?"; null when absent, empty for a bare "?".
    const String& query() const { return m_query; }
    // As written, without "#"; null when absent.
    const String& fragment() const { return m_fragment; }

    bool isFileURL() const;
    String lastPathComponent() const;
    String pathExtension() const;
    // Percent-encodes the component for a path; adds "/" first when needed.
    URL appendingPathComponent(const String&, bool isDirectory = false) const;
    URL deletingLastPathComponent() const;
    URL appendingPathExtension(const String&) const;
    URL deletingPathExtension() const;

    String description() const { return m_string.isNull() ? String("(null)") : m_string; }

    bool operator==(const URL& other) const { return m_string == other.m_string; }
    bool operator!=(const URL& other) const { return !(*this == other); }
    bool operator<(const URL& other) const { return m_string < other.m_string; }
    size_t hash() const { return m_string.hash(); }

private:
    friend class URLComponents;
    // Replaces the path and rebuilds the text, keeping every other component.
    URL withPercentEncodedPath(const String&) const;
    static URL parse(const std::string& ascii);

    String m_string;
    String m_scheme;
    String m_user; // decoded
    String m_password; // decoded
    String m_host; // decoded
    String m_authority; // as written; null when the URL has none
    String m_rawUser; // user, password and host as written
    String m_rawPassword;
    String m_rawHost;
    std::optional<int64_t> m_port;
    String m_portText; // as written; null when the URL has no port or an empty one
    String m_path;
    String m_query;
    String m_fragment;
};

} // namespace pf

template <> struct std::hash<pf::URL> {
    size_t operator()(const pf::URL& url) const { return url.hash(); }
};
