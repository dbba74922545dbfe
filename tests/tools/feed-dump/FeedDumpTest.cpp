/*
 * Runs the feed-dump tool as a child process and judges it by its exit status and its output.
 * Sources are files in a folder made for the test, fixtures from the source tree, or routes of a
 * local HTTP server that SetUp() fills. A table of cases covers the sources that fail or need
 * care, and single tests cover the options, large files and compressed bodies.
 */
#include "tests/support/FixtureHttpServer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 when the command could not be started, and is -1 too when the shell did not exit
    // normally.
    int status { -1 };
    std::string output; // standard output and standard error together
};

// Runs the tool with the arguments (quoted for the shell), bounded in time so that a tool that blocks fails the case
// (status 124) instead of holding the suite.
ToolRun runTool(const std::string& arguments)
{
    ToolRun run;
    std::string command = std::string("timeout 30 '") + FEED_DUMP_TOOL + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    size_t read;
    // Reads to the end before pclose(), so a tool that writes more than the pipe holds is not left
    // waiting for a reader.
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), read);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Holds for text without a single quote of its own, which would end the quoting early.
std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

std::string fixture(const std::string& name)
{
    return std::string(VOXLET_SOURCE_DIR) + "/tests/framework/Utilities/PodcastFeeds/feeds/" + name;
}

// Its two items are what the case an_upper_case_scheme counts.
const std::string smallFeed = "<?xml version='1.0'?><rss version='2.0'><channel><title>Small</title>"
                              "<item><title>One</title></item><item><title>Two</title></item></channel></rss>";

// Sets up one good feed and three answers that the tool has to turn down: a redirect to itself, a
// redirect from http to a file URL, and a body labelled gzip that is 200 letters and lacks the
// gzip signature.
void serveHostileRoutes(testsupport::FixtureHttpServer& server)
{
    testsupport::FixtureHttpServer::Route small;
    small.body = smallFeed;
    server.setRoute("/small.xml", small);
    testsupport::FixtureHttpServer::Route loop;
    loop.status = 302;
    loop.redirectTo = "/loop";
    server.setRoute("/loop", loop);
    testsupport::FixtureHttpServer::Route toFile;
    toFile.status = 302;
    toFile.headers = { "Location: file:///etc/passwd" };
    server.setRoute("/to-file", toFile);
    testsupport::FixtureHttpServer::Route badGzip;
    badGzip.body = std::string(200, 'n');
    badGzip.headers = { "Content-Encoding: gzip" };
    server.setRoute("/bad-gzip", badGzip);
}

// Gives each test a new folder and a server with the routes above. The members are public because
// the lambdas of SourceCase, which stand outside the class, use path() and server.
class FeedDumpTest : public testing::Test {
public:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "feed-dump-XXXXXX").string();
        // A fatal failure here makes the test framework skip the test's body.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        serveHostileRoutes(server);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string path(const std::string& name) const { return (m_folder / name).string(); }
    void write(const std::string& name, const std::string& contents) const
    {
        // The temporary stream closes at the end of the statement, so the tool finds the whole
        // file when it runs next.
        std::ofstream(path(name), std::ios::binary) << contents;
    }

    fs::path m_folder;
    testsupport::FixtureHttpServer server;
};

// One row of the table. The arguments come from a function because the rows are built before any
// test runs, when neither the folder nor the server's address exists.
struct SourceCase {
    const char* name;
    // Makes the source in the folder (or names one) and answers the arguments.
    std::function<std::string(FeedDumpTest&)> arguments;
    int status;
    // A part of what the tool writes.
    const char* says;
};

// The test framework prints a failing parameter through this operator, by its name instead of its
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SourceCase& c)
{
    return out << c.name;
}

class FeedDumpSources : public FeedDumpTest, public testing::WithParamInterface<SourceCase> { };

// What is not a regular feed file is reported with its reason and a failing status, never a crash or a hang; a
// failed load is reported with the transport's own error; a URL's scheme is read in any letter case.
TEST_P(FeedDumpSources, ReportEachSourceByItsOwnReason)
{
    const SourceCase& c = GetParam();
    ToolRun run = runTool(c.arguments(*this));
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
    // Applies to every row, the successful ones too: a parser's complaint must not stand in for
    // the source's own reason or come along with it.
    EXPECT_EQ(std::string::npos, run.output.find("Extra content at the end of the document")) << run.output;
}

