/*
 * Loads one http or https URL with libcurl, blocking the calling thread until the load ends.
 * perform() turns the rules into options on a handle, and libcurl then calls the static callbacks
 * with this object as their context: they collect headers, count body bytes and pass them to the
 * sink, and poll the stop query. A callback ends the load through its return value and leaves a
 * flag, which perform() checks before libcurl's own result. The handle lives until destruction, so
 * status and final URL can be read afterwards.
 */
#include "platform/net/CurlTransfer.h"

#include "platform/dispatch/RealIOScope.h"

#include <algorithm>
#include <cmath>
#include <curl/curl.h>
#include <mutex>

namespace pf {

const char* const URLErrorDomain = "URLErrorDomain";

namespace {

    void initializeCurlOnce()
    {
        // Global setup must be finished before any handle is made; call_once makes threads that
        // arrive meanwhile wait for it.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
        case CURLE_TOO_MANY_REDIRECTS:
            return URLErrorHTTPTooManyRedirects;
        case CURLE_BAD_CONTENT_ENCODING:
            return URLErrorCannotDecodeContentData;
        case CURLE_FILESIZE_EXCEEDED:
            return URLErrorDataLengthExceedsMaximum;
        // libcurl gives these results when a callback stops the load; perform() looks at its own
        // flags before it gets here.
        case CURLE_WRITE_ERROR:
        case CURLE_ABORTED_BY_CALLBACK:
            return URLErrorCancelled;
        case CURLE_PEER_FAILED_VERIFICATION:
            return URLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
            return URLErrorSecureConnectionFailed;
        default:
            return URLErrorUnknown;
        }
    }

    // Whole milliseconds for libcurl, from seconds that may be anything a caller sets.
    long milliseconds(double seconds, double fallback)
    {
        // Zero, negative, infinite and NaN times all take the fallback, since libcurl would read 0
        // as its own default or as no limit.
        if (!std::isfinite(seconds) || seconds <= 0)
            seconds = fallback;
        // Capped at one day, 86,400,000 ms, which fits even a 32-bit long.
        return static_cast<long>(std::min(seconds, 86400.0) * 1000);
    }

    bool hasLineBreak(const std::string& text)
    {
        return text.find_first_of("\r\n") != std::string::npos;
    }

} // namespace

bool CurlTransfer::isLoadable(const URL& url)
{
    if (url.isNull())
        return false;
    // Schemes are case-insensitive, so "HTTPS" must pass as well.
    String scheme = url.scheme().lowercase();
    return scheme == "http" || scheme == "https";
}

CurlTransfer::CurlTransfer(Rules rules, BodySink sink, StopQuery stop)
    : m_rules(std::move(rules))
    , m_sink(std::move(sink))
    , m_stop(std::move(stop))
{
}

