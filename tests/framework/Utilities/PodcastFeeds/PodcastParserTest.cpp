/*
 * Feeds podcast XML to GVPodcastParser and compares the model it fills with stored dumps, fixed
 * values or a general reader that serves as reference. The fixture suite runs each feed file
 * through parseWithData and through an XML parser that has GVPodcastParser as its delegate, and
 * compares the feedJSON dumps. Other tests build short feeds inline, often through parse(), or
 * call the parser's readers for dates, types and addresses directly. Where the parser has a quick
 * path, the general reader is asked for the same text and must give the same answer. The namespace
 * test changes process-wide settings and resets them when it ends.
 */
#include "framework/Utilities/GVPodcastParser.h"
#include "framework/Utilities/GVUTITypes.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/StandardFolders.h"
#include "platform/text/DateFormatter.h"
#include "tools/feed-dump/FeedJSON.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

// The fixtures are read from the source tree, and dumps rewritten by ModelMatchesExpectedDump go
// back there. The slash at the end lets callers append a file name.
std::string feedsFolder()
{
    return std::string(VOXLET_SOURCE_DIR) + "/tests/framework/Utilities/PodcastFeeds/feeds/";
}

// A file that cannot be opened reads as an empty string, without an error; feedData turns that
// into a test failure, and a missing dump fails the comparison with the real one. Binary mode
// keeps the line ends of the feeds as they are.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

pf::Data feedData(const std::string& name)
{
    std::string bytes = readFile(feedsFolder() + name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_FALSE(bytes.empty()) << name;
    return pf::Data::fromBytes(bytes);
}

// The feed comes back also when the parse failed, holding what was read up to the error, so a
// caller who cares must pass error. It is set to null after a whole parse.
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
    // What the parser must report beside the model; the dump is compared either way, so a broken
    // feed still has an expected model of what was read before the break.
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
    // The stream above is a temporary, closed at the end of its statement, so a rewritten dump is
    // complete when it is read here. With the variable set and the file written, the comparison
    // therefore passes whatever the model holds.
    std::string expected = readFile(feedsFolder() + name + ".json");
    EXPECT_EQ(expected, dump);
}

// Each name stands for a feed and its dump and is also the name of the test, so it must be unique
// and made of letters, digits and underscores. Among the entity feeds, an error is expected from
// the external general entity and from the entity bomb, but not from the external parameter
// entity.
INSTANTIATE_TEST_SUITE_P(Feeds, PodcastParserFixtures,
    testing::Values(FixtureCase { "rss_channel", false }, FixtureCase { "rss_items", false },
        FixtureCase { "rss_enclosures", false }, FixtureCase { "rss_namespace_casings", false },
        FixtureCase { "atom", false }, FixtureCase { "truncated", true }, FixtureCase { "malformed", true },
        FixtureCase { "other_root", false }, FixtureCase { "before_root", false },
        FixtureCase { "external_entity", true }, FixtureCase { "entity_bomb", true },
        FixtureCase { "external_parameter_entity", false }, FixtureCase { "rss_atom_links", false }),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.feed); });

namespace {

// Hands the podcast parser the string events only, as the XML parser makes them for a delegate that takes no bytes.
class StringEventsOnly : public pf::XMLParserDelegate {
public:
    explicit StringEventsOnly(std::shared_ptr<GVPodcastParser> target)
        : m_target(std::move(target))
    {
    }
    // Events that are not overridden in this class stay with the base class and do not reach the
    // target through it. That is what makes the target work from these string forms of the element
    // events.
    void parserDidStartElement(pf::XMLParser& parser, const pf::String& name, const pf::String& uri,
        const pf::String& qualifiedName, const pf::Dictionary& attributes) override
    {
        m_target->parserDidStartElement(parser, name, uri, qualifiedName, attributes);
    }
    void parserDidEndElement(
        pf::XMLParser& parser, const pf::String& name, const pf::String& uri, const pf::String& qualifiedName) override
    {
        m_target->parserDidEndElement(parser, name, uri, qualifiedName);
    }
    void parserFoundCharacterBytes(pf::XMLParser& parser, std::string_view utf8) override
    {
        m_target->parserFoundCharacterBytes(parser, utf8);
    }
    void parserFoundCDATA(pf::XMLParser& parser, const pf::Data& bytes) override
    {
        m_target->parserFoundCDATA(parser, bytes);
    }
    void parserParseErrorOccurred(pf::XMLParser& parser, const pf::ErrorRef& error) override
    {
        m_target->parserParseErrorOccurred(parser, error);
    }
    void parserDidEndDocument(pf::XMLParser& parser) override { m_target->parserDidEndDocument(parser); }

private:
    std::shared_ptr<GVPodcastParser> m_target;
};

// The dump of the model a fresh podcast parser fills as the XML parser's delegate, taking the byte events or only
// the string events.
std::string dumpThroughXMLParser(const pf::Data& data, bool processNamespaces, bool stringEvents)
{
    auto podcastParser = GVPodcastParser::create();
    // This local keeps the delegate alive through the parse, whatever hold the XML parser has on
    // it, and podcastParser keeps the model within reach for the dump.
    std::shared_ptr<pf::XMLParserDelegate> delegate = podcastParser;
    if (stringEvents)
        delegate = std::make_shared<StringEventsOnly>(podcastParser);
    pf::XMLParser parser(data);
    parser.setDelegate(delegate);
    parser.setShouldProcessNamespaces(processNamespaces);
    parser.parse();
    // The error goes into the text as well, so one comparison covers the model and whether the
    // parse failed.
    return feedJSON(*podcastParser->parsedFeed()) + (podcastParser->parseError() ? " (error)" : "");
}

} // namespace

// The string events and the byte events fill the same model, with namespaces processed or not.
TEST_P(PodcastParserFixtures, StringEventsFillTheModelAsByteEventsDo)
{
    pf::Data data = feedData(std::string(GetParam().feed) + ".xml");
    for (bool processNamespaces : { true, false }) {
        std::string fromBytes = dumpThroughXMLParser(data, processNamespaces, false);
        EXPECT_EQ(fromBytes, dumpThroughXMLParser(data, processNamespaces, true)) << processNamespaces;
        // The stored dumps are those of parseWithData, so this ties the delegate route to it.
        // Without namespace processing the model may differ from the stored one, and only the two
        // kinds of events are held against each other.
        if (processNamespaces)
            EXPECT_EQ(readFile(feedsFolder() + GetParam().feed + ".json") + (GetParam().parseError ? " (error)" : ""),
                fromBytes);
    }
}

