/*
 * Parses small XML documents and compares the delegate's events with expected transcripts, or with
 * those of a second parse that takes another route. Input arrives as owned data, borrowed bytes or
 * a stream cut into pieces, and events leave as strings or as bytes; these routes must agree.
 * Recorder and ByteRecorder write the same line format to make that comparison possible. Other
 * tests cover refusals and errors, the delegate's lifetime during and after a parse, and the tags
 * a delegate can attach to element names. The delegate and the namespace setting are set before
 * parse() is called.
 */
#include "platform/net/XMLParser.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Writes every event as one line, so a run reads as a transcript.
class Recorder : public pf::XMLParserDelegate {
public:
    // A null URI is written as "null", which keeps it distinct from an empty string in the
    // transcript.
    void parserDidStartElement(pf::XMLParser&, const pf::String& name, const pf::String& uri, const pf::String& qName,
        const pf::Dictionary& attributes) override
    {
        std::string line
            = "start " + name.utf8() + " {" + (uri.isNull() ? std::string("null") : uri.utf8()) + "} " + qName.utf8();
        for (const auto& entry : attributes)
            line += " " + entry.first.utf8() + "=" + entry.second.stringValue().utf8();
        events.push_back(line);
    }
    void parserDidEndElement(pf::XMLParser&, const pf::String& name, const pf::String&, const pf::String&) override
    {
        events.push_back("end " + name.utf8());
    }
    // Text is joined across calls, because the parser may split one run of text at places that
    // depend on how the input arrives. Comparing the joined text ignores those splits.
    void parserFoundCharacters(pf::XMLParser&, const pf::String& text) override { characters += text.utf8(); }
    // Errors are collected in a list so that a test can check that exactly one was reported.
    void parserParseErrorOccurred(pf::XMLParser&, const pf::ErrorRef& error) override { errors.push_back(error); }

    std::vector<std::string> events;
    std::string characters;
    std::vector<pf::ErrorRef> errors;
};

// Outlives the parser: it keeps the return value of parse() and shares ownership of the recorder
// that holds the events.
struct Run {
    bool result;
    std::shared_ptr<Recorder> recorder;
};

// Parses the whole document from memory and serves as the reference for the other input and event
// routes. The local recorder pointer keeps the delegate alive during the parse, which the parser
// does not do for its caller.
Run run(const std::string& xml, bool namespaces = true)
{
    auto recorder = std::make_shared<Recorder>();
    pf::XMLParser parser(pf::Data::fromBytes(xml));
    parser.setDelegate(recorder);
    parser.setShouldProcessNamespaces(namespaces);
    bool result = parser.parse();
    return { result, recorder };
}

// Hands out at most m_piece bytes per read, whatever the caller has room for, so tags, entities
// and text are cut at arbitrary places.
class PieceStream : public pf::InputStream {
public:
    PieceStream(std::string bytes, size_t piece)
        : m_bytes(std::move(bytes))
        , m_piece(piece)
    {
    }
    int64_t read(uint8_t* buffer, size_t capacity) override
    {
        // The smallest of room, piece size and bytes left. With 20 bytes and a piece of 7 the
        // reads give 7, 7, 6 and then 0, which marks the end.
        size_t count = std::min({ capacity, m_piece, m_bytes.size() - m_offset });
        std::copy_n(m_bytes.data() + m_offset, count, buffer);
        m_offset += count;
        return static_cast<int64_t>(count);
    }

private:
    std::string m_bytes;
    size_t m_piece;
    size_t m_offset { 0 };
};

} // namespace

TEST(XMLParser, ReportsLocalNamesWithNamespaces)
{
    auto result = run("<r xmlns:p='urn:p'><p:a k='1' p:q='x &amp; y'>t</p:a><b/></r>");
    EXPECT_TRUE(result.result);
    // The xmlns:p declaration is not listed among the attributes of r. The attribute p:q keeps its
    // prefix in its name, and its &amp; arrives decoded.
    std::vector<std::string> expected { "start r {null} r", "start a {urn:p} p:a k=1 p:q=x & y", "end a",
        "start b {null} b", "end b", "end r" };
    EXPECT_EQ(expected, result.recorder->events);
    EXPECT_EQ("t", result.recorder->characters);
}

