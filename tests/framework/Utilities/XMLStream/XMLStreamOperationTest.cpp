/*
 * Drives the streaming feed parse end to end against a local HTTP server whose routes say how a
 * body is sent: whole, in pieces, stalled, cut off or redirected. Most tests go through stream(),
 * which starts a parse and pumps the main queue until the completion has run; tests that cancel or
 * set limits build the operation themselves and queue it on the main operation queue. One test
 * drives the URL loader alone to show that suspending it holds the transfer back. A failed parse
 * still completes and still has a feed, so a completion does not mean success and the error has to
 * be checked separately.
 */
#include "framework/Utilities/GVPodcastParser.h"
#include "framework/Utilities/GVXMLStreamOperation.h"
#include "platform/dispatch/Testing.h"
#include "platform/net/URLLoader.h"
#include "tests/support/FixtureHttpServer.h"
#include "tools/feed-dump/FeedJSON.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>

namespace {

// A file that cannot be opened gives an empty string, not a failure, so a caller that depends on
// the content has to check for that itself.
std::string fixtureFeed(const std::string& name)
{
    std::ifstream file(
        std::string(VOXLET_SOURCE_DIR) + "/tests/framework/Utilities/PodcastFeeds/feeds/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A feed of many items, well over the stream buffer and the download limit.
std::string largeFeed(int items)
{
    std::string xml = "<?xml version='1.0'?><rss version='2.0'><channel><title>Large</title>";
    for (int index = 0; index < items; ++index) {
        std::string n = std::to_string(index);
        // The 400 filler bytes dominate the size: with tags and numbers, 600 items come to roughly
        // 288,000 bytes.
        xml += "<item><title>Item " + n + "</title><guid>g" + n + "</guid><description>" + std::string(400, 'x')
            + "</description></item>";
    }
    return xml + "</channel></rss>";
}

// The defaults describe a plain response with no chunk size, stall, cut or redirect. Fields
// without a parameter here, such as headers and pieceDelaySeconds, are set on the returned route
// by the tests that need them.
testsupport::FixtureHttpServer::Route route(int status, std::string body, size_t chunkSize = 0, double stall = 0,
    size_t cutAfter = std::string::npos, std::string redirectTo = {})
{
    testsupport::FixtureHttpServer::Route route;
    route.status = status;
    route.body = std::move(body);
    route.chunkSize = chunkSize;
    route.stallSeconds = stall;
    route.cutAfter = cutAfter;
    route.redirectTo = std::move(redirectTo);
    return route;
}

// What one streamed parse left behind. The feed stays null if the completion never ran, and
// completions is a count, not a flag, so that a repeated call can be told from a single one.
struct StreamResult {
    std::shared_ptr<GVPodcastFeed> feed;
    pf::ErrorRef error;
    int completions { 0 };
};

// Streams through the parser and drains the main queue until the completion has run (and a moment longer, so a
// second completion would be seen).
StreamResult stream(const std::string& url)
{
    auto parser = GVPodcastParser::create();
    auto result = std::make_shared<StreamResult>();
    std::mutex mutex;
    std::atomic<int> completions { 0 };
    parser->parseStreamFromURL(pf::URL::fromString(url), [&, result](std::shared_ptr<GVPodcastFeed> feed) {
        // The feed is stored before the counter goes up, so once the waiting loop sees a count
        // above zero the result is already in place.
        std::lock_guard lock(mutex);
        result->feed = feed;
        ++completions;
    });
    bool done = pf::testing::runMainUntil([&] { return completions.load() > 0; }, 20);
    EXPECT_TRUE(done) << url;
    pf::testing::runMainUntil([] { return false; }, 0.2);
    std::lock_guard lock(mutex);
    result->completions = completions;
    // The completion hands over only the feed; the error has to be read from the parser
    // afterwards.
    result->error = parser->parseError();
    return *result;
}

// The test framework builds a new fixture object for each test, so routes and request counts start
// afresh every time.
class XMLStreamOperationTest : public testing::Test {
protected:
    testsupport::FixtureHttpServer server;
};

} // namespace

// Pieces of 100 bytes can end inside a tag, an attribute value or a multi-byte character.
// Comparing the JSON of the streamed model with that of a parse from memory exposes anything lost
// or doubled at such a boundary.
TEST_F(XMLStreamOperationTest, StreamedInHundredBytePiecesGivesTheModelOfTheWholeData)
{
    for (const char* name : { "rss_items.xml", "rss_enclosures.xml", "atom.xml", "rss_channel.xml" }) {
        std::string bytes = fixtureFeed(name);
        ASSERT_FALSE(bytes.empty());
        server.setRoute("/feed.xml", route(200, bytes, 100));
        auto streamed = stream(server.urlFor("/feed.xml"));
        auto whole = GVPodcastParser::create()->parseWithData(pf::Data::fromBytes(bytes));
        ASSERT_TRUE(streamed.feed) << name;
        EXPECT_EQ(1, streamed.completions) << name;
        EXPECT_FALSE(streamed.error) << name;
        EXPECT_EQ(feedJSON(*whole), feedJSON(*streamed.feed)) << name;
    }
}

TEST_F(XMLStreamOperationTest, LargeDocumentInOnePieceReachesTheParserWhole)
{
    std::string bytes = largeFeed(600);
    // Guards the premise of the test: if the buffer limit were raised past a quarter of this body,
    // the test would no longer show that a document far larger than the buffer gets through.
    ASSERT_GT(bytes.size(), 4 * GVXMLStreamOperation::maximumBufferedBytes);
    server.setRoute("/large.xml", route(200, bytes));
    auto streamed = stream(server.urlFor("/large.xml"));
    ASSERT_TRUE(streamed.feed);
    EXPECT_FALSE(streamed.error);
    ASSERT_EQ(600u, streamed.feed->items().size());
    EXPECT_EQ(pf::String("Item 599"), streamed.feed->items().back()->title());
}

// An error page must never pass for an empty feed: the parse stops with the status as its error.
TEST_F(XMLStreamOperationTest, ErrorStatusStopsTheParseWithAnError)
{
    for (int status : { 404, 500 }) {
        // The error body is itself a well-formed feed with a title, so the null title checked
        // below shows that the body was not parsed, which an empty or broken body could not prove.
        server.setRoute("/missing.xml", route(status, "<rss><channel><title>Error page</title></channel></rss>"));
        auto streamed = stream(server.urlFor("/missing.xml"));
        ASSERT_TRUE(streamed.feed);
        EXPECT_EQ(1, streamed.completions);
        ASSERT_TRUE(streamed.error) << status;
        EXPECT_EQ(pf::String(pf::URLErrorDomain), streamed.error->domain());
        EXPECT_EQ(status, streamed.error->userInfo()["HTTPStatusCode"].int64Value());
        EXPECT_TRUE(streamed.feed->title().isNull());
    }
}

TEST_F(XMLStreamOperationTest, RedirectToAnErrorStatusIsAnError)
{
    // The zeros and npos only fill the positions before the redirect target. The status reported
    // must be that of the last response, 404, not the 302 on the way.
    server.setRoute("/moved.xml", route(302, "", 0, 0, std::string::npos, "/gone.xml"));
    server.setRoute("/gone.xml", route(404, "gone"));
    auto streamed = stream(server.urlFor("/moved.xml"));
    ASSERT_TRUE(streamed.error);
    EXPECT_EQ(404, streamed.error->userInfo()["HTTPStatusCode"].int64Value());
}

TEST_F(XMLStreamOperationTest, RedirectToAFeedIsFollowed)
{
    server.setRoute("/moved.xml", route(302, "", 0, 0, std::string::npos, "/feed.xml"));
    server.setRoute("/feed.xml", route(200, fixtureFeed("rss_channel.xml")));
    auto streamed = stream(server.urlFor("/moved.xml"));
    EXPECT_FALSE(streamed.error);
    EXPECT_EQ(pf::String("Harbour Sounds"), streamed.feed->title());
}

// A download cut off mid-body ends the input early: the feed so far, the parser's error, one completion.
TEST_F(XMLStreamOperationTest, CutOffDownloadCompletesOnceWithTheFeedSoFar)
{
    std::string bytes = largeFeed(50);
    size_t cut = bytes.find("<item><title>Item 10<");
    // The marker starts item 10, and its opening tags, title text and closing title tag take 28
    // bytes. Cutting 30 bytes in therefore leaves a complete title followed by the first two bytes
    // of the guid tag.
    server.setRoute("/cut.xml", route(200, bytes, 512, 0, cut + 30));
    auto streamed = stream(server.urlFor("/cut.xml"));
    ASSERT_TRUE(streamed.feed);
    EXPECT_EQ(1, streamed.completions);
    EXPECT_TRUE(streamed.error);
    // Items 0 to 9 arrived whole and item 10 was open at the cut, which makes 11: an unfinished
    // item is kept in the feed.
    ASSERT_EQ(11u, streamed.feed->items().size());
    EXPECT_EQ(pf::String("Item 9"), streamed.feed->items()[9]->title());
}

TEST_F(XMLStreamOperationTest, StalledServerStillCompletes)
{
    // A stall of half a second in a body sent 64 bytes at a time must be taken neither for the end
    // of the document nor for a failure.
    server.setRoute("/slow.xml", route(200, fixtureFeed("rss_channel.xml"), 64, 0.5));
    auto streamed = stream(server.urlFor("/slow.xml"));
    EXPECT_FALSE(streamed.error);
    EXPECT_EQ(pf::String("Harbour Sounds"), streamed.feed->title());
}

// Once the parse has returned (here at an early error), the rest of the download is dropped, not read to its end.
TEST_F(XMLStreamOperationTest, TransferStopsOnceTheParseHasReturned)
{
    // The mismatched closing tag makes the parse fail within the first few bytes, while 48 MiB of
    // spaces are still to come.
    std::string bytes = "<rss><channel><title>Bad</titel>" + std::string(48 * 1024 * 1024, ' ') + "</rss>";
    server.setRoute("/bad.xml", route(200, bytes, 64 * 1024));
    auto streamed = stream(server.urlFor("/bad.xml"));
    EXPECT_TRUE(streamed.error);
    EXPECT_EQ(1, streamed.completions);
    // Whatever the socket buffers took is far below the whole body.
    pf::testing::runMainUntil([] { return false; }, 0.5);
    // Half the body, about 24 MiB, leaves ample room for what was already in flight when the parse
    // ended, yet a download read to its end would exceed it.
    EXPECT_LT(server.lastBodyBytesSent(), bytes.size() / 2);
}

TEST_F(XMLStreamOperationTest, CancelledOperationStillRunsAndCompletes)
{
    server.setRoute("/feed.xml", route(200, fixtureFeed("rss_channel.xml")));
    auto parser = GVPodcastParser::create();
    auto operation = GVXMLStreamOperation::operationWithURL(pf::URL::fromString(server.urlFor("/feed.xml")), parser);
    std::atomic<int> completions { 0 };
    operation->setCompletionBlock([&] { ++completions; });
    pf::dispatch::OperationQueue::main()->addOperation(operation);
    // The operation waits on the main queue, which runs only when the test pumps it below, so the
    // cancel arrives before the start. The single request counted at the end shows that it loaded
    // all the same.
    operation->cancel();
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return completions.load() > 0; }, 20));
    EXPECT_EQ(1, completions.load());
    EXPECT_EQ(1, server.requestCount());
}