// Adds whole items until the text is longer than atLeast, and leaves their number in items. An
// item takes 1060 bytes plus the digits of its number, so 10'500'000 gives 9870 items, titled 0 to
// 9869.
std::string bigFeed(size_t atLeast, int& items)
{
    std::string xml = "<rss><channel><title>Large</title>";
    items = 0;
    while (xml.size() <= atLeast) {
        xml += "<item><title>Item " + std::to_string(items++) + "</title><description>" + std::string(1000, 'x')
            + "</description></item>";
    }
    return xml + "</channel></rss>";
}

// The last argument makes each row's name part of the test's name, so names keep to letters,
// digits and underscores and may not repeat.
INSTANTIATE_TEST_SUITE_P(FeedDump, FeedDumpSources,
    testing::Values(SourceCase { "a_folder", [](FeedDumpTest& t) { return quoted(t.path("")); }, 1, "Is a directory" },
        SourceCase { "a_FIFO",
            [](FeedDumpTest& t) {
                ::mkfifo(t.path("fifo").c_str(), 0600);
                // Nothing opens the other end, so a plain open for reading would block until the
                // time limit and give 124 instead of the expected 1.
                return quoted(t.path("fifo"));
            },
            1, "Not a regular file" },
        SourceCase { "dev_zero", [](FeedDumpTest&) { return std::string("/dev/zero"); }, 1, "Not a regular file" },
        SourceCase { "a_missing_file", [](FeedDumpTest& t) { return quoted(t.path("missing.xml")); }, 1,
            "No such file or directory" },
        SourceCase { "a_fixture_quietly", [](FeedDumpTest&) { return "--quiet " + quoted(fixture("rss_items.xml")); },
            0, "rss: 4 items" },
        SourceCase { "an_upper_case_scheme",
            [](FeedDumpTest& t) {
                std::string url = t.server.urlFor("/small.xml");
                return "--quiet " + quoted("HTTP" + url.substr(4));
            },
            0, "rss: 2 items" },
        SourceCase { "a_refused_connection", [](FeedDumpTest&) { return std::string("http://127.0.0.1:1/feed.xml"); },
            1, "cannot load http://127.0.0.1:1/feed.xml: Failed to connect" },
        SourceCase {
            "a_redirect_loop", [](FeedDumpTest& t) { return quoted(t.server.urlFor("/loop")); }, 1, "redirects" },
        SourceCase { "a_redirect_to_a_file", [](FeedDumpTest& t) { return quoted(t.server.urlFor("/to-file")); }, 1,
            "\"file\" not supported" },
        SourceCase { "a_body_that_does_not_decode",
            [](FeedDumpTest& t) { return quoted(t.server.urlFor("/bad-gzip")); }, 1, "cannot load" },
        SourceCase { "another_scheme", [](FeedDumpTest&) { return std::string("ftp://127.0.0.1/feed.xml"); }, 1,
            "Only http and https" }),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

} // namespace

// Reads one feed twice, without and with --extension-namespace, to show that the option decides
// whether the p:author element counts, then tries command lines that must be refused.
TEST_F(FeedDumpTest, CommandLineOptions)
{
    std::string feed = "<rss xmlns:p='https://pods.example/dtds/podcast-1.0.dtd'><channel><p:author>Someone</p:author>"
                       "</channel></rss>";
    write("other-host.xml", feed);
    ToolRun usual = runTool(quoted(path("other-host.xml")));
    EXPECT_EQ(0, usual.status) << usual.output;
    EXPECT_NE(std::string::npos, usual.output.find("\"author\": null")) << usual.output;

    ToolRun named = runTool("--extension-namespace https://pods.example " + quoted(path("other-host.xml")));
    EXPECT_EQ(0, named.status) << named.output;
    EXPECT_NE(std::string::npos, named.output.find("\"author\": \"Someone\"")) << named.output;

    std::string file = quoted(path("other-host.xml"));
    // In order: a namespace with a path after its host, one that is no URL, the option without a
    // value, an unknown option, no source, and two sources. All expect 2, which sets a wrong
    // command line apart from the 1 of a source that fails.
    for (const std::string& wrong :
        { "--extension-namespace https://pods.example/dtds " + file, "--extension-namespace not-a-host " + file,
            std::string("--extension-namespace"), "--loud " + file, std::string(), file + " " + file }) {
        ToolRun refused = runTool(wrong);
        EXPECT_EQ(2, refused.status) << wrong << ": " << refused.output;
        EXPECT_NE(std::string::npos, refused.output.find("usage: feed-dump")) << wrong;
    }
}