TEST(XMLParser, WithoutNamespacesReportsQualifiedNames)
{
    auto result = run("<r xmlns:p='urn:p'><p:a/></r>", false);
    ASSERT_EQ(4u, result.recorder->events.size());
    // With namespace processing off, the name is the full p:a and the URI is null, even though the
    // prefix is declared.
    EXPECT_EQ("start p:a {null} p:a", result.recorder->events[1]);
}

TEST(XMLParser, CDATAIsNotCharacterData)
{
    auto result = run("<r>a<![CDATA[hidden]]>b</r>");
    EXPECT_TRUE(result.result);
    // The CDATA text is absent here, since the string callback for characters does not receive it;
    // the text on both sides still does.
    EXPECT_EQ("ab", result.recorder->characters);
}

TEST(XMLParser, InternalEntitiesExpandAndPredefinedOnesDecode)
{
    auto result = run("<!DOCTYPE r [<!ENTITY e 'inner'>]><r>&e; &lt;&#65;&gt;&amp;</r>");
    EXPECT_TRUE(result.result);
    // The declared entity e gives "inner", the reference &#65; gives "A", and the predefined
    // entities give the angle brackets and the ampersand.
    EXPECT_EQ("inner <A>&", result.recorder->characters);
}

TEST(XMLParser, EntityBombIsRefused)
{
    // Each level refers ten times to the one below. a0 is 10 characters, a1 is 100, and a7 would
    // be 100,000,000, from a document of well under a thousand characters.
    std::string xml = "<!DOCTYPE r [<!ENTITY a0 'aaaaaaaaaa'>";
    for (int level = 1; level < 8; ++level) {
        xml += "<!ENTITY a" + std::to_string(level) + " '";
        for (int copy = 0; copy < 10; ++copy)
            xml += "&a" + std::to_string(level - 1) + ";";
        xml += "'>";
    }
    xml += "]><r>&a7;</r>";
    auto result = run(xml);
    EXPECT_FALSE(result.result);
    ASSERT_EQ(1u, result.recorder->errors.size());
    EXPECT_EQ(pf::XMLParserEntityExpansionError, result.recorder->errors[0]->code());
    // Full expansion would give 100 million characters. The bound of 20 MiB, about 21 million,
    // shows that the parser gives up while expanding and not after delivering everything.
    EXPECT_LT(result.recorder->characters.size(), 20u * 1024 * 1024);
}

TEST(XMLParser, ExternalEntitiesAndDTDsAreNotLoaded)
{
    // Two external references are tried, the DTD itself and the entity x. Only the absence of text
    // is checked, not whether the parse succeeds.
    auto result = run("<!DOCTYPE r SYSTEM 'file:///etc/hostname' [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>");
    EXPECT_EQ("", result.recorder->characters);
}

TEST(XMLParser, FirstErrorIsReportedOnceAndStopsTheParse)
{
    // The end tag b does not match the open element a. The well-formed c after it must not be
    // reported, which shows that the parse stopped there.
    auto result = run("<r><a></b><c/></r>");
    EXPECT_FALSE(result.result);
    ASSERT_EQ(1u, result.recorder->errors.size());
    EXPECT_EQ(pf::String(pf::XMLParserErrorDomain), result.recorder->errors[0]->domain());
    EXPECT_EQ(std::find(result.recorder->events.begin(), result.recorder->events.end(), "start c {null} c"),
        result.recorder->events.end());
}