CurlTransfer::~CurlTransfer()
{
    // libcurl does not copy the header list, so it is freed here and not at the end of perform().
    // Null is accepted, for a load that never got that far.
    curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
    if (m_handle)
        curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

ErrorRef CurlTransfer::error(int64_t code, const String& description) const
{
    return Error::make(URLErrorDomain, code,
        { { LocalizedDescriptionKey, description }, { "ErrorFailingURLStringKey", m_rules.url.absoluteString() } });
}

ErrorRef CurlTransfer::errorFor(int result) const
{
    auto code = static_cast<CURLcode>(result);
    // The buffer holds details of this failure when libcurl has any; otherwise the general text
    // for the code is used.
    std::string text = m_errorText[0] ? std::string(m_errorText) : std::string(curl_easy_strerror(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return error(codeForCurlResult(code), String::fromUTF8Lossy(text));
}

// Answers null on success. An HTTP status such as 404 also counts as success, because libcurl is
// not told to fail on it, so callers must look at statusCode().
ErrorRef CurlTransfer::perform()
{
    if (!isLoadable(m_rules.url))
        return error(URLErrorUnsupportedURL, "Only http and https URLs can be loaded.");
    initializeCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return error(URLErrorUnknown, "The loader could not be set up.");
    // Stored at once, so the destructor releases the handle whichever way this method returns.
    m_handle = curl;
    m_url = m_rules.url.absoluteString().utf8();
    m_method = m_rules.method.isEmpty() ? std::string("GET") : m_rules.method.utf8();
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    // libcurl keeps this pointer and writes to it during the transfer, so the buffer must live as
    // long as the handle.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Checked for each redirect, so a server cannot lead the load to another kind of URL.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maximumRedirects);
    // Never load over a connection whose peer is not who it says.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the requested host; a valid certificate for another
    // host is refused.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    long idle = milliseconds(m_rules.idleTimeout, 60);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, idle);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option takes whole seconds, so the idle time is rounded up: 1500 ms gives 2 s. It must
    // be at least 1, as 0 turns the check off. With the limit of 1 byte per second above, it ends
    // a stalled load.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (idle + 999) / 1000));
    // Limits the whole load, connecting included, however steadily the bytes arrive.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(m_rules.deadline, 300));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m_method.c_str());
    // The custom request changes only the method's name. Without NOBODY libcurl would wait for a
    // body that an answer to HEAD does not have.
    if (m_method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);

    curl_slist* headers = nullptr;
    if (m_rules.reloadIgnoringCache) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
    }
    for (const auto& [name, value] : m_rules.headers) {
        std::string nameText = name.utf8(), valueText = value.utf8();
        // Skipped without an error: a header with no name or with a colon in it would be misread,
        // and a line break in either part would start another header line.
        if (nameText.empty() || nameText.find(':') != std::string::npos || hasLineBreak(nameText)
            || hasLineBreak(valueText))
            continue;
        // curl_slist_append copies the text, so the temporary string may go.
        headers = curl_slist_append(headers, (nameText + ": " + valueText).c_str());
    }
    m_headerList = headers;
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // The progress callback runs only while this is 0; without it the stop query would not be
    // polled.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    CURLcode result;
    {
        // A network wait: the virtual clock reports it rather than waiting for it.
        dispatch::RealIOScope outside;
        result = curl_easy_perform(curl);
    }
    // The flags go first because libcurl reports both an over-long body and a sink that gave up as
    // the same write error.
    if (m_tooLong)
        return error(URLErrorDataLengthExceedsMaximum,
            String("The answer is longer than allowed (")
                + String::number(static_cast<unsigned long long>(m_rules.maximumBodyLength)) + " bytes).");
    if (m_stopped)
        return error(URLErrorCancelled, "The load was cancelled.");
    if (result != CURLE_OK)
        return errorFor(result);
    return nullptr;
}

// Answers 0 before a load or when no response arrived; after redirects it is the last response's
// status.
int64_t CurlTransfer::statusCode() const
{
    long status = 0;
    if (m_handle)
        curl_easy_getinfo(static_cast<CURL*>(m_handle), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

URL CurlTransfer::effectiveURL() const
{
    char* effective = nullptr;
    if (m_handle)
        curl_easy_getinfo(static_cast<CURL*>(m_handle), CURLINFO_EFFECTIVE_URL, &effective);
    // The text belongs to the handle, so it is copied into a URL here. Without a handle the
    // requested URL stands in.
    return effective ? URL::fromString(String::fromUTF8Lossy(effective)) : m_rules.url;
}

// libcurl passes one whole header line per call, not null-terminated. Returning anything but its
// length would abort the load.
size_t CurlTransfer::onHeader(char* bytes, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<CurlTransfer*>(context);
    size_t length = size * count;
    std::string line(bytes, length);
    // Each response of a redirect chain (or a 100 Continue) starts with its status line; only the last one's
    // headers are kept.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer.m_headers.removeAll();
        return length;
    }
    auto colon = line.find(':');
    // The blank line that ends the headers has no colon and is passed over here.
    if (colon == std::string::npos)
        return length;
    std::string name = line.substr(0, colon);
    // Header names are case-insensitive; storing them in lower case means that look-ups must use
    // lower case too.
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = line.find_first_not_of(" \t", colon + 1);
    size_t end = line.find_last_not_of(" \t\r\n");
    // For "X-A:\r\n" start is 4, the carriage return, and end is 3, the colon, so the value is
    // empty rather than a wrapped length.
    std::string value = start == std::string::npos || end < start ? std::string() : line.substr(start, end - start + 1);
    transfer.m_headers.set(String::fromUTF8Lossy(name), String::fromUTF8Lossy(value));
    return length;
}

size_t CurlTransfer::onBody(char* bytes, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<CurlTransfer*>(context);
    size_t length = size * count;
    // The limit itself is allowed: with a limit of 10 and 8 bytes counted, a piece of 2 passes,
    // while a piece of 3 stops the load before the sink sees any of it.
    if (transfer.m_bodyLength + length > transfer.m_rules.maximumBodyLength) {
        transfer.m_tooLong = true;
        return 0; // stops the transfer
    }
    transfer.m_bodyLength += length;
    // Without a sink the body is dropped but still counted against the limit.
    if (transfer.m_sink && !transfer.m_sink(bytes, length)) {
        transfer.m_stopped = true;
        return 0;
    }
    return length;
}

int CurlTransfer::onProgress(void* context, int64_t, int64_t, int64_t, int64_t)
{
    auto& transfer = *static_cast<CurlTransfer*>(context);
    // libcurl also calls this while no data moves, so a stalled load can be cancelled. A non-zero
    // answer aborts it.
    if (transfer.m_stop && transfer.m_stop()) {
        transfer.m_stopped = true;
        return 1;
    }
    return 0;
}

} // namespace pf
