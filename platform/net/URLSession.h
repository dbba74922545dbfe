#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLError.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pf::net {

enum URLRequestCachePolicy : uint64_t {
    URLRequestUseProtocolCachePolicy = 0,
    // Asks every cache on the way for a fresh answer.
    URLRequestReloadIgnoringLocalCacheData = 1,
};

// The errors of URL loading: those of platform/net/URLError.h.
using pf::URLErrorDomain;
using enum pf::URLErrorCode;

struct URLRequest {
    URL url;
    uint64_t cachePolicy { URLRequestUseProtocolCachePolicy };
    double timeoutInterval { 60 }; // seconds
    String httpMethod { "GET" };
    Dictionary headerFields; // string values
    // A body longer than this fails the load (URLErrorDataLengthExceedsMaximum) instead of filling memory.
    uint64_t maximumBodyLength { 32ull * 1024 * 1024 };
};

struct HTTPURLResponse {
    URL url; // after redirects
    int64_t statusCode { 0 };
    Dictionary headerFields; // lower-cased names to string values
};

// HTTP and HTTPS loading over libcurl, by the rules of CurlTransfer (schemes, redirects, TLS, headers, body bound);
// the request's time-out bounds the whole load. Loads run on the calling thread (sendSynchronousRequest) or on a
// thread of their own with the completion on the given queue.
class URLSession {
public:
    using Completion = std::function<void(const Data& body, const HTTPURLResponse&, const ErrorRef&)>;

    // Blocks for the whole load. The body is null Data on failure.
    static Data sendSynchronousRequest(
        const URLRequest&, HTTPURLResponse* response = nullptr, ErrorRef* error = nullptr);
    // The completion runs on the queue (a global queue when null), exactly once.
    static void dataTaskWithRequest(const URLRequest&, dispatch::QueueRef, Completion);
};

} // namespace pf::net