TEST(XMLParser, StreamInSmallPiecesGivesTheSameEvents)
{
    std::string xml = "<?xml version='1.0'?><r xmlns:p='urn:p'>";
    for (int index = 0; index < 200; ++index)
        xml += "<p:i n='" + std::to_string(index) + "'>text " + std::to_string(index) + "</p:i>";
    xml += "</r>";
    auto whole = run(xml);
    auto recorder = std::make_shared<Recorder>();
    // Even the shortest item tag, <p:i n='0'>, is 11 bytes, so with pieces of 7 no start tag of an
    // item fits into one read.
    pf::XMLParser parser(std::make_shared<PieceStream>(xml, 7));
    parser.setDelegate(recorder);
    parser.setShouldProcessNamespaces(true);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(whole.recorder->events, recorder->events);
    EXPECT_EQ(whole.recorder->characters, recorder->characters);
}

TEST(XMLParser, DelegateExceptionLeavesParse)
{
    // The exception must pass through parse() to the caller unchanged, not become a false result
    // or a parse error.
    class Thrower : public pf::XMLParserDelegate {
        void parserDidStartElement(
            pf::XMLParser&, const pf::String&, const pf::String&, const pf::String&, const pf::Dictionary&) override
        {
            throw std::runtime_error("from the delegate");
        }
    };
    auto thrower = std::make_shared<Thrower>();
    pf::XMLParser parser(pf::Data::fromBytes("<r><a/></r>"));
    parser.setDelegate(thrower);
    EXPECT_THROW(parser.parse(), std::runtime_error);
}

// A delegate that takes the bytes sees the same text as one that takes strings; the strings are not made for it.
TEST(XMLParser, CharacterBytesCarryTheSameText)
{
    // Overrides both forms of the character callback. The string counter staying at zero proves
    // that the byte form replaces the string form instead of adding to it.
    class ByteCollector : public pf::XMLParserDelegate {
    public:
        void parserFoundCharacterBytes(pf::XMLParser&, std::string_view utf8) override
        {
            bytes.append(utf8);
            ++pieces;
        }
        void parserFoundCharacters(pf::XMLParser&, const pf::String&) override { ++strings; }
        std::string bytes;
        int pieces { 0 };
        int strings { 0 };
    };
    // Mixes two-byte and four-byte UTF-8, an internal entity, predefined entities and a numeric
    // reference. The reference 8364 is U+20AC, which must come out as the three bytes E2 82 AC.
    const std::string xml
        = "<!DOCTYPE r [<!ENTITY e 'inner'>]><r>caf\xC3\xA9 &e; &lt;&#8364;&gt;<x/>\xF0\x9F\x98\x80</r>";
    auto collector = std::make_shared<ByteCollector>();
    pf::XMLParser parser(pf::Data::fromBytes(xml));
    parser.setDelegate(collector);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(run(xml).recorder->characters, collector->bytes);
    EXPECT_EQ("caf\xC3\xA9 inner <\xE2\x82\xAC>\xF0\x9F\x98\x80", collector->bytes);
    // The element x lies between two runs of text, so at least two calls are needed. The exact
    // number is left to the parser.
    EXPECT_GT(collector->pieces, 1);
    EXPECT_EQ(0, collector->strings);
}

// Borrowed bytes parse as the same bytes held in data do.
TEST(XMLParser, BorrowedBytesGiveTheSameEvents)
{
    const std::string xml = "<r xmlns:p='urn:p'><p:a k='1 &amp; 2'>t</p:a><b/>tail</r>";
    auto recorder = std::make_shared<Recorder>();
    // The view owns nothing, so the string behind it must stay alive and unchanged until the parse
    // is over.
    pf::XMLParser parser { std::string_view(xml) };
    parser.setDelegate(recorder);
    parser.setShouldProcessNamespaces(true);
    EXPECT_TRUE(parser.parse());
    auto expected = run(xml);
    EXPECT_EQ(expected.recorder->events, recorder->events);
    EXPECT_EQ(expected.recorder->characters, recorder->characters);

    // No delegate is set here; the failure is still available from the return value and from
    // parserError().
    pf::XMLParser broken { std::string_view("<r><a></r>") };
    EXPECT_FALSE(broken.parse());
    EXPECT_NE(nullptr, broken.parserError());
}