// Enclosure attributes in the forms that the byte events read straight from their bytes, and in the others.
TEST(GVPodcastParser, EnclosureAttributesReadAsTheirTexts)
{
    struct Case {
        // The address is trimmed and split at the question mark. In the part before it an e with
        // an acute accent becomes %E9, its code point and not its two UTF-8 bytes, while the
        // parameters keep the character unescaped.
        const char* url;
        const char* length;
        const char* enclosureURL;
        // Null means that the address has no question mark, an empty text that nothing follows it.
        const char* parameters;
        // The length is read as the number at the head of the text: " 42" gives 42, "+7" gives 7,
        // "12abc" gives 12, and an empty text gives 0. Twenty nines exceed the range and give
        // INT64_MAX.
        uint64_t byteSize;
    } cases[] = {
        { "https://cdn.example/a.mp3?x=1", "12345678", "https://cdn.example/a.mp3", "x=1", 12345678 },
        { "https://cdn.example/a.mp3", "0012", "https://cdn.example/a.mp3", nullptr, 12 },
        { "https://cdn.example/a.mp3?", " 42", "https://cdn.example/a.mp3", "", 42 },
        { "\thttps://cdn.example/a.mp3?x=1\n", "+7", "https://cdn.example/a.mp3", "x=1", 7 },
        { "https://cdn.example/\xC3\xA9t\xC3\xA9.mp3?q=\xC3\xA9", "12abc", "https://cdn.example/%E9t%E9.mp3",
            "q=\xC3\xA9", 12 },
        { "https://cdn.example/a.mp3", "99999999999999999999", "https://cdn.example/a.mp3", nullptr, INT64_MAX },
        { "https://cdn.example/a.mp3", "", "https://cdn.example/a.mp3", nullptr, 0 },
    };
    for (const auto& c : cases) {
        // The texts go into the XML unescaped, so a new case must not contain a double quote, an
        // ampersand or an opening angle bracket of its own.
        std::string xml = std::string("<rss><channel><item><title>T</title><enclosure url=\"") + c.url + "\" length=\""
            + c.length + "\" type=\"audio/mpeg\"/></item></channel></rss>";
        auto feed = parse(xml);
        ASSERT_EQ(1u, feed->items().size()) << c.url;
        const GVPodcastFeedItem& item = *feed->items()[0];
        EXPECT_EQ(pf::String(c.enclosureURL), item.enclosureURL()) << c.url;
        EXPECT_EQ(c.parameters ? pf::String(c.parameters) : pf::String(), item.enclosureParameterString()) << c.url;
        EXPECT_EQ(c.byteSize, item.byteSize()) << c.length;
        EXPECT_EQ(pf::String("audio/mpeg"), item.mimeType()) << c.url;
        pf::Data data = pf::Data::fromBytes(xml);
        EXPECT_EQ(dumpThroughXMLParser(data, true, false), dumpThroughXMLParser(data, true, true)) << c.url;
    }
}

// Durations and episode numbers read from the collected bytes as the platform's number reading reads their text.
TEST(GVPodcastParser, DurationsAndNumbersReadAsTheirTexts)
{
    // The list mixes plain forms with broken ones. "1:02:03", "62:03" and "3723" spell the same
    // 3,723 seconds, since 3600 + 2 * 60 + 3 and 62 * 60 + 3 both give it. Others have empty
    // pieces, stray spaces, signs, numbers beyond 32 or 64 bits, or no digits.
    const char* texts[] = { "1:02:03", "62:03", "3723", "", ":", "1::3", "::", " 1:02", "1:02 ", "01:02:03.5", "+5",
        "-3", "0012", "12abc", "999999999", "9999999999", "1:9999999999", "99999999999999999999", "9223372036854775807",
        "\xC3\xA9", "1:2:3:4" };
    for (const char* text : texts) {
        std::string xml = std::string("<rss xmlns:p='http://www.melvik.com/dtds/podcast-1.0.dtd'><channel><item>")
            + "<title>T</title><p:duration>" + text + "</p:duration><p:season>" + text + "</p:season></item>"
            + "</channel></rss>";
        auto feed = parse(xml);
        ASSERT_EQ(1u, feed->items().size()) << text;
        const GVPodcastFeedItem& item = *feed->items()[0];
        pf::String string(text);
        // A text with more than two colons is not taken as a duration: "1:2:3:4" splits into four
        // pieces, and the parser must give 0, whatever the helper would make of it.
        size_t pieces = string.components(":").size();
        double duration = pieces <= 3 ? String_GVAdditions::durationWithHMSString(string) : 0;
        EXPECT_EQ(duration, item.duration()) << text;
        // Season numbers start at 1, so "-3" gives 0. A reading of INT64_MAX also gives 0, as that
        // is where numbers too large to hold end up; "999999999" is kept as it is.
        int64_t season = string.longLongValue();
        EXPECT_EQ(season >= 1 && season != INT64_MAX ? season : 0, item.seasonNumber()) << text;
    }
}

