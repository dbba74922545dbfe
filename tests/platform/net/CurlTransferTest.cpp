/*
 * Runs the same HTTP loads through two clients, URLSession and URLLoader, and expects the same
 * body or the same error from both. A Load is turned into each client's own request type, and the
 * result is reduced to an Outcome that the tests compare. The session call blocks, whereas the
 * loader reports to a Collector while the test thread waits on its semaphore. The parameterised
 * cases share one fixture server, and the header test starts its own so that it can inspect what
 * arrived.
 */
#include "platform/net/CurlTransfer.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLSession.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/LoopbackHttpServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using testsupport::FixtureHttpServer;

// What one load through a client came to.
struct Outcome {
    pf::ErrorRef error;
    int64_t status { 0 };
    std::string body;
    double seconds { 0 };
};

// Times are in seconds. The loader takes both of them, while the session is given just the
// deadline. Rows fill the fields by position, so { "/big", {}, 10, 10, 1000 } sets both times to
// 10 and the body bound to 1000 bytes.
struct Load {
    std::string url;
    std::vector<std::pair<pf::String, pf::String>> headers;
    double timeout { 10 };
    double deadline { 10 };
    uint64_t maximumBodyLength { 1 << 20 };
};

Outcome throughSession(const Load& load)
{
    pf::net::URLRequest request;
    request.url = pf::URL::fromString(pf::String(load.url));
    for (const auto& [name, value] : load.headers)
        request.headerFields.set(name, pf::Value(value));
    // The session's one time-out bounds the whole load.
    request.timeoutInterval = load.deadline;
    request.maximumBodyLength = load.maximumBodyLength;
    Outcome outcome;
    pf::net::HTTPURLResponse response;
    auto start = std::chrono::steady_clock::now();
    pf::Data body = pf::net::URLSession::sendSynchronousRequest(request, &response, &outcome.error);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.status = response.statusCode;
    // Null data becomes an empty string, so body alone does not tell a failed load from an empty
    // reply; error does.
    outcome.body = body.isNull() ? std::string() : std::string(body.view());
    return outcome;
}

// Gathers the loader's callbacks for a waiting test thread. The mutex guards outcome, and done is
// signalled on either ending, success or failure.
class Collector : public pf::URLLoaderDelegate {
public:
    void loaderDidReceiveResponse(pf::URLLoader&, const pf::URLResponse& response) override
    {
        std::lock_guard lock(mutex);
        outcome.status = response.statusCode;
    }
    void loaderDidReceiveData(pf::URLLoader&, const pf::Data& data) override
    {
        std::lock_guard lock(mutex);
        // A body can arrive in several pieces, so each one is appended.
        outcome.body.append(data.view());
    }
    void loaderDidFinishLoading(pf::URLLoader&) override { done.signal(); }
    void loaderDidFailWithError(pf::URLLoader&, const pf::ErrorRef& error) override
    {
        {
            // The inner block releases the lock before the signal, since the woken thread takes
            // the same mutex to read outcome.
            std::lock_guard lock(mutex);
            outcome.error = error;
        }
        done.signal();
    }
    std::mutex mutex;
    Outcome outcome;
    pf::dispatch::Semaphore done { 0 };
};