// The delegate is not owned: once its last owner lets go of it during the parse, it hears nothing more.
TEST(XMLParser, DelegateReleasedDuringTheParseHearsNoMore)
{
    // Releases its own last owner from inside a callback. The log is a separate shared object, so
    // it can be read after the delegate is gone.
    class Dropper : public pf::XMLParserDelegate {
    public:
        Dropper(std::shared_ptr<std::vector<std::string>> log, std::shared_ptr<Dropper>* owner)
            : m_log(std::move(log))
            , m_owner(owner)
        {
        }
        void parserDidStartElement(pf::XMLParser&, const pf::String& name, const pf::String&, const pf::String&,
            const pf::Dictionary&) override
        {
            m_log->push_back("start " + name.utf8());
            // The reset comes after the log entry and nothing follows it, so no member is used
            // once the owner has let go.
            if (name == pf::String("a"))
                m_owner->reset();
        }
        void parserDidEndElement(pf::XMLParser&, const pf::String& name, const pf::String&, const pf::String&) override
        {
            m_log->push_back("end " + name.utf8());
        }

    private:
        std::shared_ptr<std::vector<std::string>> m_log;
        std::shared_ptr<Dropper>* m_owner;
    };
    auto log = std::make_shared<std::vector<std::string>>();
    // Declared before it is filled, because the delegate needs the address of the very pointer
    // that owns it.
    std::shared_ptr<Dropper> owner;
    owner = std::make_shared<Dropper>(log, &owner);
    std::weak_ptr<Dropper> watch = owner;
    pf::XMLParser parser(pf::Data::fromBytes("<r><a/><b/></r>"));
    parser.setDelegate(owner);
    EXPECT_TRUE(parser.parse());
    // Even "end a", the event right after the release, is missing. The parse itself still
    // succeeds, as losing the delegate is not an error.
    EXPECT_EQ((std::vector<std::string> { "start r", "start a" }), *log);
    EXPECT_TRUE(watch.expired());
}

// A delegate set from inside a callback takes every event after that one.
TEST(XMLParser, DelegateReplacedDuringTheParseTakesTheRest)
{
    // Owns its successor, so the test must keep the first delegate alive for the second to survive
    // the rest of the parse.
    class Handover : public Recorder {
    public:
        void parserDidStartElement(pf::XMLParser& parser, const pf::String& name, const pf::String& uri,
            const pf::String& qName, const pf::Dictionary& attributes) override
        {
            // Recording happens before the switch, so the start of a belongs to the first
            // delegate. The text "x" and the end of a already go to the next one.
            Recorder::parserDidStartElement(parser, name, uri, qName, attributes);
            if (name == pf::String("a"))
                parser.setDelegate(next);
        }
        std::shared_ptr<Recorder> next { std::make_shared<Recorder>() };
    };
    auto first = std::make_shared<Handover>();
    pf::XMLParser parser(pf::Data::fromBytes("<r><a>x</a><b/></r>"));
    parser.setDelegate(first);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ((std::vector<std::string> { "start r {null} r", "start a {null} a" }), first->events);
    EXPECT_EQ((std::vector<std::string> { "end a", "start b {null} b", "end b", "end r" }), first->next->events);
    EXPECT_EQ("x", first->next->characters);
}

// A document of many pieces' length, whole in memory, gives the events it gives when streamed in small pieces.
TEST(XMLParser, LongDocumentInMemoryGivesTheStreamedEvents)
{
    // The entity and the escaped brackets in each item make the parser produce text that is not a
    // plain copy of the input, across a document far longer than one piece.
    std::string xml = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'entity text'>]><r xmlns:p='urn:p'>";
    for (int index = 0; index < 6000; ++index)
        xml += "<p:i n='" + std::to_string(index) + "'>text &e; &lt;" + std::to_string(index) + "&gt;</p:i><j/>";
    xml += "</r>";
    ASSERT_GT(xml.size(), 200000u);
    auto whole = run(xml);
    EXPECT_TRUE(whole.result);
    auto recorder = std::make_shared<Recorder>();
    pf::XMLParser parser(std::make_shared<PieceStream>(xml, 1000));
    parser.setDelegate(recorder);
    parser.setShouldProcessNamespaces(true);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(whole.recorder->events, recorder->events);
    EXPECT_EQ(whole.recorder->characters, recorder->characters);
    // Each round gives four events, a start and an end for both p:i and j, and the root adds two:
    // 24002. This also rules out two transcripts that agree because both are cut short.
    EXPECT_EQ(4u * 6000 + 2, recorder->events.size());
}