TEST(GVPodcastParser, NullDataIsAnInvalidParameter)
{
    auto parser = GVPodcastParser::create();
    try {
        // The default Data is null, which is a misuse by the caller and raises an exception,
        // unlike broken XML, which ends in parseError and a feed.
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
    // The parse stops with an error of the XML parser's domain, yet the item begun before it stays
    // in the feed. The bound on its title shows that the entities were not expanded without limit.
    ASSERT_EQ(1u, feed->items().size());
    EXPECT_LT(feed->items()[0]->title().length(), 20'000'000u);
}

// A feed from memory goes to libxml2 in pieces, as a streamed one does, so that its limits hold per node: a feed of
// more than ten million bytes parses whole.
TEST(GVPodcastParser, FeedsOverTenMillionBytesParseFromMemory)
{
    std::string xml = "<rss><channel><title>Large</title>";
    int items = 0;
    // Each item adds about 2,060 bytes, so the loop makes a little over 5,000 of them and no
    // single node comes near ten million bytes; only the feed as a whole exceeds that.
    while (xml.size() <= 10'500'000) {
        xml += "<item><title>Item " + std::to_string(items++) + "</title><description>" + std::string(2000, 'x')
            + "</description></item>";
    }
    xml += "</channel></rss>";
    pf::ErrorRef error;
    auto feed = parse(xml, &error);
    // The message after << is built only when the check fails, so error is not dereferenced while
    // it is null.
    EXPECT_FALSE(error) << error->localizedDescription().utf8();
    ASSERT_EQ(static_cast<size_t>(items), feed->items().size());
    // The last title shows that the end of the feed was read too; items was counted up after its
    // last use, hence the minus one.
    EXPECT_EQ(pf::String("Item " + std::to_string(items - 1)), feed->items().back()->title());
}

// The podcast extension namespace stands behind the scheme and host of the setting: the user default, or the
// environment variable, which wins; anything not of the form "scheme://host" leaves the usual one.
TEST(GVPodcastParser, ExtensionNamespaceComesFromTheSetting)
{
    // The author element is the probe: the model has an author only if the parser takes this
    // namespace for the extension's.
    auto feedWithNamespace = [](const std::string& uri) {
        return "<rss xmlns:p='" + uri + "'><channel><p:author>Author</p:author></channel></rss>";
    };
    struct Case {
        const char* userDefault;
        const char* environment;
        const char* namespaceURI;
        // Whether the namespace must be recognized under the setting. A setting replaces the usual
        // scheme and host instead of adding to them, so the usual namespace gives false beside a
        // valid one. The path is compared without regard to case, and a setting with a path of its
        // own is ignored.
        bool melvik;
    } cases[] = {
        { nullptr, nullptr, "http://www.melvik.com/dtds/podcast-1.0.dtd", true },
        { nullptr, nullptr, "https://pods.example/DTDs/PodCast-1.0.dtd", false },
        { "https://pods.example", nullptr, "https://pods.example/DTDs/PodCast-1.0.dtd", true },
        { "https://pods.example", nullptr, "http://www.melvik.com/dtds/podcast-1.0.dtd", false },
        { nullptr, "https://pods.example", "https://pods.example/dtds/podcast-1.0.dtd", true },
        { "https://other.example", "https://pods.example", "https://pods.example/DTDs/Podcast-1.0.dtd", true },
        { "https://pods.example/path", nullptr, "http://www.melvik.com/dtds/podcast-1.0.dtd", true },
        { "not a namespace", nullptr, "http://www.melvik.com/dtds/podcast-1.0.dtd", true },
    };
    // The process's preferences in a folder of this test's own, so that no other test process reads the setting.
    std::string home = (std::filesystem::temp_directory_path() / "extension-namespace-XXXXXX").string();
    // mkdtemp writes the real name over the X's in home, which is why it needs the mutable buffer.
    // On failure the test ends here, before a setting was changed.
    ASSERT_TRUE(mkdtemp(home.data()));
    pf::StandardFolders::setHome(pf::String(home));
    pf::UserDefaults::resetAll();
    // Runs on each way out of the test, a failed ASSERT or an exception included. The home is
    // reset before the preferences, in the same order as on the way in, and the folder goes last,
    // when the home no longer points to it.
    struct Restore {
        std::string home;
        ~Restore()
        {
            unsetenv(GVPodcastParser::kGVPodcastExtensionNamespaceKey);
            pf::StandardFolders::setHome(pf::String());
            pf::UserDefaults::resetAll();
            std::filesystem::remove_all(home);
        }
    } restore { home };
    auto defaults = pf::UserDefaults::standard();
    const char* key = GVPodcastParser::kGVPodcastExtensionNamespaceKey;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.namespaceURI) + " with " + (c.userDefault ? c.userDefault : "no default") + " and "
            + (c.environment ? c.environment : "no variable"));
        // Each case either sets or clears both sources, so nothing is left over from the case
        // before.
        if (c.userDefault)
            defaults->setObject(pf::Value(pf::String(c.userDefault)), key);
        else
            defaults->removeObject(key);
        if (c.environment)
            setenv(key, c.environment, 1);
        else
            unsetenv(key);
        // The parser is made after the setting changes, and the static check below must see the
        // same setting. Neither may cling to a value read once per process, as the cases switch it
        // back and forth.
        auto parser = GVPodcastParser::create();
        auto feed = parser->parseWithData(pf::Data::fromBytes(feedWithNamespace(c.namespaceURI)));
        EXPECT_EQ(c.melvik, !feed->author().isNull());
        EXPECT_EQ(c.melvik, GVPodcastParser::isMelvikNamespace(pf::String(c.namespaceURI)));
    }
}

TEST(GVPodcastParser, ExternalEntitiesAreNeverRead)
{
    auto parser = GVPodcastParser::create();
    // The parameter entity fixture parses without an error, so for it only the missing text tells
    // that the entity was not read. One parser serves both feeds.
    for (const char* name : { "external_entity.xml", "external_parameter_entity.xml" }) {
        auto feed = parser->parseWithData(feedData(name));
        std::string dump = feedJSON(*feed);
        EXPECT_EQ(std::string::npos, dump.find("top secret")) << dump;
    }
}

// A parse that stops inside an item leaves the parser at depth 2; the next parse must start clean, or its first
// item-level element would be judged at the old depth and its error would linger.
TEST(GVPodcastParser, ReusedParserStartsEachParseClean)
{
    auto parser = GVPodcastParser::create();
    // The feed ends with the item and its title still open, which makes the count 2.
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
    // The rules behind the cases: a podcast summary that is not blank beats a description in
    // either order, and between two of the same element the first that is not blank stays.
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
        // Blank is white space only, as the character set has it: a newline is not blank, a no-break space is.
        { "<description>\xC2\xA0</description><description>E</description>", "E" },
        { "<description> \t </description><description>E</description>", "E" },
        { "<description>\r\n</description><description>E</description>", "" },
        { "<description>D</description><p:summary>\xE3\x80\x80</p:summary>", "D" },
        { "<description>D</description><p:summary>\xC2\x85</p:summary>", "" },
    };
    for (const auto& c : cases) {
        auto feed = parse(std::string(head) + c.body + "</channel></rss>");
        // Blankness is judged before trimming, which removes more. A description of just a
        // carriage return and a newline is not blank, so E cannot replace it, but it trims to an
        // empty text. In the same way a summary of U+0085 replaces D and leaves the description
        // empty, whereas one of U+3000 is blank and leaves D.
        EXPECT_EQ(pf::String(c.description), feed->feedDescription()) << c.body;
    }
}