TEST_F(XMLStreamOperationTest, UnreachableServerCompletesWithAnError)
{
    // Relies on nothing listening on port 1 of the local machine, so the connection is refused.
    // The feed still exists but has no items.
    auto streamed = stream("http://127.0.0.1:1/feed.xml");
    EXPECT_EQ(1, streamed.completions);
    EXPECT_TRUE(streamed.error);
    EXPECT_TRUE(streamed.feed->items().empty());
}

TEST_F(XMLStreamOperationTest, OnlyHttpAndHttpsAreLoaded)
{
    // A local file must end in an error through the normal completion path, not be read and not
    // leave the caller waiting.
    auto streamed = stream("file:///etc/hostname");
    EXPECT_EQ(1, streamed.completions);
    EXPECT_TRUE(streamed.error);
}

namespace {

// Suspends its loader from inside the first delivery and then just counts. The members are atomic
// because the callbacks run on the loader's own queue while the test thread polls them.
class PieceCounter : public pf::URLLoaderDelegate {
public:
    void loaderDidReceiveData(pf::URLLoader& loader, const pf::Data& data) override
    {
        // Only the first piece suspends; if every piece did, the load could not finish after the
        // test's single resume.
        if (pieces++ == 0)
            loader.setSuspended(true);
        bytes += data.size();
    }
    void loaderDidFinishLoading(pf::URLLoader&) override { finished = true; }
    std::atomic<int> pieces { 0 };
    std::atomic<size_t> bytes { 0 };
    std::atomic<bool> finished { false };
};

} // namespace