// The parser holds its delegate only while it parses.
TEST(XMLParser, DelegateIsNotKeptAfterTheParse)
{
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> watch = recorder;
    pf::XMLParser parser(pf::Data::fromBytes("<r><a/></r>"));
    parser.setDelegate(recorder);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(2u * 2, recorder->events.size());
    // The parser is still in scope at this point. If it kept a strong reference after parse(), the
    // weak pointer would not expire.
    recorder.reset();
    EXPECT_TRUE(watch.expired());
}

namespace {

// Writes the byte events in the transcript form of Recorder, with the names as the parser processing namespaces
// reports them.
class ByteRecorder : public pf::XMLParserDelegate {
public:
    // Rebuilds the qualified name from its two parts; an empty prefix means no colon. The tag test
    // below uses it too.
    static std::string qualifiedOf(std::string_view prefix, std::string_view localName)
    {
        return prefix.empty() ? std::string(localName) : std::string(prefix) + ":" + std::string(localName);
    }
    void parserDidStartElementBytes(pf::XMLParser&, const pf::XMLElementBytes& element) override
    {
        // In the byte form a missing namespace is an empty view. It is written as "null" to match
        // the line that Recorder writes for a null string.
        std::string uri = element.namespaceURI().empty() ? "null" : std::string(element.namespaceURI());
        std::string line = "start " + std::string(element.localName()) + " {" + uri + "} "
            + qualifiedOf(element.prefix(), element.localName());
        for (const auto& attribute : element.attributes())
            line += " " + qualifiedOf(attribute.prefix, attribute.localName) + "=" + std::string(attribute.value);
        events.push_back(line);
    }
    void parserDidEndElementBytes(pf::XMLParser&, const pf::XMLElementBytes& element) override
    {
        // The end event uses the same element type as the start event but must carry no
        // attributes.
        EXPECT_TRUE(element.attributes().empty());
        events.push_back("end " + std::string(element.localName()));
    }
    // The string callbacks only count their calls; a correct run leaves the count at zero because
    // the byte callbacks take the events.
    void parserDidStartElement(
        pf::XMLParser&, const pf::String&, const pf::String&, const pf::String&, const pf::Dictionary&) override
    {
        ++strings;
    }
    void parserDidEndElement(pf::XMLParser&, const pf::String&, const pf::String&, const pf::String&) override
    {
        ++strings;
    }

    std::vector<std::string> events;
    int strings { 0 };
};

// The parser borrows the caller's string, which stays alive for the whole call. A successful parse
// is expected here, so this helper is for well-formed documents only.
std::vector<std::string> byteEvents(const std::string& xml, bool namespaces, int* strings = nullptr)
{
    auto recorder = std::make_shared<ByteRecorder>();
    pf::XMLParser parser { std::string_view(xml) };
    parser.setDelegate(recorder);
    parser.setShouldProcessNamespaces(namespaces);
    EXPECT_TRUE(parser.parse()) << xml;
    if (strings)
        *strings = recorder->strings;
    return recorder->events;
}

} // namespace