// The description, content, summary and subtitle of an item in every order, and an item cut off after its
// description: each field holds its own text, whatever comes later.
TEST(GVPodcastParser, ItemDescriptionAndSummaryOrder)
{
    // The head leaves the item open, so each body is read inside it, and a cut case ends there
    // without closing tags.
    const char* head = "<rss xmlns:p='http://www.melvik.com/dtds/podcast-1.0.dtd' "
                       "xmlns:c='http://purl.org/rss/1.0/modules/content/'><channel><item><title>T</title>";
    struct Case {
        const char* body;
        bool cut;
        // Encoded content beats a description in either order, and of two encoded texts the later
        // wins: E then G gives G. An empty one changes nothing. Among descriptions the first
        // stays, even an empty one, so an empty description followed by F stays empty, unlike in
        // the channel, where a blank description gives way.
        const char* description;
        const char* descriptionSource;
        // A summary or subtitle fills this; without either it is the description's own text, not
        // the encoded one. A blank summary does not count, so D stays, with "description" as its
        // source.
        const char* summary;
        const char* summarySource;
    } cases[] = {
        { "<description>D</description>", false, "D", "description", "D", "description" },
        { "<description>D</description>", true, "D", "description", "D", "description" },
        { "<description>D</description><c:encoded>E</c:encoded>", false, "E", "encoded", "D", "description" },
        { "<description>D</description><c:encoded>E</c:encoded>", true, "E", "encoded", "D", "description" },
        { "<c:encoded>E</c:encoded><description>D</description>", false, "E", "encoded", "D", "description" },
        { "<description>D</description><c:encoded></c:encoded>", false, "D", "description", "D", "description" },
        { "<description>D</description><p:summary>S</p:summary>", false, "D", "description", "S", "summary" },
        { "<description>D</description><p:summary> </p:summary>", false, "D", "description", "D", "description" },
        { "<p:summary>S</p:summary><description>D</description>", false, "D", "description", "S", "summary" },
        { "<description>D</description><p:subtitle>U</p:subtitle>", false, "D", "description", "U", "subtitle" },
        { "<description>D</description><c:encoded>E</c:encoded><p:subtitle>U</p:subtitle>", false, "E", "encoded", "U",
            "subtitle" },
        { "<description>D</description><p:subtitle>U</p:subtitle><c:encoded>E</c:encoded>", false, "E", "encoded", "U",
            "subtitle" },
        { "<description>D</description><description>F</description><c:encoded>E</c:encoded>", false, "E", "encoded",
            "D", "description" },
        { "<description>D</description><c:encoded>E</c:encoded><c:encoded>G</c:encoded>", false, "G", "encoded", "D",
            "description" },
        { "<description>D</description><c:encoded>E</c:encoded><description>F</description>", false, "E", "encoded",
            "D", "description" },
        { "<p:subtitle>U</p:subtitle><description>D</description><c:encoded>E</c:encoded>", false, "E", "encoded", "U",
            "subtitle" },
        // The text the description and summary share is trimmed as every collected text is.
        { "<description>\n  D d\t</description>", false, "D d", "description", "D d", "description" },
        { "<description> D </description><c:encoded>E</c:encoded>", false, "E", "encoded", "D", "description" },
        { "<description> D </description><c:encoded>E</c:encoded>", true, "E", "encoded", "D", "description" },
        { "<description> D </description><p:summary>S</p:summary>", true, "D", "description", "S", "summary" },
        { "<description> </description><c:encoded>E</c:encoded>", false, "E", "encoded", "", "description" },
        { "<description></description><description>F</description>", false, "", "description", "", "description" },
    };
    for (const auto& c : cases) {
        std::string xml = std::string(head) + c.body + (c.cut ? "" : "</item></channel></rss>");
        pf::ErrorRef error;
        auto feed = parse(xml, &error);
        // Only a cut case may end in an error, and even then its unfinished item is in the feed,
        // with the texts closed so far.
        EXPECT_EQ(c.cut, static_cast<bool>(error)) << c.body;
        ASSERT_EQ(1u, feed->items().size()) << c.body;
        const GVPodcastFeedItem& item = *feed->items()[0];
        EXPECT_EQ(pf::String(c.description), item.itemDescription()) << c.body << (c.cut ? " (cut)" : "");
        EXPECT_EQ(pf::String(c.descriptionSource), item.itemDescriptionSourceElement()) << c.body;
        EXPECT_EQ(pf::String(c.summary), item.itemSummary()) << c.body << (c.cut ? " (cut)" : "");
        EXPECT_EQ(pf::String(c.summarySource), item.itemSummarySourceElement()) << c.body;
    }
    // Two items in a row: the second's texts are its own.
    auto feed = parse(std::string(head)
        + "<description>D</description></item><item><title>T2</title><c:encoded>E</c:encoded></item></channel></rss>");
    ASSERT_EQ(2u, feed->items().size());
    EXPECT_EQ(pf::String("D"), feed->items()[0]->itemSummary());
    EXPECT_EQ(pf::String("E"), feed->items()[1]->itemDescription());
    // The second item has encoded content but no description, so its summary is null. A D here
    // would come from the first item, an E from the wrong element.
    EXPECT_TRUE(feed->items()[1]->itemSummary().isNull());
    // Each item's description text is its own, also when the next one has its own too.
    feed = parse(std::string(head)
        + "<description>D</description><c:encoded>E</c:encoded></item><item><title>T2</title>"
          "<description>F</description></item></channel></rss>");
    ASSERT_EQ(2u, feed->items().size());
    EXPECT_EQ(pf::String("E"), feed->items()[0]->itemDescription());
    EXPECT_EQ(pf::String("D"), feed->items()[0]->itemSummary());
    EXPECT_EQ(pf::String("F"), feed->items()[1]->itemDescription());
    EXPECT_EQ(pf::String("F"), feed->items()[1]->itemSummary());
}

