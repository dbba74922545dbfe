#include "platform/net/URLLoader.h"

#include <curl/curl.h>
#include <string>
#include <thread>

namespace pf {

const char* const URLErrorDomain = "URLErrorDomain";

namespace {

    void initializeCurl()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    int64_t errorCodeFor(CURLcode code)
    {
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorTimedOut;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT:
            return URLErrorBadURL;
        case CURLE_COULDNT_RESOLVE_HOST:
            return URLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLErrorCannotConnectToHost;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return URLErrorNetworkConnectionLost;
        case CURLE_PEER_FAILED_VERIFICATION:
            return URLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
            return URLErrorSecureConnectionFailed;
        case CURLE_WRITE_ERROR:
        case CURLE_ABORTED_BY_CALLBACK:
            return URLErrorCancelled;
        default:
            return URLErrorUnknown;
        }
    }

} // namespace

struct URLLoader::Transfer {
    URLLoader* loader { nullptr };
    CURL* handle { nullptr };
    URLResponse response;
    bool responseDelivered { false };

    void deliverResponse()
    {
        if (responseDelivered)
            return;
        responseDelivered = true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        response.statusCode = status;
        response.url = effective ? URL::fromString(String(effective)) : loader->m_request.url;
        URLResponse copy = response;
        loader->deliver([&](URLLoaderDelegate& delegate) { delegate.loaderDidReceiveResponse(*loader, copy); }, true);
    }

    static size_t onHeader(char* bytes, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*>(user);
        std::string line(bytes, size * count);
        // Each response of a redirect chain starts with its status line; only the last one's headers are kept.
        if (line.rfind("HTTP/", 0) == 0)
            transfer.response.headers.removeAll();
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            String name = String(line.substr(0, colon)).lowercase();
            std::string value = line.substr(colon + 1);
            auto first = value.find_first_not_of(" \t");
            auto last = value.find_last_not_of(" \t\r\n");
            value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
            transfer.response.headers.set(name, String::fromUTF8Lossy(value));
        }
        return size * count;
    }

    static size_t onData(char* bytes, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*>(user);
        URLLoader& loader = *transfer.loader;
        if (loader.m_cancelled)
            return 0;
        transfer.deliverResponse();
        Data piece(bytes, size * count);
        loader.deliver([&](URLLoaderDelegate& delegate) { delegate.loaderDidReceiveData(loader, piece); }, true);
        loader.waitWhileSuspended();
        return loader.m_cancelled ? 0 : size * count;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*>(user)->loader->m_cancelled ? 1 : 0;
    }
};

std::shared_ptr<URLLoader> URLLoader::create(
    URLRequest request, const std::shared_ptr<URLLoaderDelegate>& delegate, dispatch::QueueRef queue)
{
    return std::shared_ptr<URLLoader>(new URLLoader(std::move(request), delegate, std::move(queue)));
}

URLLoader::URLLoader(URLRequest request, const std::shared_ptr<URLLoaderDelegate>& delegate, dispatch::QueueRef queue)
    : m_request(std::move(request))
    , m_delegate(delegate)
    , m_queue(std::move(queue))
{
}

URLLoader::~URLLoader() = default;

void URLLoader::start()
{
    if (m_started.exchange(true))
        return;
    initializeCurl();
    // The thread holds the loader until the transfer is over.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void URLLoader::cancel()
{
    m_cancelled = true;
    std::lock_guard lock(m_suspendMutex);
    m_resumed.notify_all();
}

void URLLoader::setSuspended(bool suspended)
{
    std::lock_guard lock(m_suspendMutex);
    m_suspended = suspended;
    if (!suspended)
        m_resumed.notify_all();
}

void URLLoader::waitWhileSuspended()
{
    std::unique_lock lock(m_suspendMutex);
    m_resumed.wait(lock, [&] { return !m_suspended || m_cancelled; });
}

void URLLoader::deliver(const std::function<void(URLLoaderDelegate&)>& call, bool wait)
{
    auto body = [self = shared_from_this(), call] {
        if (self->m_cancelled)
            return;
        if (auto delegate = self->m_delegate.lock())
            call(*delegate);
    };
    if (wait)
        m_queue->sync(body);
    else
        m_queue->async(body);
}

void URLLoader::run()
{
    Transfer transfer;
    transfer.loader = this;
    transfer.handle = curl_easy_init();
    if (!transfer.handle) {
        auto error = Error::make(URLErrorDomain, URLErrorUnknown, {});
        deliver([this, error](URLLoaderDelegate& delegate) { delegate.loaderDidFailWithError(*this, error); }, false);
        return;
    }
    CURL* handle = transfer.handle;
    std::string url = m_request.url.absoluteString().utf8();
    std::string method = m_request.method.utf8();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "HEAD")
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    long timeout = m_request.timeoutInterval > 0 && m_request.timeoutInterval < 86400
        ? static_cast<long>(m_request.timeoutInterval + 0.999)
        : 60L;
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_slist* headers = nullptr;
    for (const auto& header : m_request.headers)
        headers = curl_slist_append(headers, (header.first.utf8() + ": " + header.second.utf8()).c_str());
    if (m_request.cachePolicy == URLRequest::CachePolicy::ReloadIgnoringLocalCacheData)
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
    if (headers)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) {
        // A response without a body (an error status, say) still reaches the delegate.
        transfer.deliverResponse();
        deliver([this](URLLoaderDelegate& delegate) { delegate.loaderDidFinishLoading(*this); }, false);
    } else {
        Dictionary userInfo;
        userInfo.set(LocalizedDescriptionKey, String(curl_easy_strerror(result)));
        userInfo.set("URLString", m_request.url.absoluteString());
        auto error = Error::make(URLErrorDomain, errorCodeFor(result), userInfo);
        deliver([this, error](URLLoaderDelegate& delegate) { delegate.loaderDidFailWithError(*this, error); }, false);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
}

} // namespace pf