// A delegate that takes the element events as bytes reads what a string delegate reads, and the string events are
// not called for it.
TEST(XMLParser, ElementBytesCarryTheSameNamesAndAttributes)
{
    // The documents cover prefixed and default namespaces, an unprefixed attribute that must stay
    // without a prefix, a declaration on the element that uses it, and references inside attribute
    // values.
    const std::vector<std::string> documents {
        "<r xmlns:p='urn:p'><p:a k='1' p:q='x &amp; y'>t</p:a><b/></r>",
        "<r xmlns='urn:d' xmlns:p='urn:p'><a p:k='&#38;&lt;&#233;' k='caf\xC3\xA9'/><p:b><c/></p:b></r>",
        "<!DOCTYPE r [<!ENTITY e 'in &#38;#38; out'>]><r a='&e;' b='&amp;#38;' c='&#38;&#38;x&#38;'/>",
        "<r><x:y xmlns:x='urn:x' x:z='1' z='2'/></r>",
    };
    for (const auto& xml : documents) {
        // Starts at -1 so that the zero checked below must have been written by byteEvents.
        int strings = -1;
        EXPECT_EQ(run(xml).recorder->events, byteEvents(xml, true, &strings)) << xml;
        EXPECT_EQ(0, strings) << xml;
    }
    // The loop only compares two recorders, so a decoding mistake common to both would pass it.
    // Here the text is fixed: &amp;#38; is decoded once to &#38; and not again to an ampersand.
    EXPECT_EQ((std::vector<std::string> { "start r {null} r b=&#38; c=&&x&", "end r" }),
        byteEvents("<r b='&amp;#38;' c='&#38;&#38;x&#38;'/>", true));
}

// The bytes are split at the prefix whatever the setting; the string forms follow it.
TEST(XMLParser, ElementBytesKeepTheirSplitWithoutNamespaces)
{
    const std::string xml = "<r xmlns:p='urn:p'><p:a p:k='v'/></r>";
    EXPECT_EQ((std::vector<std::string> { "start r {null} r", "start a {urn:p} p:a p:k=v", "end a", "end r" }),
        byteEvents(xml, false));

    // Asks for the string forms from inside the byte events.
    class Asker : public pf::XMLParserDelegate {
    public:
        // The string forms are requested from the element on demand. Unlike the byte views, they
        // depend on the namespace setting: with it off, p:a is named p:a with a null URI.
        void parserDidStartElementBytes(pf::XMLParser&, const pf::XMLElementBytes& element) override
        {
            std::string line = element.nameString().utf8() + " {"
                + (element.namespaceURIString().isNull() ? std::string("null") : element.namespaceURIString().utf8())
                + "} " + element.qualifiedNameString().utf8();
            for (const auto& entry : element.attributeDictionary())
                line += " " + entry.first.utf8() + "=" + entry.second.stringValue().utf8();
            lines.push_back(line);
        }
        std::vector<std::string> lines;
    };
    for (bool namespaces : { true, false }) {
        auto asker = std::make_shared<Asker>();
        pf::XMLParser parser(pf::Data::fromBytes(xml));
        parser.setDelegate(asker);
        parser.setShouldProcessNamespaces(namespaces);
        EXPECT_TRUE(parser.parse());
        std::vector<std::string> expected;
        auto strings = run(xml, namespaces);
        for (const auto& event : strings.recorder->events) {
            // Searching backwards from position 0 tests only for a leading "start ". Those six
            // characters are cut off, and end events are skipped because Asker does not record
            // them.
            if (event.rfind("start ", 0) == 0)
                expected.push_back(event.substr(6));
        }
        EXPECT_EQ(expected, asker->lines) << namespaces;
    }
}

