/*
 * Checks how a bag of remote settings is fetched, cached, merged and refreshed, against a local
 * HTTP server and a virtual clock. The fixture serves a property list, and a test may first write
 * a cache file of a chosen age. Making the bag and calling settle() then runs one check on the
 * bag's queue, after which request counts, settings and the cache file can be read. Whether a
 * request goes out depends on the age of the copy and on the reachability flags of the host.
 */
#include "framework/Bag/GVBag.h"
#include "framework/Networking/QXTReachability.h"
#include "framework/Utilities/Data+GVAdditions.h"
#include "platform/dispatch/Clock.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/net/NetworkConditions.h"
#include "platform/net/ReachabilityFlags.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>

namespace {

using pf::FileManager;
using testsupport::LoopbackHttpServer;

// Clock steps and cache ages are in seconds.
constexpr double hour = 3600;

std::string bagDocument(int baseTimeout, int versionTimeout, const char* version = "2.0")
{
    // The host stands under BASE alone and the timeout under both entries, so one document shows a
    // value that is overridden and one that is inherited.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>")
        + "<key>BASE</key><dict><key>timeout</key><integer>" + std::to_string(baseTimeout)
        + "</integer><key>host</key><string>base.example</string></dict>" + "<key>" + version
        + "</key><dict><key>timeout</key><integer>" + std::to_string(versionTimeout) + "</integer></dict>"
        + "</dict></plist>\n";
}

pf::Data bytesOf(const std::string& text)
{
    return pf::Data(text.data(), text.size());
}

class BagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time starts at a fixed instant and moves only when a test moves it, which makes the ages
        // of cache files exact.
        pf::Clock::setVirtual(800000000);
        // The short version given here, 2.0, is the one the bag reports and the entry it lays over
        // BASE.
        pf::Bundle::setMainBundle(
            pf::Bundle::create(container.root(), pf::Dictionary { { pf::Bundle::ShortVersionKey, "2.0" } }));
        pf::net::NetworkConditions::shared().reset();
        // The reset comes first, because setting the flag before it would lose it again.
        setReachable(true);
        server.serve("/bag.plist", { 200, { { "Content-Type", "text/xml" } }, bagDocument(10, 20), 0 });
        url = pf::URL::fromString(pf::String(server.url("/bag.plist")));
    }
    void TearDown() override
    {
        pf::net::NetworkConditions::shared().reset();
        pf::Bundle::setMainBundle(nullptr);
        pf::Clock::setReal();
    }
    static void setReachable(bool reachable)
    {
        // The flags are set for the loopback host on which the test server listens; 0 means
        // unreachable.
        pf::net::NetworkConditions::shared().setFlags(
            "127.0.0.1", reachable ? uint32_t(pf::net::ReachabilityFlagReachable) : 0u);
    }
    // Moves time on and runs one check on the bag's queue, as the timer's next firing would (whichever of the two
    // comes first fetches; the other finds the copy fresh), then waits for the queue.
    static void settle(GVBag& bag, double seconds = 0)
    {
        pf::Clock::advance(seconds);
        // The check runs inside sync(), so a fetch it makes is finished on return and the request
        // count can be read at once.
        bag.queue()->sync([&] { bag.updateBagIfNecessary(); });
    }
    pf::String cachePath() const
    {
        std::string text = url.absoluteString().utf8();
        return pf::StandardFolders::caches() + "/GVBag/" + Data_GVAdditions::md5(bytesOf(text)) + "/bag.plist";
    }
    void writeCache(const std::string& contents, double age)
    {
        pf::String path = cachePath();
        ASSERT_TRUE(FileManager::defaultManager().createDirectory(path.deletingLastPathComponent(), true));
        ASSERT_TRUE(FileManager::defaultManager().writeFile(path, bytesOf(contents)));
        // The age is taken off the virtual present, and the file's modification date is what tells
        // the bag how old its copy is. Call this before making the bag, so that it finds the file.
        ASSERT_TRUE(FileManager::defaultManager().setModificationDate(
            path, pf::Date(pf::Date::now().timeIntervalSinceReferenceDate() - age)));
    }
    std::string cached() const
    {
        auto contents = FileManager::defaultManager().contentsOfFile(cachePath());
        // A marker for a missing file, so that it differs from a file that exists but is empty.
        return contents.isNull() ? std::string("<none>") : std::string(contents.view());
    }

    testsupport::TemporaryContainer container;
    LoopbackHttpServer server;
    pf::URL url;
};