Outcome throughLoader(const Load& load)
{
    pf::URLRequest request;
    request.url = pf::URL::fromString(pf::String(load.url));
    request.headers = load.headers;
    request.timeoutInterval = load.timeout;
    request.resourceTimeoutInterval = load.deadline;
    request.maximumBodyLength = load.maximumBodyLength;
    auto collector = std::make_shared<Collector>();
    auto start = std::chrono::steady_clock::now();
    auto loader = pf::URLLoader::create(request, collector, pf::dispatch::Queue::create("curl-transfer-test"));
    loader->start();
    // The wait is bounded so that a load that never ends cannot hang the run. A time-out here is
    // recorded but does not return, and the lock below then guards the copy against late
    // callbacks.
    EXPECT_TRUE(collector->done.wait(30));
    std::lock_guard lock(collector->mutex);
    Outcome outcome = collector->outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

FixtureHttpServer::Route route(int status, std::string body)
{
    FixtureHttpServer::Route route;
    route.status = status;
    route.body = std::move(body);
    return route;
}

// errorCode decides which fields count: at 0 the body is compared, otherwise the code and
// description are, and body is not looked at.
struct RuleCase {
    const char* name;
    Load load;
    // 0 for a load that succeeds.
    int64_t errorCode;
    // A part of the error's description, the transport's own words.
    const char* description;
    std::string body;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const RuleCase& c)
{
    return out << c.name;
}

// Both clients run one set-up: the same load fails in the same way through either, with the transport's own error.
class SharedTransferRules : public testing::TestWithParam<RuleCase> {
protected:
    static void SetUpTestSuite()
    {
        server = new FixtureHttpServer;
        server->setRoute("/ok", route(200, "fine"));
        auto loop = route(302, "");
        // The route leads to itself, so the load can end only through a limit.
        loop.redirectTo = "/loop";
        server->setRoute("/loop", loop);
        // Builds a chain that counts down: /hops-1 leads to /ok and /hops-3 to /hops-2, so
        // starting at /hops-10 takes ten redirects and at /hops-11 eleven.
        for (int hop = 1; hop <= 11; ++hop) {
            auto step = route(302, "");
            step.redirectTo = hop == 1 ? "/ok" : "/hops-" + std::to_string(hop - 1);
            server->setRoute("/hops-" + std::to_string(hop), step);
        }
        auto toFile = route(302, "");
        toFile.headers = { "Location: file:///etc/passwd" };
        server->setRoute("/to-file", toFile);
        // The header promises gzip, but the body is 200 plain letters, so decoding has to fail.
        auto badGzip = route(200, std::string(200, 'n'));
        badGzip.headers = { "Content-Encoding: gzip" };
        server->setRoute("/bad-gzip", badGzip);
        server->setRoute("/big", route(200, std::string(5000, 'b')));
        // 400 bytes in pieces of 2 make 200 pieces, and at 0.25 s apart they need about 50 s. Data
        // keeps coming well within the 10 s timeout, so it takes the 1.5 s deadline to stop this
        // load.
        auto drip = route(200, std::string(400, ' '));
        drip.chunkSize = 2;
        drip.pieceDelaySeconds = 0.25;
        server->setRoute("/drip", drip);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

public:
    static std::string url(const char* path) { return server ? server->urlFor(path) : std::string(); }
    static FixtureHttpServer* server;
};

FixtureHttpServer* SharedTransferRules::server = nullptr;

// Ten redirects succeed and eleven fail, which pins the limit. The 5000 bytes of /big likewise
// overrun their bound of 1000.
std::vector<RuleCase> ruleCases()
{
    // The URLs are made once the server runs; the paths stand in for them until then.
    return {
        { "a_plain_load", { "/ok", {} }, 0, "", "fine" },
        { "ten_redirects", { "/hops-10", {} }, 0, "", "fine" },
        { "eleven_redirects", { "/hops-11", {} }, pf::URLErrorHTTPTooManyRedirects, "redirects", "" },
        { "a_redirect_loop", { "/loop", {} }, pf::URLErrorHTTPTooManyRedirects, "redirects", "" },
        { "a_redirect_to_a_file", { "/to-file", {} }, pf::URLErrorUnsupportedURL, "file", "" },
        { "a_body_that_does_not_decode", { "/bad-gzip", {} }, pf::URLErrorCannotDecodeContentData, "", "" },
        { "a_body_past_the_bound", { "/big", {}, 10, 10, 1000 }, pf::URLErrorDataLengthExceedsMaximum, "longer", "" },
        { "a_drip_past_the_deadline", { "/drip", {}, 10, 1.5 }, pf::URLErrorTimedOut, "", "" },
        { "a_refused_connection", { "http://127.0.0.1:1/", {} }, pf::URLErrorCannotConnectToHost, "127.0.0.1", "" },
        { "an_upper_case_scheme", { "HTTP:", {} }, 0, "", "fine" },
        { "a_file_URL", { "file:///etc/passwd", {} }, pf::URLErrorUnsupportedURL, "", "" },
    };
}

TEST_P(SharedTransferRules, BothClientsAnswerAlike)
{
    // GetParam returns a const reference, so the case is copied before its URL is filled in.
    RuleCase c = GetParam();
    // "HTTP:" is a marker for the address of /ok with its first four letters in capitals. A
    // leading slash means a path on the fixture server, and any other URL is used as written.
    if (c.load.url == "HTTP:") {
        c.load.url = url("/ok");
        c.load.url.replace(0, 4, "HTTP");
    } else if (c.load.url[0] == '/') {
        c.load.url = url(c.load.url.c_str());
    }
    for (bool session : { true, false }) {
        SCOPED_TRACE(session ? "URLSession" : "URLLoader");
        Outcome outcome = session ? throughSession(c.load) : throughLoader(c.load);
        if (c.errorCode == 0) {
            // The streamed text is evaluated only if the expectation fails, so a null error is not
            // dereferenced.
            EXPECT_FALSE(outcome.error) << outcome.error->localizedDescription().utf8();
            EXPECT_EQ(c.body, outcome.body);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(pf::String(pf::URLErrorDomain), outcome.error->domain());
        EXPECT_EQ(c.errorCode, outcome.error->code()) << outcome.error->localizedDescription().utf8();
        EXPECT_NE(std::string::npos, outcome.error->localizedDescription().utf8().find(c.description))
            << outcome.error->localizedDescription().utf8();
        // Eight seconds is below the ten-second defaults, so a client that waits them out before
        // failing is caught here.
        EXPECT_LT(outcome.seconds, 8.0);
    }
}

// A header whose value holds a line break would start another header: neither client sends it, and the load goes on.
TEST(CurlTransfer, NeitherClientSendsAHeaderWithALineBreak)
{
    testsupport::LoopbackHttpServer server;
    server.serve("/doc", { 200, {}, "fine", 0 });
    // The first value carries a line break and a second header. X-Kept is ordinary and shows that
    // the rest of the list still goes out.
    Load load { server.url("/doc"), { { "X-Split", "a\r\nX-Injected: b" }, { "X-Kept", "k" } } };
    for (bool session : { true, false }) {
        SCOPED_TRACE(session ? "URLSession" : "URLLoader");
        Outcome outcome = session ? throughSession(load) : throughLoader(load);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ("fine", outcome.body);
    }
    auto requests = server.requests();
    ASSERT_EQ(2u, requests.size());
    // The server's map is keyed in lower case. A count of 0 for x-split shows that the whole
    // header is left out, not just cut at the break.
    for (const auto& request : requests) {
        EXPECT_EQ(0u, request.headers.count("x-injected"));
        EXPECT_EQ(0u, request.headers.count("x-split"));
        EXPECT_EQ("k", request.headers.at("x-kept"));
    }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CurlTransfer, SharedTransferRules, testing::ValuesIn(ruleCases()),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

} // namespace
