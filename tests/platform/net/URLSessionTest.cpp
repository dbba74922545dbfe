/*
 * Loads URLs through URLSession from a loopback HTTP server running in the test, then checks both
 * what the caller gets back and what the server saw. Most tests use the synchronous call, which
 * returns the body and fills the optional response and error pointers; the last one uses a data
 * task with a completion handler on a queue. Failures are recognised by null data together with an
 * error.
 */
#include "platform/net/URLSession.h"

#include "platform/dispatch/Semaphore.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace {

using namespace pf::net;
using testsupport::LoopbackHttpServer;

URLRequest requestFor(const std::string& url)
{
    URLRequest request;
    request.url = pf::URL::fromString(pf::String(url));
    return request;
}

TEST(URLSession, LoadsStatusHeadersAndBody)
{
    LoopbackHttpServer server;
    server.serve("/doc", { 201, { { "X-Answer", "42" } }, "hello", 0 });
    HTTPURLResponse response;
    pf::ErrorRef error;
    pf::Data body = URLSession::sendSynchronousRequest(requestFor(server.url("/doc")), &response, &error);
    ASSERT_FALSE(error) << error->description().utf8();
    EXPECT_EQ(std::string(body.view()), "hello");
    EXPECT_EQ(response.statusCode, 201);
    // The server sends "X-Answer" and the lookup uses lower case, so header names must be found
    // without regard to the case sent.
    EXPECT_EQ(response.headerFields["x-answer"].stringValue(), "42");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    // The default cache policy adds no cache header; the next test shows the policy that does.
    EXPECT_EQ(server.requests()[0].headers.count("cache-control"), 0u);
}

TEST(URLSession, ChunkedBodiesAndTheIgnoreCachePolicy)
{
    LoopbackHttpServer server;
    std::string text(10000, 'x');
    server.serve("/chunked", { 200, {}, text, 333 });
    auto request = requestFor(server.url("/chunked"));
    request.cachePolicy = URLRequestReloadIgnoringLocalCacheData;
    pf::Data body = URLSession::sendSynchronousRequest(request);
    EXPECT_EQ(std::string(body.view()), text);
    EXPECT_EQ(server.requests()[0].headers["cache-control"], "no-cache");
    EXPECT_EQ(server.requests()[0].headers["pragma"], "no-cache");
}

TEST(URLSession, RefusesWhatItMustNotLoad)
{
    LoopbackHttpServer server;
    server.serve("/big", { 200, {}, std::string(5000, 'b'), 0 });
    auto big = requestFor(server.url("/big"));
    // The body is 5000 bytes against a limit of 1000. Exceeding the limit yields null data and an
    // error, not the first 1000 bytes.
    big.maximumBodyLength = 1000;
    pf::ErrorRef error;
    EXPECT_TRUE(URLSession::sendSynchronousRequest(big, nullptr, &error).isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLErrorDataLengthExceedsMaximum);

    for (const char* url : { "file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/" }) {
        // Cleared for each URL so that an error left from the previous load cannot satisfy the
        // check below.
        error = nullptr;
        EXPECT_TRUE(URLSession::sendSynchronousRequest(requestFor(url), nullptr, &error).isNull()) << url;
        ASSERT_TRUE(error) << url;
        EXPECT_EQ(error->code(), URLErrorUnsupportedURL) << url;
    }

    // A TLS handshake with something that is not a verified server fails; nothing is loaded over it. The plain server
    // never answers the handshake, so the request's own short time-out ends it.
    error = nullptr;
    auto https = requestFor("https://127.0.0.1:" + std::to_string(server.port()) + "/big");
    https.timeoutInterval = 1;
    EXPECT_TRUE(URLSession::sendSynchronousRequest(https, nullptr, &error).isNull());
    // The exact code is not checked here, only that the load failed with an error.
    EXPECT_TRUE(error);
}

TEST(URLSession, AnUnreachablePortIsAConnectionError)
{
    uint16_t closedPort;
    {
        // The server lives just long enough to supply a port number. Leaving the block destroys
        // it, so the request below goes to a port it no longer listens on.
        LoopbackHttpServer server;
        closedPort = server.port();
    }
    pf::ErrorRef error;
    EXPECT_TRUE(URLSession::sendSynchronousRequest(
        requestFor("http://127.0.0.1:" + std::to_string(closedPort) + "/"), nullptr, &error)
                    .isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLErrorCannotConnectToHost);
}

TEST(URLSession, DataTasksCompleteOnTheirQueue)
{
    LoopbackHttpServer server;
    server.serve("/async", { 200, {}, "later", 0 });
    auto queue = pf::dispatch::Queue::create("url-session-test");
    // Starting at zero makes wait() block until the handler signals.
    auto done = std::make_shared<pf::dispatch::Semaphore>(0);
    std::string received;
    bool onQueue = false;
    // The handler captures locals by reference, so the test must not return before it has run; the
    // wait below ensures that.
    URLSession::dataTaskWithRequest(requestFor(server.url("/async")), queue,
        [&](const pf::Data& body, const HTTPURLResponse& response, const pf::ErrorRef& error) {
            received = std::string(body.view());
            // One flag combines three checks made inside the handler: the right queue, status 200
            // and no error.
            onQueue = queue->isCurrent() && response.statusCode == 200 && !error;
            // Signalling comes last, because the waiting thread reads both results as soon as it
            // wakes.
            done->signal();
        });
    done->wait();
    EXPECT_EQ(received, "later");
    EXPECT_TRUE(onQueue);
}

} // namespace