// A suspended load takes no further piece until it is resumed, so a slow reader bounds what is held for it.
TEST_F(XMLStreamOperationTest, SuspendedLoaderHoldsTheTransfer)
{
    std::string body(512 * 1024, 'a');
    server.setRoute("/big", route(200, body, 8 * 1024));
    auto counter = std::make_shared<PieceCounter>();
    pf::URLRequest request;
    request.url = pf::URL::fromString(server.urlFor("/big"));
    auto loader = pf::URLLoader::create(request, counter, pf::dispatch::Queue::create("loader-test"));
    loader->start();
    pf::testing::runMainUntil([&] { return counter->pieces.load() > 0; }, 10);
    // Gives further pieces time to arrive, so that a count still at 1 means the suspension held
    // and not that the test looked too early.
    pf::testing::runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(1, counter->pieces.load());
    EXPECT_FALSE(counter->finished.load());
    loader->setSuspended(false);
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return counter->finished.load(); }, 10));
    // The full byte count shows that the pause neither dropped nor repeated data.
    EXPECT_EQ(body.size(), counter->bytes.load());
}

namespace {

// One way for a download to fail, with the limits to run it under and the error code it must end
// in.
struct TransportCase {
    const char* name;
    // A path on the fixture server, or a whole URL.
    std::string source;
    // In bytes. The cases that test something else use 1 << 20, well above any body served here,
    // so this limit cannot be what stops them.
    uint64_t maximumDocumentLength;
    // In seconds, for the load as a whole and not for the gap between two pieces, so a server that
    // keeps sending slowly still runs into it.
    double deadline;
    int64_t code;
    // Items of the document that reached the parser before the failure (SIZE_MAX: as many as the pieces brought).
    size_t items;
};

std::ostream& operator<<(std::ostream& out, const TransportCase& c)
{
    return out << c.name;
}

class TransportFailures : public XMLStreamOperationTest, public testing::WithParamInterface<TransportCase> { };

} // namespace

