#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pf {

// The one set-up of a libcurl load that both clients of platform/net (URLLoader and net::URLSession) run, so that
// they follow the same rules: only http and https, for the first URL (its scheme in any letter case) and every
// redirect; at most maximumRedirects redirects; TLS peers and host names always verified; a header whose name or
// value holds a line break (or a name a colon) is never sent, as it would start another header; the connection and
// any stretch without progress bounded by the idle timeout, and the whole load, redirects and body included, by its
// deadline; the decoded body bounded by maximumBodyLength. Each failure is an error in URLErrorDomain with the
// transport's own description ("Failed to connect to ... Connection refused", "Maximum (10) redirects followed").
class CurlTransfer {
public:
    static constexpr long maximumRedirects = 10;

    struct Rules {
        URL url;
        String method { "GET" };
        std::vector<std::pair<String, String>> headers;
        bool reloadIgnoringCache { false };
        // Seconds to connect, and seconds in which at least one byte must arrive.
        double idleTimeout { 60 };
        // Seconds for the whole load.
        double deadline { 300 };
        uint64_t maximumBodyLength { uint64_t(32) << 20 };
    };

    // Each piece of the decoded body, in order; answering false stops the load (an error of URLErrorCancelled).
    using BodySink = std::function<bool(const char* bytes, size_t length)>;
    // Asked now and then during the load; true stops it (URLErrorCancelled).
    using StopQuery = std::function<bool()>;

    CurlTransfer(Rules, BodySink, StopQuery = {});
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Runs the load on the calling thread; null when the whole body arrived.
    ErrorRef perform();

    // The answer so far, also from inside the body sink: the status and the URL after redirects, and the last
    // response's headers with lower-cased names.
    int64_t statusCode() const;
    URL effectiveURL() const;
    const Dictionary& headers() const { return m_headers; }

    // Whether the URL is one the rules load: http or https, in any letter case.
    static bool isLoadable(const URL&);

private:
    static size_t onHeader(char*, size_t, size_t, void*);
    static size_t onBody(char*, size_t, size_t, void*);
    static int onProgress(void*, int64_t, int64_t, int64_t, int64_t);
    ErrorRef errorFor(int result) const;
    ErrorRef error(int64_t code, const String& description) const;

    Rules m_rules;
    BodySink m_sink;
    StopQuery m_stop;
    void* m_handle { nullptr };
    void* m_headerList { nullptr };
    std::string m_url;
    std::string m_method;
    char m_errorText[256] {};
    Dictionary m_headers;
    uint64_t m_bodyLength { 0 };
    bool m_tooLong { false };
    bool m_stopped { false };
};

} // namespace pf