// Names beyond the few dozen of a feed each keep their own strings and bytes, in and out of namespaces.
TEST(XMLParser, ManyDistinctNamesKeepTheirOwnNames)
{
    std::string xml = "<r xmlns:p='urn:p' xmlns:q='urn:q'>";
    std::vector<std::string> expected { "start r {null} r" };
    for (int index = 0; index < 700; ++index) {
        std::string local = "n" + std::to_string(index);
        // Names rotate through no prefix, p and q, while five attribute names repeat. Index 7
        // gives <p:n7 a2='7'/>, expected as "start n7 {urn:p} p:n7 a2=7".
        const char* prefix = index % 3 == 0 ? "" : index % 3 == 1 ? "p" : "q";
        std::string qName = *prefix ? std::string(prefix) + ":" + local : local;
        std::string uri = *prefix ? std::string("urn:") + prefix : "null";
        xml += "<" + qName + " a" + std::to_string(index % 5) + "='" + std::to_string(index) + "'/>";
        expected.push_back("start " + local + " {" + uri + "} " + qName + " a" + std::to_string(index % 5) + "="
            + std::to_string(index));
        expected.push_back("end " + local);
    }
    xml += "</r>";
    expected.push_back("end r");
    EXPECT_EQ(expected, run(xml).recorder->events);
    // The expected list is built by hand alongside the document, so both event forms are checked
    // against it and not merely against each other.
    EXPECT_EQ(expected, byteEvents(xml, true));
}

// A delegate's tag stays with one element name (local name, prefix and namespace) for the parse, for that delegate
// only, and a new parse starts without tags.
TEST(XMLParser, DelegateTagsStayWithTheirElementNames)
{
    // Numbers element names in order of first appearance and keeps its own map of them, against
    // which the parser's stored tags are checked.
    class Tagger : public pf::XMLParserDelegate {
    public:
        void parserDidStartElementBytes(pf::XMLParser&, const pf::XMLElementBytes& element) override
        {
            std::string name = ByteRecorder::qualifiedOf(element.prefix(), element.localName()) + "{"
                + std::string(element.namespaceURI()) + "}";
            uint32_t tag = element.delegateTag(this);
            // A second address stands for another delegate. It must read zero even when this
            // delegate has already tagged the name.
            EXPECT_EQ(0u, element.delegateTag(&other)) << name;
            if (tag == 0) {
                // Zero means untagged, so it may appear only for a name not met before in this
                // parse. Numbering therefore starts at 1.
                EXPECT_EQ(0u, tags.count(name)) << name;
                tag = static_cast<uint32_t>(tags.size() + 1);
                tags[name] = tag;
                element.setDelegateTag(this, tag);
            }
            EXPECT_EQ(tags[name], tag) << name;
            seen.push_back(tag);
        }
        void parserDidEndElementBytes(pf::XMLParser&, const pf::XMLElementBytes& element) override
        {
            // Nothing is set here: the end event must find the tag stored at the matching start,
            // or at an earlier use of the name.
            ends.push_back(element.delegateTag(this));
        }
        // Only its address is used, as the identity of a delegate that never sets a tag.
        int other { 0 };
        std::map<std::string, uint32_t> tags;
        std::vector<uint32_t> seen, ends;
    };
    // Both prefixes are bound to one namespace, so p:a, q:a and the a with a default namespace
    // share local name and URI but differ in prefix. The plain a has no namespace at all.
    const std::string xml = "<r xmlns:p='urn:p' xmlns:q='urn:p'><a/><p:a/><q:a/><a xmlns='urn:p'/><a/><p:a/></r>";
    auto tagger = std::make_shared<Tagger>();
    for (int parse = 0; parse < 2; ++parse) {
        // The same tagger, at the same address, serves both parses with its map emptied. A tag
        // surviving from the first parse would find no matching entry and fail the check.
        tagger->tags.clear();
        tagger->seen.clear();
        tagger->ends.clear();
        pf::XMLParser parser { std::string_view(xml) };
        parser.setDelegate(tagger);
        parser.setShouldProcessNamespaces(true);
        EXPECT_TRUE(parser.parse());
        // r, a, p:a, q:a (another prefix for the same namespace) and a in urn:p are five names; the last two repeat.
        EXPECT_EQ((std::vector<uint32_t> { 1, 2, 3, 4, 5, 2, 3 }), tagger->seen) << parse;
        // End events follow closing order, so the root's tag 1 comes last instead of first.
        EXPECT_EQ((std::vector<uint32_t> { 2, 3, 4, 5, 2, 3, 1 }), tagger->ends) << parse;
    }
}