// A failed download ends the parse with the transport's own error after the bytes that arrived, not with what the
// parser makes of a document cut short; a document past the bound and a load past its deadline end too.
TEST_P(TransportFailures, EndTheParseWithTheirOwnError)
{
    const TransportCase& c = GetParam();
    std::string head = "<?xml version='1.0'?><rss version='2.0'><channel><title>Hostile</title>";
    std::string item = "<item><title>t</title><guid>g</guid></item>";
    std::string items;
    for (int index = 0; index < 2000; ++index)
        items += item;
    // The route redirects to itself, so only the loader's limit on redirects ends the load.
    auto loop = route(302, "", 0, 0, std::string::npos, "/loop");
    server.setRoute("/loop", loop);
    auto toFile = route(302, "");
    toFile.headers = { "Location: file:///etc/passwd" };
    server.setRoute("/to-file", toFile);
    // The body is plain XML labelled as gzip, so decoding fails before anything reaches the parser
    // and no item is expected.
    auto badGzip = route(200, head + item);
    badGzip.headers = { "Content-Encoding: gzip" };
    server.setRoute("/bad-gzip", badGzip);
    server.setRoute("/long", route(200, head + items + "</channel></rss>", 4096));
    // The body is 330 bytes sent 2 at a time, so at 0.2 seconds a piece it would take about 33
    // seconds. At the 1.5 second deadline only some 16 bytes have arrived, still inside the XML
    // declaration, hence no items.
    auto drip = route(200, head + item + std::string(200, ' ') + "</channel></rss>", 2);
    drip.pieceDelaySeconds = 0.2;
    server.setRoute("/drip", drip);

    // A leading slash marks a path on the fixture server, whose address is known only at run time;
    // anything else is used as a complete URL.
    std::string url = c.source[0] == '/' ? server.urlFor(c.source) : c.source;
    auto parser = GVPodcastParser::create();
    auto operation = GVXMLStreamOperation::operationWithURL(pf::URL::fromString(url), parser);
    // Both limits are set before the operation is queued, so they are in place when the load
    // starts.
    operation->setMaximumDocumentLength(c.maximumDocumentLength);
    operation->setTimeoutIntervalForResource(c.deadline);
    std::atomic<int> completions { 0 };
    operation->setCompletionBlock([&] { ++completions; });
    auto start = std::chrono::steady_clock::now();
    pf::dispatch::OperationQueue::main()->addOperation(operation);
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return completions.load() > 0; }, 20));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    ASSERT_TRUE(parser->parseError());
    EXPECT_EQ(pf::String(pf::URLErrorDomain), parser->parseError()->domain())
        << parser->parseError()->localizedDescription().utf8();
    EXPECT_EQ(c.code, parser->parseError()->code()) << parser->parseError()->localizedDescription().utf8();
    // How many items fit under the length bound depends on how the pieces fall, so that case
    // leaves the count open.
    if (c.items != SIZE_MAX)
        EXPECT_EQ(c.items, parser->parsedFeed()->items().size());
}

