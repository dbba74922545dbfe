#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLQueryItem.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pf {

// The parts of a URL, each held percent-encoded, to read or change one by one. Components are null when absent.
class URLComponents {
public:
    URLComponents() = default; // every component absent; string() is ""
    // The URL taken as it stands (not resolved against a base).
    explicit URLComponents(const URL&);
    // Nothing when the text does not parse as a URL.
    static std::optional<URLComponents> fromString(const String&);

    const String& scheme() const { return m_scheme; }
    void setScheme(const String& scheme) { m_scheme = scheme; }

    String user() const;
    void setUser(const String&);
    const String& percentEncodedUser() const { return m_user; }
    String password() const;
    void setPassword(const String&);
    const String& percentEncodedPassword() const { return m_password; }

    String host() const;
    void setHost(const String&);
    const String& percentEncodedHost() const { return m_host; }
    void setPercentEncodedHost(const String&); // throws InvalidArgumentException on text a host may not hold

    std::optional<int64_t> port() const { return m_port; }
    // The port's digits are written back as the URL had them ("h:080" stays so) until a port is set.
    void setPort(std::optional<int64_t>); // throws InvalidArgumentException when negative

    // Decoded; "" when empty.
    String path() const;
    void setPath(const String&);
    const String& percentEncodedPath() const { return m_path; }
    void setPercentEncodedPath(const String&); // throws InvalidArgumentException on text a path may not hold

    // Decoded (undecodable UTF-8 shown as U+FFFD); null when there is no query.
    String query() const;
    // Percent-encodes every character a query may not hold, "%" included. A null string removes the query.
    void setQuery(const String&);
    const String& percentEncodedQuery() const { return m_query; }
    // Takes the text as the query as it stands; throws InvalidArgumentException on a character a query may not
    // hold or on a stray "%". A null string removes the query.
    void setPercentEncodedQuery(const String&);

    // The query split at "&", each piece at its first "=" (no "=" gives a null value), names and values decoded.
    // Empty when there is no query or it is empty.
    std::vector<URLQueryItem> queryItems() const;
    // Joins the items with "&", names and values percent-encoded so that "&", "=", "+", "%", "#" and space never
    // stand as themselves. No items removes the query.
    void setQueryItems(const std::vector<URLQueryItem>&);

    String fragment() const;
    void setFragment(const String&);
    const String& percentEncodedFragment() const { return m_fragment; }
    void setPercentEncodedFragment(const String&); // throws InvalidArgumentException like the query setter

    // scheme ":" ["//" [userinfo "@"] host [":" port]] path ["?" query] ["#" fragment]. Null when the parts do
    // not make a URL (a host with a relative path; a path starting "//" without a host; a scheme that is not one).
    String string() const;
    // URL::fromString(string()); null when string() is.
    URL url() const;

    bool operator==(const URLComponents&) const = default;

private:
    String m_scheme;
    String m_user;
    String m_password;
    String m_host;
    std::optional<int64_t> m_port;
    String m_portText; // the port's digits as parsed; null once a port is set
    String m_path { "" };
    String m_query;
    String m_fragment;
};

} // namespace pf
