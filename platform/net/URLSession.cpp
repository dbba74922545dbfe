/*
 * Performs a load with CurlTransfer on the calling thread, gathering the whole body in memory
 * before returning it. The asynchronous form runs the same blocking call on a detached thread,
 * then posts the outcome to a queue.
 */
#include "platform/net/URLSession.h"

#include "platform/net/CurlTransfer.h"

#include <string>
#include <thread>

namespace pf::net {

Data URLSession::sendSynchronousRequest(const URLRequest& request, HTTPURLResponse* response, ErrorRef* error)
{
    CurlTransfer::Rules rules;
    rules.url = request.url;
    rules.method = request.httpMethod;
    rules.reloadIgnoringCache = request.cachePolicy == URLRequestReloadIgnoringLocalCacheData;
    for (const auto& [name, value] : request.headerFields)
        rules.headers.emplace_back(name, value.stringValue());
    // The request's time-out bounds the whole load, and so any stretch of it.
    rules.idleTimeout = request.timeoutInterval;
    rules.deadline = request.timeoutInterval;
    rules.maximumBodyLength = request.maximumBodyLength;
    std::string body;
    CurlTransfer transfer(std::move(rules), [&](const char* bytes, size_t length) {
        body.append(bytes, length);
        return true;
    });
    ErrorRef failure = transfer.perform();
    // Filled in before the failure check, so a caller also gets whatever the transfer has recorded
    // of a failed load.
    if (response) {
        response->url = transfer.effectiveURL();
        response->statusCode = transfer.statusCode();
        response->headerFields = transfer.headers();
    }
    if (failure) {
        setError(error, failure);
        // Bytes received before the failure are dropped, not returned as a partial body.
        return Data();
    }
    return Data(body.data(), body.size());
}

void URLSession::dataTaskWithRequest(const URLRequest& request, dispatch::QueueRef queue, Completion completion)
{
    if (!queue)
        queue = dispatch::Queue::global();
    // The request is copied because the caller's reference may be gone before the thread reads it.
    std::thread([request, queue, completion = std::move(completion)] {
        HTTPURLResponse response;
        ErrorRef error;
        Data body = sendSynchronousRequest(request, &response, &error);
        // Captured by value, since the thread's locals may end before the queue runs this.
        queue->async([body, response, error, completion] { completion(body, response, error); });
    }).detach();
}

} // namespace pf::net
