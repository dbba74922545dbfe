#include "platform/net/URLSession.h"

#include "platform/dispatch/RealIOScope.h"
#include "platform/foundation/Value.h"

#include <cmath>
#include <curl/curl.h>
#include <mutex>
#include <string>
#include <thread>

namespace pf::net {

namespace {

    void initializeCurlOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    ErrorRef urlError(int64_t code, const String& description, const URL& url)
    {
        return Error::make(URLErrorDomain, code,
            { { LocalizedDescriptionKey, description }, { "ErrorFailingURLStringKey", url.absoluteString() } });
    }

    int64_t codeForCurlResult(CURLcode result)
    {
        switch (result) {
        case CURLE_URL_MALFORMAT:
            return URLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLErrorUnsupportedURL;
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return URLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLErrorCannotConnectToHost;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return URLErrorNetworkConnectionLost;
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_WRITE_ERROR:
            return URLErrorDataLengthExceedsMaximum;
        case CURLE_PEER_FAILED_VERIFICATION:
            return URLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
            return URLErrorSecureConnectionFailed;
        default:
            return URLErrorUnknown;
        }
    }

    struct Transfer {
        std::string body;
        uint64_t maximum { 0 };
        bool tooLong { false };
        Dictionary headers;
    };

    size_t writeBody(char* bytes, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t length = size * count;
        if (transfer.body.size() + length > transfer.maximum) {
            transfer.tooLong = true;
            return 0; // stops the transfer
        }
        transfer.body.append(bytes, length);
        return length;
    }

    size_t readHeader(char* bytes, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t length = size * count;
        std::string line(bytes, length);
        if (line.rfind("HTTP/", 0) == 0) {
            transfer.headers = Dictionary(); // a new response (after a redirect or a 100 Continue)
            return length;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos)
            return length;
        std::string name = line.substr(0, colon);
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t start = line.find_first_not_of(" \t", colon + 1);
        size_t end = line.find_last_not_of(" \t\r\n");
        std::string value
            = start == std::string::npos || end < start ? std::string() : line.substr(start, end - start + 1);
        transfer.headers.set(String::fromUTF8Lossy(name), String::fromUTF8Lossy(value));
        return length;
    }

    bool isHTTP(const URL& url)
    {
        String scheme = url.scheme().lowercase();
        return scheme == "http" || scheme == "https";
    }

} // namespace

Data URLSession::sendSynchronousRequest(const URLRequest& request, HTTPURLResponse* response, ErrorRef* error)
{
    if (request.url.isNull() || !isHTTP(request.url)) {
        setError(error, urlError(URLErrorUnsupportedURL, "Only http and https URLs can be loaded.", request.url));
        return Data();
    }
    initializeCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        setError(error, urlError(URLErrorUnknown, "The loader could not be set up.", request.url));
        return Data();
    }
    Transfer transfer;
    transfer.maximum = request.maximumBodyLength;
    std::string url = request.url.absoluteString().utf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Never load over a connection whose peer is not who it says.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    double timeout = request.timeoutInterval;
    long timeoutMilliseconds
        = std::isfinite(timeout) && timeout > 0 ? static_cast<long>(std::min(timeout, 86400.0) * 1000) : 60000;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMilliseconds);
    std::string method = request.httpMethod.isEmpty() ? std::string("GET") : request.httpMethod.utf8();
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");

    curl_slist* headers = nullptr;
    if (request.cachePolicy == URLRequestReloadIgnoringLocalCacheData) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
    }
    for (auto& [name, value] : request.headerFields) {
        std::string line = name.utf8() + ": " + value.stringValue().utf8();
        // A header line with a line break would start another header.
        if (line.find_first_of("\r\n") == std::string::npos)
            headers = curl_slist_append(headers, line.c_str());
    }
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode result;
    {
        dispatch::RealIOScope outside;
        result = curl_easy_perform(curl);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    if (response) {
        response->url = effective ? URL::fromString(String::fromUTF8Lossy(effective)) : request.url;
        response->statusCode = status;
        response->headerFields = transfer.headers;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (transfer.tooLong) {
        setError(error, urlError(URLErrorDataLengthExceedsMaximum, "The answer is longer than allowed.", request.url));
        return Data();
    }
    if (result != CURLE_OK) {
        setError(
            error, urlError(codeForCurlResult(result), String::fromUTF8Lossy(curl_easy_strerror(result)), request.url));
        return Data();
    }
    return Data(transfer.body.data(), transfer.body.size());
}

void URLSession::dataTaskWithRequest(const URLRequest& request, dispatch::QueueRef queue, Completion completion)
{
    if (!queue)
        queue = dispatch::Queue::global();
    std::thread([request, queue, completion = std::move(completion)] {
        HTTPURLResponse response;
        ErrorRef error;
        Data body = sendSynchronousRequest(request, &response, &error);
        queue->async([body, response, error, completion] { completion(body, response, error); });
    }).detach();
}

} // namespace pf::net