// A feed file of more than ten million bytes parses as the same bytes do over http.
TEST_F(FeedDumpTest, FilesOverTenMillionBytesParse)
{
    int items = 0;
    std::string feed = bigFeed(10'500'000, items);
    write("big.xml", feed);
    testsupport::FixtureHttpServer::Route big;
    big.body = feed;
    big.chunkSize = 1 << 20;
    server.setRoute("/big.xml", big);
    // Compared with the whole output, standard error included, so a warning beside the right count
    // fails the test as well.
    std::string expected = "rss: " + std::to_string(items) + " items\n";
    for (const std::string& source : { quoted(path("big.xml")), quoted(server.urlFor("/big.xml")) }) {
        ToolRun run = runTool("--quiet " + source);
        EXPECT_EQ(0, run.status) << source << ": " << run.output;
        EXPECT_EQ(expected, run.output) << source;
    }
}

// gzip of a feed head, then this many spaces, then its end: a small body that decodes to a large one.
std::string gzipOfSpacedFeed(size_t spaces)
{
    z_stream stream {};
    // Window bits of 15 ask for the largest window, and the added 16 makes zlib write a gzip
    // header and trailer instead of its own.
    EXPECT_EQ(Z_OK, deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY));
    std::string compressed;
    // Feeds one piece into the shared stream. A full out buffer may mean that more output is
    // pending, so it calls deflate() again until some room is left over.
    auto deflatePiece = [&](const std::string& piece, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream.avail_in = static_cast<uInt>(piece.size());
        char out[1 << 16];
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    deflatePiece("<?xml version='1.0'?><rss version='2.0'><channel><title>Spaced</title>", Z_NO_FLUSH);
    // The spaces go in by blocks of 1 MiB with the last one cut to fit: 2.5 MiB are fed as 1, 1
    // and 0.5.
    std::string block(1 << 20, ' ');
    for (size_t done = 0; done < spaces; done += block.size())
        deflatePiece(block.substr(0, std::min(block.size(), spaces - done)), Z_NO_FLUSH);
    // The item follows the spaces, so a reader counts it only after decoding all of them; Z_FINISH
    // also writes the gzip trailer.
    deflatePiece("<item><title>After</title></item></channel></rss>", Z_FINISH);
    deflateEnd(&stream);
    return compressed;
}

// A body that decodes far beyond any real feed is refused once it passes the bound, whatever it arrived as.
TEST_F(FeedDumpTest, DecodedBodiesAreBounded)
{
    testsupport::FixtureHttpServer::Route bomb;
    bomb.body = gzipOfSpacedFeed(size_t(129) << 20);
    bomb.headers = { "Content-Encoding: gzip" };
    // Keeps the compressed body under 1 MiB while it decodes to more than 129 MiB, so the refusal
    // below must come from the decoded size.
    ASSERT_LT(bomb.body.size(), size_t(1) << 20);
    server.setRoute("/bomb.xml", bomb);
    ToolRun run = runTool("--quiet " + quoted(server.urlFor("/bomb.xml")));
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("longer than allowed")) << run.output;

    // The same shape with 8 MiB of spaces has to pass, which shows that the bound, not the
    // compression or the long run of spaces, stopped the first body.
    testsupport::FixtureHttpServer::Route within;
    within.body = gzipOfSpacedFeed(size_t(8) << 20);
    within.headers = { "Content-Encoding: gzip" };
    server.setRoute("/within.xml", within);
    run = runTool("--quiet " + quoted(server.urlFor("/within.xml")));
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("rss: 1 items\n", run.output);
}

// The summary names the feed's kind and its item count. Comparing the whole output shows that
// --quiet leaves out the parsed feed.
TEST_F(FeedDumpTest, QuietParsesWithoutPrinting)
{
    ToolRun run = runTool("--quiet " + quoted(fixture("atom.xml")));
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("atom: 3 items\n", run.output);
}
