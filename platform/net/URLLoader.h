#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLError.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pf {

class CurlTransfer;

struct URLRequest {
    enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };
    URL url;
    String method { "GET" };
    std::vector<std::pair<String, String>> headers;
    CachePolicy cachePolicy { CachePolicy::UseProtocolCachePolicy };
    // Seconds to connect, and seconds without any progress, before the load fails with URLErrorTimedOut.
    double timeoutInterval { 60 };
    // Seconds for the whole load, however steadily it goes, before it fails with URLErrorTimedOut.
    double resourceTimeoutInterval { 300 };
    // A longer decoded body fails the load (URLErrorDataLengthExceedsMaximum) instead of filling memory.
    uint64_t maximumBodyLength { uint64_t(32) << 20 };
};

struct URLResponse {
    URL url; // after redirects
    int64_t statusCode { 0 };
    Dictionary headers; // names in lower case
};

class URLLoader;

class URLLoaderDelegate {
public:
    virtual ~URLLoaderDelegate() = default;
    virtual void loaderDidReceiveResponse(URLLoader&, const URLResponse&) { }
    virtual void loaderDidReceiveData(URLLoader&, const Data&) { }
    virtual void loaderDidFinishLoading(URLLoader&) { }
    virtual void loaderDidFailWithError(URLLoader&, const ErrorRef&) { }
};

// One HTTP or HTTPS load over libcurl on a thread of its own, by the rules of CurlTransfer (schemes, redirects, TLS,
// headers, body bound, time-outs). The delegate (not owned) hears, in order and on the given serial queue: the
// response once (the last one, after redirects), the body in pieces, then finishing or failure, exactly one of them.
// Each piece is handed over synchronously, so the transfer never runs ahead of the delegate; setSuspended(true)
// holds the transfer after the current piece until it is resumed. After cancel() the delegate hears nothing more.
class URLLoader : public std::enable_shared_from_this<URLLoader> {
public:
    static std::shared_ptr<URLLoader> create(
        URLRequest, const std::shared_ptr<URLLoaderDelegate>&, dispatch::QueueRef delegateQueue);
    ~URLLoader();

    const URLRequest& request() const { return m_request; }
    void start();
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    void setSuspended(bool);

private:
    URLLoader(URLRequest, const std::shared_ptr<URLLoaderDelegate>&, dispatch::QueueRef);
    void run();
    void deliverResponse(const CurlTransfer&);
    void deliver(const std::function<void(URLLoaderDelegate&)>&, bool wait);
    void waitWhileSuspended();

    URLRequest m_request;
    std::weak_ptr<URLLoaderDelegate> m_delegate;
    dispatch::QueueRef m_queue;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_started { false };
    std::mutex m_suspendMutex;
    std::condition_variable m_resumed;
    bool m_suspended { false };
    // Transfer thread only.
    bool m_responseDelivered { false };
};

} // namespace pf