// The lambda turns each case name into part of the test name, so names must be unique and use only
// letters, digits and underscores. In the bound case 2000 items of 43 bytes make 86,000 bytes,
// more than twice the 40,000 allowed.
INSTANTIATE_TEST_SUITE_P(XMLStreamOperation, TransportFailures,
    testing::Values(TransportCase { "a_refused_connection", "http://127.0.0.1:1/feed.xml", 1 << 20, 10,
                        pf::URLErrorCannotConnectToHost, 0 },
        TransportCase { "a_redirect_loop", "/loop", 1 << 20, 10, pf::URLErrorHTTPTooManyRedirects, 0 },
        TransportCase { "a_redirect_to_a_file", "/to-file", 1 << 20, 10, pf::URLErrorUnsupportedURL, 0 },
        TransportCase {
            "a_body_that_does_not_decode", "/bad-gzip", 1 << 20, 10, pf::URLErrorCannotDecodeContentData, 0 },
        TransportCase {
            "a_document_past_the_bound", "/long", 40000, 10, pf::URLErrorDataLengthExceedsMaximum, SIZE_MAX },
        TransportCase { "a_drip_past_the_deadline", "/drip", 1 << 20, 1.5, pf::URLErrorTimedOut, 0 }),
    [](const testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

// A document far below the bound, delivered steadily, is not cut by it.
TEST_F(XMLStreamOperationTest, DocumentsBelowTheBoundLoadWhole)
{
    // The default bound must stay at 100 MiB or more. The document below is only about 960,000
    // bytes, so this check is what pins the limit itself.
    EXPECT_GE(GVXMLStreamOperation::defaultMaximumDocumentLength, uint64_t(100) << 20);
    std::string bytes = largeFeed(2000);
    server.setRoute("/large.xml", route(200, bytes, 8192));
    auto streamed = stream(server.urlFor("/large.xml"));
    EXPECT_FALSE(streamed.error);
    EXPECT_EQ(2000u, streamed.feed->items().size());
}
