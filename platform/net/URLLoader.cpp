/*
 * Runs one load on a detached thread: start() spawns run(), which drives a CurlTransfer and turns
 * its progress into delegate calls on the loader's queue. The body callback delivers the response
 * ahead of the first piece, hands the piece over synchronously, then parks while the loader is
 * suspended. Cancellation is an atomic flag that the transfer callbacks, the parked thread and the
 * queued delegate calls each check for themselves.
 */
#include "platform/net/URLLoader.h"

#include "platform/net/CurlTransfer.h"

#include <thread>

namespace pf {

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
    // The exchange lets one call through even when several threads race here, and a loader cannot
    // be started again.
    if (m_started.exchange(true))
        return;
    // The thread holds the loader until the transfer is over.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void URLLoader::cancel()
{
    m_cancelled = true;
    // Taking the lock keeps the notification from falling between the waiter's check of the flag
    // and its sleep, which would leave it parked.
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
        // Checked on the queue rather than when posting, so a cancel() also silences calls already
        // queued.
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

void URLLoader::deliverResponse(const CurlTransfer& transfer)
{
    // Called for each piece and again after a successful end; the first call wins.
    if (m_responseDelivered)
        return;
    m_responseDelivered = true;
    URLResponse response;
    response.statusCode = transfer.statusCode();
    response.url = transfer.effectiveURL();
    response.headers = transfer.headers();
    deliver([&](URLLoaderDelegate& delegate) { delegate.loaderDidReceiveResponse(*this, response); }, true);
}

void URLLoader::run()
{
    CurlTransfer::Rules rules;
    rules.url = m_request.url;
    rules.method = m_request.method;
    rules.headers = m_request.headers;
    rules.reloadIgnoringCache = m_request.cachePolicy == URLRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    rules.idleTimeout = m_request.timeoutInterval;
    rules.deadline = m_request.resourceTimeoutInterval;
    rules.maximumBodyLength = m_request.maximumBodyLength;
    // The body callback needs the transfer that is still being constructed, so it reaches it
    // through this pointer, set before perform().
    CurlTransfer* current = nullptr;
    CurlTransfer transfer(
        std::move(rules),
        [&](const char* bytes, size_t length) {
            if (m_cancelled)
                return false;
            deliverResponse(*current);
            Data piece(bytes, length);
            deliver([&](URLLoaderDelegate& delegate) { delegate.loaderDidReceiveData(*this, piece); }, true);
            waitWhileSuspended();
            // cancel() ends the wait too, so the flag is read again.
            return !m_cancelled.load();
        },
        [this] { return m_cancelled.load(); });
    current = &transfer;
    ErrorRef error = transfer.perform();
    if (!error) {
        // A response without a body (an error status, say) still reaches the delegate.
        deliverResponse(transfer);
        deliver([this](URLLoaderDelegate& delegate) { delegate.loaderDidFinishLoading(*this); }, false);
    } else {
        // Nothing waits for this call, so the error is captured by value; deliver() keeps the
        // loader alive for it.
        deliver([this, error](URLLoaderDelegate& delegate) { delegate.loaderDidFailWithError(*this, error); }, false);
    }
}

} // namespace pf
