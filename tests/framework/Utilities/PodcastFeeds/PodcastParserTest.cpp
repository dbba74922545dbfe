#include "framework/Utilities/GVPodcastParser.h"
#include "framework/Utilities/GVUTITypes.h"
#include "platform/foundation/Exception.h"
#include "tools/feed-dump/FeedJSON.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

std::string feedsFolder()
{
    return std::string(VOXLET_SOURCE_DIR) + "/tests/framework/Utilities/PodcastFeeds/feeds/";
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

pf::Data feedData(const std::string& name)
{
    std::string bytes = readFile(feedsFolder() + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return pf::Data::fromBytes(bytes);
}

std::shared_ptr<GVPodcastFeed> parse(const std::string& xml, pf::ErrorRef* error = nullptr)
{
    auto parser = GVPodcastParser::create();
    auto feed = parser->parseWithData(pf::Data::fromBytes(xml));
    if (error)
        *error = parser->parseError();
    return feed;
}

struct FixtureCase {
    const char* feed;
    bool parseError;
};

std::ostream& operator<<(std::ostream& out, const FixtureCase& fixture)
{
    return out << fixture.feed << (fixture.parseError ? " (with a parse error)" : "");
}

class PodcastParserFixtures : public testing::TestWithParam<FixtureCase> { };

} // namespace

// Each fixture feed against its expected dump of the whole model.
TEST_P(PodcastParserFixtures, ModelMatchesExpectedDump)
{
    const FixtureCase& fixture = GetParam();
    std::string name = fixture.feed;
    auto parser = GVPodcastParser::create();
    auto feed = parser->parseWithData(feedData(name + ".xml"));
    EXPECT_EQ(fixture.parseError, parser->parseError() != nullptr);
    std::string dump = feedJSON(*feed);
    // Rewrites the expected dumps after a deliberate change of the model; review the difference before committing.
    if (getenv("VOXLET_WRITE_FEED_DUMPS"))
        std::ofstream(feedsFolder() + name + ".json", std::ios::binary) << dump;
    std::string expected = readFile(feedsFolder() + name + ".json");
    EXPECT_EQ(expected, dump);
}

INSTANTIATE_TEST_SUITE_P(Feeds, PodcastParserFixtures,
    testing::Values(FixtureCase { "rss_channel", false }, FixtureCase { "rss_items", false },
        FixtureCase { "rss_enclosures", false }, FixtureCase { "rss_namespace_casings", false },
        FixtureCase { "atom", false }, FixtureCase { "truncated", true }, FixtureCase { "malformed", true },
        FixtureCase { "other_root", false }, FixtureCase { "before_root", false },
        FixtureCase { "external_entity", true }, FixtureCase { "entity_bomb", true }),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.feed); });

TEST(GVPodcastParser, NullDataIsAnInvalidParameter)
{
    auto parser = GVPodcastParser::create();
    try {
        parser->parseWithData(pf::Data());
        FAIL() << "no exception";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ("Invalid parameter not satisfying: feedData", exception.reason().utf8());
    }
}

TEST(GVPodcastParser, EntityBombIsRefused)
{
    auto parser = GVPodcastParser::create();
    auto feed = parser->parseWithData(feedData("entity_bomb.xml"));
    ASSERT_TRUE(parser->parseError());
    EXPECT_EQ(pf::String(pf::XMLParserErrorDomain), parser->parseError()->domain());
    ASSERT_EQ(1u, feed->items().size());
    EXPECT_LT(feed->items()[0]->title().length(), 20'000'000u);
}

TEST(GVPodcastParser, ExternalEntitiesAreNeverRead)
{
    auto parser = GVPodcastParser::create();
    auto feed = parser->parseWithData(feedData("external_entity.xml"));
    std::string dump = feedJSON(*feed);
    EXPECT_EQ(std::string::npos, dump.find("top secret")) << dump;
}

// A parse that stops inside an item leaves the parser at depth 2; the next parse must start clean, or its first
// item-level element would be judged at the old depth and its error would linger.
TEST(GVPodcastParser, ReusedParserStartsEachParseClean)
{
    auto parser = GVPodcastParser::create();
    parser->parseWithData(pf::Data::fromBytes("<rss><channel><item><title>cut"));
    ASSERT_TRUE(parser->parseError());
    EXPECT_EQ(2u, parser->itemElementNestCount());

    auto feed = parser->parseWithData(
        pf::Data::fromBytes("<rss><channel><description>D</description><item><title>T</title></item></channel></rss>"));
    EXPECT_FALSE(parser->parseError());
    EXPECT_EQ(pf::String("D"), feed->feedDescription());
    ASSERT_EQ(1u, feed->items().size());
    EXPECT_EQ(pf::String("T"), feed->items()[0]->title());

    // After an Atom parse with the feed description taken from its title, an RSS podcast summary must not see
    // "title" as the source it may replace.
    parser->parseWithData(
        pf::Data::fromBytes("<feed xmlns='http://www.w3.org/2005/Atom'><title>Atom</title><entry><title>cut"));
    feed = parser->parseWithData(pf::Data::fromBytes("<rss xmlns:p='http://www.melvik.com/dtds/podcast-1.0.dtd'>"
                                                     "<channel><p:summary>S</p:summary></channel></rss>"));
    EXPECT_EQ(pf::String("S"), feed->feedDescription());
    EXPECT_EQ(pf::String("summary"), parser->feedDescriptionSourceElement());
}