TEST_F(BagTest, TheRunningVersionOverridesTheBase)
{
    auto bag = GVBag::initWithBagURL(url);
    settle(*bag);
    ASSERT_EQ(server.requestCount(), 1u);
    // 20 comes from the 2.0 entry and the host from BASE, which has the only one.
    EXPECT_EQ(bag->valueForKey("timeout").int64Value(), 20);
    EXPECT_EQ(bag->valueForKey("host").stringValue(), "base.example");
    EXPECT_EQ(bag->appVersion(), "2.0");
    EXPECT_EQ(cached(), bagDocument(10, 20));
    // Version 3.0 has no entry in the document, so the timeout stays at the 10 of BASE.
    auto otherVersion = GVBag::parseBagDocument(bytesOf(bagDocument(10, 20)), "3.0");
    ASSERT_TRUE(otherVersion);
    EXPECT_EQ((*otherVersion)["timeout"].int64Value(), 10);
    // The request asked for a fresh answer.
    auto request = server.requests().front();
    EXPECT_EQ(request.headers["cache-control"], "no-cache");
}

TEST_F(BagTest, ACacheFiveHoursOldIsFreshAndOneSixHoursOldIsFetchedAgain)
{
    // Five hours is below the limit and six is above it, which fits 0.9 of a six-hour interval, or
    // 5.4 hours.
    writeCache(bagDocument(1, 2), 5 * hour);
    auto fresh = GVBag::initWithBagURL(url);
    settle(*fresh);
    EXPECT_FALSE(fresh->bagNeedsUpdating());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(fresh->valueForKey("timeout").int64Value(), 2);
    // The first bag is gone before the file they would share is written again.
    fresh.reset();

    writeCache(bagDocument(3, 4), 6 * hour);
    auto stale = GVBag::initWithBagURL(url);
    EXPECT_TRUE(stale->bagNeedsUpdating());
    EXPECT_EQ(stale->valueForKey("timeout").int64Value(), 4); // the cached copy until the fetch is in
    settle(*stale);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(stale->valueForKey("timeout").int64Value(), 20);
    EXPECT_FALSE(stale->bagNeedsUpdating());

    // Later checks of the timer fetch again once 0.9 of the interval has passed, not before.
    settle(*stale, 5 * hour);
    // Five hours after the fetch is still short of 5.4; the further hour makes six, and the second
    // request goes out.
    EXPECT_EQ(server.requestCount(), 1u);
    settle(*stale, 1 * hour);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(BagTest, NothingIsRequestedWhileTheHostIsUnreachable)
{
    setReachable(false);
    // A copy 100 hours old is long due, so the missing requests can only be due to the unreachable
    // host.
    writeCache(bagDocument(1, 2), 100 * hour);
    auto bag = GVBag::initWithBagURL(url);
    settle(*bag);
    EXPECT_EQ(bag->valueForKey("missing", pf::Value("fallback")).stringValue(), "fallback");
    settle(*bag, 24 * hour);
    EXPECT_EQ(server.requestCount(), 0u);
    // An old copy still supplies the settings; its age decides about fetching, not about use.
    EXPECT_EQ(bag->valueForKey("timeout").int64Value(), 2);

    // Reachability coming back is a reason to look again.
    setReachable(true);
    pf::NotificationCenter::defaultCenter()->post(kReachabilityChangedNotification);
    settle(*bag);
    // The notification and settle() both give the bag a reason to check, yet one request is made,
    // as the copy is fresh after the first fetch.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(BagTest, AMissingKeyAnswersTheDefaultAndAStaleBagQueuesARefresh)
{
    writeCache(bagDocument(1, 2), 5 * hour);
    auto bag = GVBag::initWithBagURL(url);
    settle(*bag);
    EXPECT_EQ(bag->valueForKey("absent", pf::Value(7)).int64Value(), 7);
    EXPECT_EQ(bag->valueForKeyPath("absent.deeper", pf::Value(8)).int64Value(), 8);
    // A missing key alone asks for nothing while the copy is fresh.
    EXPECT_EQ(server.requestCount(), 0u);
    // 5 + 0.5 = 5.5 hours, just past the limit of 5.4.
    pf::Clock::advance(0.5 * hour); // stale now, before the timer's next check
    // The default is answered at once; the refresh this lookup sets off runs later on the queue.
    EXPECT_EQ(bag->valueForKey("absent", pf::Value(7)).int64Value(), 7);
    // An empty block waits for the queued refresh. settle() would run a check of its own and hide
    // which of the two made the request.
    bag->queue()->sync([] {});
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(BagTest, DocumentsThatAreNotBagsGiveNoSettings)
{
    struct Case {
        const char* name;
        std::string document;
    };
    // The first case has a matching 2.0 entry and is still refused: without a BASE dictionary
    // there are no settings at all.
    const Case cases[] = {
        { "no BASE",
            "<plist version=\"1.0\"><dict><key>2.0</key><dict><key>timeout</key><integer>20</integer></dict>"
            "</dict></plist>" },
        { "BASE not a dictionary", "<plist version=\"1.0\"><dict><key>BASE</key><string>x</string></dict></plist>" },
        { "root not a dictionary", "<plist version=\"1.0\"><array><string>BASE</string></array></plist>" },
        { "not a property list", "<html>503</html>" },
        { "empty", "" },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(GVBag::parseBagDocument(bytesOf(c.document), "2.0")) << c.name;

    // A version entry that is not a dictionary overrides nothing.
    auto settings = GVBag::parseBagDocument(
        bytesOf("<plist version=\"1.0\"><dict><key>BASE</key><dict><key>timeout</key><integer>10</integer></dict>"
                "<key>2.0</key><string>20</string></dict></plist>"),
        "2.0");
    ASSERT_TRUE(settings);
    EXPECT_EQ((*settings)["timeout"].int64Value(), 10);

    // The same refused document now takes the whole way through the server, and with no cached
    // copy the bag is left without values.
    server.serve("/bag.plist", { 200, {}, cases[0].document, 0 });
    auto bag = GVBag::initWithBagURL(url);
    settle(*bag);
    EXPECT_FALSE(bag->values());
}

TEST_F(BagTest, AnErrorPageReplacesTheCacheAndCountsAsAFetchButKeepsTheSettings)
{
    writeCache(bagDocument(1, 2), 6 * hour);
    server.serve("/bag.plist", { 503, { { "Content-Type", "text/html" } }, "<html>busy</html>", 0 });
    auto bag = GVBag::initWithBagURL(url);
    settle(*bag);
    EXPECT_EQ(server.requestCount(), 1u);
    // The body is stored whatever its status, but it does not parse as a bag, so the 2 from the
    // earlier copy stays in force. The fetch still counts, and the next one is not due until the
    // interval has run again.
    EXPECT_EQ(cached(), "<html>busy</html>");
    EXPECT_EQ(bag->valueForKey("timeout").int64Value(), 2);
    EXPECT_FALSE(bag->bagNeedsUpdating());
}

TEST_F(BagTest, AnEmptyAnswerIsNotAFetch)
{
    server.serve("/bag.plist", { 200, {}, "", 0 });
    auto bag = GVBag::initWithBagURL(url);
    settle(*bag);
    EXPECT_EQ(server.requestCount(), 1u);
    // With an empty body nothing is written and no date is set, so the bag is still due and a
    // later check may ask again.
    EXPECT_FALSE(bag->lastFetchDate());
    EXPECT_TRUE(bag->bagNeedsUpdating());
    EXPECT_EQ(cached(), "<none>");
}

TEST_F(BagTest, AChunkedAnswerIsReadWhole)
{
    // The 7 has the server send the body in pieces, where the other answers have 0. The timeout of
    // 30 differs from the fixture's 20, so it can only come from this answer.
    server.serve("/bag.plist", { 200, {}, bagDocument(10, 30), 7 });
    auto bag = GVBag::initWithBagURL(url);
    settle(*bag);
    EXPECT_EQ(bag->valueForKey("timeout").int64Value(), 30);
    EXPECT_EQ(cached(), bagDocument(10, 30));
}

} // namespace