TEST(GVPodcastParser, AtomDates)
{
    struct Case {
        const char* text;
        // Ten o'clock at +02:00 is 08:00 UTC, or 1556697600; the same clock time at -01:30 is
        // 11:30 UTC, or 1556710200.
        std::optional<double> unixTime;
    } cases[] = {
        { "2019-05-01T10:00:00+02:00", 1556697600.0 },
        { "2019-05-01T10:00:00-01:30", 1556710200.0 },
        // RFC 3339: the zone letter, fractional seconds, offsets without a colon, lower-case letters.
        { "2019-05-01T10:00:00Z", 1556704800.0 },
        { "2019-05-01t10:00:00z", 1556704800.0 },
        { "2019-05-01T10:00:00.5+02:00", 1556697600.5 },
        { "2019-05-01T10:00:00.250Z", 1556704800.25 },
        { "2019-05-01T10:00:00+0200", 1556697600.0 },
        { "2019-05-01T10:00:00-0130", 1556710200.0 },
        { "\n  2019-05-01T10:00:00Z\n", 1556704800.0 },
        // Forms the system's time reading took before, kept.
        { "2019-5-1T10:00:00+02:00", 1556697600.0 },
        { "2019-05-01T10:00:00+02:00 and more", 1556697600.0 },
        // No zone, or no date at all.
        { "2019-05-01T10:00:00", std::nullopt },
        { "2019-05-01T10:00:00.Z", std::nullopt },
        { "2019-02-30T10:00:00Z", std::nullopt },
        { "2019-05-01T10:00:00+2400", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto date = GVPodcastParser::dateFromAtomDateString(c.text);
        ASSERT_EQ(c.unixTime.has_value(), date.has_value()) << c.text;
        if (date) {
            // The doubles are compared exactly, which works since the fractions used, .5 and .25,
            // have exact binary forms.
            EXPECT_EQ(*c.unixTime, date->unixTime()) << c.text;
        }
    }
}

TEST(GVPodcastParser, RSSDates)
{
    auto parser = GVPodcastParser::create();
    struct Case {
        const char* text;
        // PDT is seven hours behind UTC, so 10:00 there is 17:00 UTC, 25,200 seconds after the GMT
        // case. Text after a complete date is ignored, while a date in another order is refused.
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
    // Extensions and MIME types match without regard to case. What the parser has no type for
    // gives null, as does a null MIME type, so callers must be ready for it.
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
    // The last colon goes and the one before it stays; a text without a colon comes back
    // unchanged.
    EXPECT_EQ(pf::String("a:bc"), GVPodcastParser::removeLastColonOfString("a:b:c"));
    EXPECT_EQ(pf::String("abc"), GVPodcastParser::removeLastColonOfString("abc"));
}

namespace {

// The date formatter the parser falls back on, made as the parser makes it.
struct ReferenceRSSDateFormatter {
    pf::DateFormatter formatter;
    ReferenceRSSDateFormatter()
    {
        // The locale, zone and pattern decide what the reference accepts, so they must stay equal
        // to those of the parser's own formatter; otherwise the comparisons below would test the
        // difference between two formatters.
        formatter.setLocale(pf::Locale("en"));
        formatter.setTimeZone(pf::TimeZone::gmt());
        formatter.setDateFormat("EEE, dd MMM yyyy HH:mm:ss zzz");
    }
};

pf::DateFormatter& referenceRSSDateFormatter()
{
    static ReferenceRSSDateFormatter reference;
    return reference.formatter;
}

struct RSSDateCase {
    const char* text;
    // Whether the quick reader must answer it without the formatter.
    bool quick;
};

std::ostream& operator<<(std::ostream& out, const RSSDateCase& c)
{
    return out << '"' << c.text << '"';
}

class RSSDateForms : public testing::TestWithParam<RSSDateCase> { };

// Every form, the usual ones and the odd ones, gives what the formatter alone gives; the usual ones are read
// without it.
TEST_P(RSSDateForms, AgreeWithTheDateFormatter)
{
    const auto& c = GetParam();
    pf::String text(c.text);
    // Two readings of the same text, by the formatter alone and by the parser, which may take its
    // quick path. They must agree also on finding no date.
    auto expected = referenceRSSDateFormatter().dateFromStart(text);
    auto parser = GVPodcastParser::create();
    auto date = parser->dateFromRSSDateString(text);
    ASSERT_EQ(expected.has_value(), date.has_value());
    if (expected) {
        EXPECT_EQ(expected->unixTime(), date->unixTime());
    }
    // The quick reader may decline a text, but what it answers the formatter must answer too, with
    // the same time. A form that becomes quick, or stops being so, has to change its flag in the
    // table.
    auto quick = GVPodcastParser::dateFromCommonRSSDateForm(text.characters());
    EXPECT_EQ(c.quick, quick.has_value());
    if (quick) {
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(expected->unixTime(), quick->unixTime());
    }
    // The collected bytes give what their string gives.
    auto fromBytes = GVPodcastParser::dateFromCommonRSSDateForm(std::string_view(c.text));
    ASSERT_EQ(quick.has_value(), fromBytes.has_value());
    if (quick) {
        EXPECT_EQ(quick->unixTime(), fromBytes->unixTime());
    }
}

// A false flag says that the text is left to the formatter, not that it is no date. Quick offsets
// run up to 23 hours and 59 minutes, so +2359 is quick while +2400 and +1360 are not. Days are
// checked against the month and the leap years: 29 February is quick in 2000 and 2024, but not in
// 1900 or 2019. The last second of 2019 at -1200 falls in 2020 by UTC, which tests the carry into
// the next year.
INSTANTIATE_TEST_SUITE_P(GVPodcastParser, RSSDateForms,
    testing::Values(RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT", true },
        RSSDateCase { "Thu, 01 Jan 1970 00:00:00 GMT", true }, RSSDateCase { "Sun, 31 Dec 9999 23:59:59 GMT", true },
        RSSDateCase { "Mon, 01 Jan 1600 00:00:00 GMT", true }, RSSDateCase { "Tue, 29 Feb 2000 10:00:00 GMT", true },
        RSSDateCase { "Thu, 29 Feb 2024 10:00:00 GMT", true }, RSSDateCase { "Tue, 31 Dec 2019 23:59:59 GMT", true },
        RSSDateCase { "Wed, 01 Sep 2019 10:00:00 GMT", true },
        // A weekday that does not fit the date is not checked.
        RSSDateCase { "Thu, 01 May 2019 10:00:00 GMT", true },
        // Zones.
        RSSDateCase { "Wed, 01 May 2019 10:00:00 UTC", true }, RSSDateCase { "Wed, 01 May 2019 10:00:00 UT", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 Z", true }, RSSDateCase { "Wed, 01 May 2019 10:00:00 +0000", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 -0000", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 -0500", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +0530", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +1400", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 -1200", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +1859", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 -1859", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +2359", true },
        RSSDateCase { "Tue, 31 Dec 2019 23:59:59 -1200", true },
        // North American names read as fixed offsets in every season, also across the clock changes.
        RSSDateCase { "Wed, 01 May 2019 10:00:00 EST", true }, RSSDateCase { "Wed, 01 May 2019 10:00:00 EDT", true },
        RSSDateCase { "Tue, 01 Jan 2019 10:00:00 EDT", true }, RSSDateCase { "Tue, 01 Jan 2019 10:00:00 EST", true },
        RSSDateCase { "Mon, 01 Jul 2019 10:00:00 CST", true }, RSSDateCase { "Mon, 01 Jan 2019 10:00:00 CDT", true },
        RSSDateCase { "Mon, 01 Jan 2019 10:00:00 MST", true }, RSSDateCase { "Mon, 01 Jul 2019 10:00:00 MDT", true },
        RSSDateCase { "Mon, 01 Jan 2019 10:00:00 PDT", true }, RSSDateCase { "Mon, 01 Jul 2019 10:00:00 PST", true },
        RSSDateCase { "Sun, 10 Mar 2019 02:30:00 EST", true }, RSSDateCase { "Sun, 10 Mar 2019 02:30:00 EDT", true },
        RSSDateCase { "Sun, 03 Nov 2019 01:30:00 EST", true }, RSSDateCase { "Sun, 03 Nov 2019 01:30:00 PDT", true },
        // White space after the zone.
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT\n", true },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT \t\r\n", true },
        // Left to the formatter: other zones and zone spellings.
        RSSDateCase { "Wed, 01 May 2019 10:00:00 gmt", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT+1", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT+01:00", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT-0100", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT +0100", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 UT+1", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +05:30", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +00", false }, RSSDateCase { "Wed, 01 May 2019 10:00:00 +000", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +00000", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +0000x", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +2400", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +1360", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +0099", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 CEST", false }, RSSDateCase { "Wed, 01 May 2019 10:00:00 BST", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 ESTX", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 EST5EDT", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 Zulu", false }, RSSDateCase { "Wed, 01 May 2019 10:00:00 A", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +0000 (UTC)", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT and more", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00", false }, RSSDateCase { "Wed, 01 May 2019 10:00:00 ", false },
        // Left to the formatter: other spellings of the fields.
        RSSDateCase { "wed, 01 may 2019 10:00:00 GMT", false }, RSSDateCase { "Wed, 01 MAY 2019 10:00:00 GMT", false },
        RSSDateCase { "Wednesday, 01 May 2019 10:00:00 GMT", false },
        RSSDateCase { "Wed, 01 Sept 2019 10:00:00 GMT", false },
        RSSDateCase { "Wed, 001 May 2019 10:00:00 GMT", false }, RSSDateCase { "Wed, 01 May 19 10:00:00 GMT", false },
        RSSDateCase { "Wed, 01 May 02019 10:00:00 GMT", false }, RSSDateCase { "Wed, 01 May 2019 1:00:00 GMT", false },
        RSSDateCase { "Wed, 01 May 2019 10:0:0 GMT", false }, RSSDateCase { "Wed, 01 May 2019 10:00 GMT", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00.5 GMT", false },
        RSSDateCase { "Wed,  01 May 2019 10:00:00 GMT", false },
        RSSDateCase { "Wed, 01  May 2019 10:00:00 GMT", false }, RSSDateCase { "Wed,01 May 2019 10:00:00 GMT", false },
        RSSDateCase { "Wed 01 May 2019 10:00:00 GMT", false }, RSSDateCase { "Xyz, 01 May 2019 10:00:00 GMT", false },
        RSSDateCase { " Wed, 01 May 2019 10:00:00 GMT", false },
        RSSDateCase { "\tWed, 01 May 2019 10:00:00 GMT", false },
        RSSDateCase { "\r\nWed, 01 May 2019 10:00:00 GMT", false },
        RSSDateCase { "\n   Wed, 01 May 2019 10:00:00 GMT\n  ", false },
        // Left to the formatter: out of range, and years before the calendar's early history.
        RSSDateCase { "Wed, 32 May 2019 10:00:00 GMT", false }, RSSDateCase { "Tue, 00 Dec 2019 23:59:59 GMT", false },
        RSSDateCase { "Wed, 31 Apr 2019 10:00:00 GMT", false }, RSSDateCase { "Fri, 29 Feb 2019 10:00:00 GMT", false },
        RSSDateCase { "Thu, 29 Feb 1900 10:00:00 GMT", false }, RSSDateCase { "Wed, 01 May 2019 24:00:00 GMT", false },
        RSSDateCase { "Wed, 01 May 2019 23:60:00 GMT", false }, RSSDateCase { "Wed, 01 May 2019 23:59:60 GMT", false },
        RSSDateCase { "Wed, 01 May 1582 10:00:00 GMT", false }, RSSDateCase { "Wed, 01 May 1000 10:00:00 GMT", false },
        RSSDateCase { "Sat, 01 Jan 0000 00:00:00 GMT", false },
        // Not dates.
        RSSDateCase { "", false }, RSSDateCase { "2019-05-01", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GM\xC3\x84", false },
        RSSDateCase { "Wed, \xD9\xA0\xD9\xA1 May 2019 10:00:00 GMT", false },
        // Left to the formatter: characters beyond ASCII where the usual form has spaces, or after it.
        RSSDateCase { "Wed, 01 May 2019 10:00:00 GMT\xC2\xA0", false },
        RSSDateCase { "Wed,\xC2\xA0"
                      "01 May 2019 10:00:00 GMT",
            false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00\xE2\x80\x83GMT", false },
        RSSDateCase { "Wed, 01 May 2019 10:00:00 +0100\xC3\xA9", false }));

// RFC 822 allows a one-digit day, which the formatter's pattern does not: such a date reads as its two-digit form,
// in the usual form without the formatter, in the others through it.
TEST(GVPodcastParser, OneDigitDaysReadAsTheirTwoDigitForms)
{
    struct Case {
        const char* text;
        const char* twoDigitForm;
        bool quick;
    } cases[] = {
        { "Mon, 6 Jul 2020 10:00:00 GMT", "Mon, 06 Jul 2020 10:00:00 GMT", true },
        { "Wed, 1 May 2019 10:00:00 -0500", "Wed, 01 May 2019 10:00:00 -0500", true },
        { "Wed, 1 May 2019 10:00:00 PDT\n", "Wed, 01 May 2019 10:00:00 PDT\n", true },
        { "Wed, 1 May 2019 10:00:00 GMT+01:00", "Wed, 01 May 2019 10:00:00 GMT+01:00", false },
        { "Wed, 1 May 2019 10:00:00 GMT and more", "Wed, 01 May 2019 10:00:00 GMT and more", false },
    };
    auto parser = GVPodcastParser::create();
    for (const auto& c : cases) {
        // The formatter is given the two-digit form, as its pattern would refuse the other; it
        // must find a date, or the case would prove nothing.
        auto expected = referenceRSSDateFormatter().dateFromStart(pf::String(c.twoDigitForm));
        ASSERT_TRUE(expected.has_value()) << c.twoDigitForm;
        auto date = parser->dateFromRSSDateString(pf::String(c.text));
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(expected->unixTime(), date->unixTime()) << c.text;
        EXPECT_EQ(c.quick, GVPodcastParser::dateFromCommonRSSDateForm(std::string_view(c.text)).has_value()) << c.text;
    }
    // A single 0 names no day and a letter is no digit, so the allowance for short days must not
    // turn either into a date.
    for (const char* text : { "Wed, 0 May 2019 10:00:00 GMT", "Wed, x May 2019 10:00:00 GMT" }) {
        EXPECT_FALSE(parser->dateFromRSSDateString(pf::String(text)).has_value()) << text;
    }
    // The same kind of date through a whole feed, against a fixed value: 6 July 2020, 10:00 UTC.
    auto feed = parse("<rss><channel><item><title>T</title><pubDate>Mon, 6 Jul 2020 10:00:00 GMT</pubDate></item>"
                      "</channel></rss>");
    ASSERT_EQ(1u, feed->items().size());
    ASSERT_TRUE(feed->items()[0]->pubDate().has_value());
    EXPECT_EQ(1594029600.0, feed->items()[0]->pubDate()->unixTime());
}

// Collected text is trimmed as the character set trims it, also where its ends are not ASCII.
TEST(GVPodcastParser, CollectedTextIsTrimmedAsTheCharacterSetTrims)
{
    const char* texts[] = { "Plain", "  Spaced  ", "\n\tTabbed\r\n", "\xC2\xA0No-break\xC2\xA0",
        "\xE2\x80\xA8Line separator\xE2\x80\xA9", "\xE3\x80\x80Ideographic\xE3\x80\x80", "\xC2\x85Next line",
        "\xC3\xA9t\xC3\xA9", " \xC3\xA9 ", "Inner  \n  space", "\xC2\xA0", "\n\n", " ", "" };
    for (const char* text : texts) {
        // The text serves as title and guid at once. When it trims to nothing the item has
        // neither, and the parser leaves it out of the feed, which the branch for empty texts
        // expects.
        std::string xml = std::string("<rss><channel><title>T</title><item><title>") + text + "</title><guid>" + text
            + "</guid></item></channel></rss>";
        auto feed = parse(xml);
        // The expected text comes from the platform's own trimming, so the list may grow without
        // working out results by hand. White space inside the text must survive.
        pf::String expected = pf::String(text).trimming(pf::CharacterSet::whitespaceAndNewlines());
        if (expected.isEmpty()) {
            EXPECT_TRUE(feed->items().empty()) << text;
            continue;
        }
        ASSERT_EQ(1u, feed->items().size()) << text;
        EXPECT_EQ(expected, feed->items().front()->title()) << text;
        EXPECT_EQ(expected, feed->items().front()->guid()) << text;
    }
}

} // namespace

namespace {

struct PlainAddressCase {
    const char* text;
    // Whether the enclosure reader takes it without making a URL.
    bool plain;
};

std::ostream& operator<<(std::ostream& out, const PlainAddressCase& c)
{
    return out << '"' << c.text << '"';
}

class PlainWebAddresses : public testing::TestWithParam<PlainAddressCase> { };

// What the URL made from the address answers for the enclosure: whether it has a scheme and a host, and its path
// extension.
void expectReadAsTheURLReads(const pf::String& address, const pf::String& extension)
{
    // The ASSERT returns from this helper only, so the caller goes on after a failure; the loop
    // over generated addresses looks at HasFailure for that reason.
    pf::URL url = pf::URL::fromString(address);
    ASSERT_FALSE(url.isNull()) << address;
    EXPECT_FALSE(url.scheme().isEmpty()) << address;
    EXPECT_FALSE(url.host().isEmpty()) << address;
    EXPECT_EQ(url.pathExtension(), extension) << address;
}

} // namespace

// A plain address is read as the URL reads it; every other form is left to the URL.
TEST_P(PlainWebAddresses, AgreeWithTheURL)
{
    pf::String address(GetParam().text);
    // No value means that the address is left to the URL. A plain address without an extension
    // still has a value, an empty one, as for a bare scheme and host.
    auto extension = GVPodcastParser::plainWebAddressPathExtension(address.characters());
    ASSERT_EQ(GetParam().plain, extension.has_value());
    if (extension)
        expectReadAsTheURLReads(address, *extension);
}

// A plain address has a scheme that starts with a letter, a host of letters, digits, dots and
// hyphens, and a path of ASCII characters that need no decoding. A port, a user name, a percent
// sign, a query, a fragment or a bracketed host leaves it to the URL, as does an underscore in the
// host. The flag is exact: an address that becomes plain fails here until its flag changes.
INSTANTIATE_TEST_SUITE_P(GVPodcastParser, PlainWebAddresses,
    testing::Values(PlainAddressCase { "https://cdn.example/1.mp3", true }, PlainAddressCase { "http://h", true },
        PlainAddressCase { "http://h/", true }, PlainAddressCase { "HTTP://H.EXAMPLE/A.MP3", true },
        PlainAddressCase { "https://h/a/b.tar.gz", true }, PlainAddressCase { "https://h/a.b/", true },
        PlainAddressCase { "https://h/a.b//", true }, PlainAddressCase { "https://h/.profile", true },
        PlainAddressCase { "https://h/a.", true }, PlainAddressCase { "https://h//x.m4a", true },
        PlainAddressCase { "svn+ssh://h/x.mp4", true }, PlainAddressCase { "a.b-c+d://1.2.3.4/x", true },
        PlainAddressCase { "https://h/!$&'()*+,;=:@-._~/x.pdf", true }, PlainAddressCase { "https://h/a:b.mp3", true },
        PlainAddressCase { "https://h/a/..", true }, PlainAddressCase { "https://-.-/x.mov", true },
        // Forms the URL decides.
        PlainAddressCase { "https://h:8080/x.mp3", false }, PlainAddressCase { "https://u@h/x.mp3", false },
        PlainAddressCase { "https://h/a%20b.mp3", false }, PlainAddressCase { "https://h/x.mp3#f", false },
        PlainAddressCase { "https://h/x.mp3?q", false }, PlainAddressCase { "https:/h/x.mp3", false },
        PlainAddressCase { "https:///x.mp3", false }, PlainAddressCase { "//h/x.mp3", false },
        PlainAddressCase { "1http://h/x", false }, PlainAddressCase { "https://h_x/x.mp3", false },
        PlainAddressCase { "https://[::1]/x.mp3", false }, PlainAddressCase { "https://h/a b.mp3", false },
        PlainAddressCase { "file:///x.mp3", false }, PlainAddressCase { "mailto:a@b", false },
        PlainAddressCase { "", false }, PlainAddressCase { "https://h/x\\y.mp3", false },
        PlainAddressCase { "https://h/\xC3\xA9.mp3", false }, PlainAddressCase { "ht tp://h/x", false }));

// Addresses made of the characters that matter at each place: whatever the reader takes, it reads as the URL does.
TEST(GVPodcastParser, GeneratedPlainWebAddressesAgreeWithTheURL)
{
    // The last two cannot start a plain address, as one begins with a digit and the other is
    // empty. If the reader took one of them, the URL's own scheme and host would have to bear it
    // out.
    const std::u16string schemes[] = { u"https", u"h", u"a+b.c-d", u"9x", u"" };
    // Mostly characters that may stand where they are, with a few of those that may not.
    const char16_t hostAlphabet[] = u"ab9.-ab9.-ab9.-_:@[%";
    const char16_t pathAlphabet[] = u"ab/.:@!$&'()*+,;=-_~ab/.mp3/.ab/.%?# \\Z";
    // A fixed start makes each run try the same addresses, so a failure can be repeated.
    uint32_t state = 20261227;
    auto next = [&](uint32_t bound) {
        // A linear congruential step, with the wrap of unsigned overflow as its modulus. The low
        // eight bits are shifted out because in such a sequence they repeat after a short period.
        // The result lies from 0 to bound - 1.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    int taken = 0;
    for (int round = 0; round < 8000; ++round) {
        std::u16string text = schemes[next(5)] + (next(8) == 0 ? u":/" : u"://");
        // Up to five host characters and, below, up to eleven for the path, either of which may be
        // none. No slash is put between them, so path characters can run on from the host. The - 1
        // leaves out the zero that ends each literal.
        for (uint32_t count = next(6); count > 0; --count)
            text += hostAlphabet[next(sizeof hostAlphabet / sizeof hostAlphabet[0] - 1)];
        for (uint32_t count = next(12); count > 0; --count)
            text += pathAlphabet[next(sizeof pathAlphabet / sizeof pathAlphabet[0] - 1)];
        pf::String address(text);
        auto extension = GVPodcastParser::plainWebAddressPathExtension(address.characters());
        if (!extension)
            continue;
        ++taken;
        expectReadAsTheURLReads(address, *extension);
        if (HasFailure())
            break;
    }
    // The loop passes over what the reader declines, so without this count a reader that declined
    // everything would go unnoticed.
    EXPECT_GT(taken, 200);
}

// Publication dates in their usual form and in others give what the date reader gives for their text.
TEST(GVPodcastParser, PublicationDatesReadAsTheirText)
{
    auto reader = GVPodcastParser::create();
    // Beside the usual form there are spaces before or after it, in one case a long run, a missing
    // weekday, a character beyond ASCII in the zone, and texts that are no date.
    const char* texts[] = { "Wed, 01 May 2019 10:00:00 GMT", "Wed, 01 May 2019 10:00:00 +0200  ",
        " Wed, 01 May 2019 10:00:00 GMT", "01 May 2019 10:00:00 GMT", "Wed, 01 May 2019 10:00:00 GM\xC3\x84",
        "Wed, 01 May 2019 10:00:00 GMT                                                                    ", "",
        "not a date" };
    for (const char* text : texts) {
        auto feed = parse(
            std::string("<rss><channel><item><title>T</title><pubDate>") + text + "</pubDate></item></channel></rss>");
        ASSERT_EQ(1u, feed->items().size()) << text;
        EXPECT_EQ(reader->dateFromRSSDateString(pf::String(text)), feed->items().front()->pubDate()) << text;
    }
    // A fixed value as well, since the comparison above would also hold if the reader and the feed
    // went wrong in the same way.
    auto dated = parse("<rss><channel><item><title>T</title><pubDate>Wed, 01 May 2019 10:00:00 GMT</pubDate></item>"
                       "</channel></rss>");
    ASSERT_EQ(1u, dated->items().size());
    ASSERT_TRUE(dated->items().front()->pubDate().has_value());
    EXPECT_EQ(1556704800.0, dated->items().front()->pubDate()->unixTime());
}