TEST(GVPodcastParser, ChannelDescriptionOrder)
{
    const char* head = "<rss xmlns:p='http://www.melvik.com/dtds/podcast-1.0.dtd'><channel>";
    struct Case {
        const char* body;
        const char* description;
    } cases[] = {
        { "<description>D</description><p:summary>S</p:summary>", "S" },
        { "<p:summary>S</p:summary><description>D</description>", "S" },
        { "<p:summary>S</p:summary><p:summary>T</p:summary>", "S" },
        { "<description>D</description><description>E</description>", "D" },
        { "<description>  </description><description>E</description>", "E" },
        { "<description>\n\n</description>", "" },
    };
    for (const auto& c : cases) {
        auto feed = parse(std::string(head) + c.body + "</channel></rss>");
        EXPECT_EQ(pf::String(c.description), feed->feedDescription()) << c.body;
    }
}

TEST(GVPodcastParser, AtomDates)
{
    struct Case {
        const char* text;
        std::optional<double> unixTime;
    } cases[] = {
        { "2019-05-01T10:00:00+02:00", 1556697600.0 },
        { "2019-05-01T10:00:00-01:30", 1556710200.0 },
        { "2019-05-01T10:00:00Z", std::nullopt },
        { "2019-05-01T10:00:00.5+02:00", std::nullopt },
        { "2019-05-01T10:00:00", std::nullopt },
        { "2019-05-01T10:00:00+0200", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto date = GVPodcastParser::dateFromAtomDateString(c.text);
        ASSERT_EQ(c.unixTime.has_value(), date.has_value()) << c.text;
        if (date) {
            EXPECT_EQ(*c.unixTime, date->unixTime()) << c.text;
        }
    }
}

TEST(GVPodcastParser, RSSDates)
{
    auto parser = GVPodcastParser::create();
    struct Case {
        const char* text;
        std::optional<double> unixTime;
    } cases[] = {
        { "Wed, 01 May 2019 10:00:00 GMT", 1556704800.0 },
        { "Wed, 01 May 2019 10:00:00 GMT and more", 1556704800.0 },
        { "Wed, 01 May 2019 10:00:00 PDT", 1556730000.0 },
        { "2019-05-01", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto date = parser->dateFromRSSDateString(c.text);
        ASSERT_EQ(c.unixTime.has_value(), date.has_value()) << c.text;
        if (date) {
            EXPECT_EQ(*c.unixTime, date->unixTime()) << c.text;
        }
    }
}

TEST(GVPodcastParser, TypeIdentifiers)
{
    EXPECT_EQ(pf::String(kGVUTITypePDF), GVPodcastParser::UTIByExtension("PDF"));
    EXPECT_EQ(pf::String(kGVUTITypeEpub), GVPodcastParser::UTIByExtension("epub"));
    EXPECT_EQ(pf::String(kGVUTITypeMovie), GVPodcastParser::UTIByExtension("3gp"));
    EXPECT_EQ(pf::String(kGVUTITypeAudio), GVPodcastParser::UTIByExtension("aiff"));
    EXPECT_TRUE(GVPodcastParser::UTIByExtension("ogg").isNull());
    EXPECT_EQ(pf::String(kGVUTITypeAudio), GVPodcastParser::UTIFromMIMEType("audio/mpeg"));
    EXPECT_EQ(pf::String(kGVUTITypeMovie), GVPodcastParser::UTIFromMIMEType("Video/MP4"));
    EXPECT_EQ(pf::String(kGVUTITypePDF), GVPodcastParser::UTIFromMIMEType("application/pdf"));
    EXPECT_TRUE(GVPodcastParser::UTIFromMIMEType("text/html").isNull());
    EXPECT_TRUE(GVPodcastParser::UTIFromMIMEType("application/x-none").isNull());
    EXPECT_TRUE(GVPodcastParser::UTIFromMIMEType(pf::String()).isNull());
}

TEST(GVPodcastParser, RemoveLastColon)
{
    EXPECT_EQ(pf::String("a:bc"), GVPodcastParser::removeLastColonOfString("a:b:c"));
    EXPECT_EQ(pf::String("abc"), GVPodcastParser::removeLastColonOfString("abc"));
}
