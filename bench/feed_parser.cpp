// A 5 MB RSS feed of 2,000 items parsed into the feed model, beside a libxml2 SAX pass over the same bytes whose
// handlers do nothing. The figure to read is the ratio of the two. Between them, the platform's XML parser with a
// delegate that keeps nothing splits that figure into the parser's share and the model's. FeedParserBesideBarePass
// takes the two in turns within each iteration, so that its ratios compare them under the same load of the machine;
// FeedParserReadAllBesideBarePass does the same and also reads every text of the model, which the model widens only
// when first read.
#include "framework/Utilities/GVPodcastParser.h"
#include "platform/net/XMLParser.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <libxml/parser.h>
#include <string>
#include <vector>

namespace {

const std::string& feedBytes()
{
    static const std::string bytes = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                          "xmlns:pod=\"http://www.melvik.com/dtds/podcast-1.0.dtd\" "
                          "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n<channel>\n"
                          "<title>Bench Show</title><link>https://bench.example/</link>"
                          "<description>A show for measuring.</description><pod:author>Bench</pod:author>\n";
        std::string paragraph;
        for (int word = 0; word < 82; ++word)
            paragraph += "word" + std::to_string(word % 17) + " ";
        for (int index = 0; index < 2000; ++index) {
            std::string n = std::to_string(index);
            xml += "<item><title>Episode " + n + "</title><guid>guid-" + n + "</guid>"
                + "<pubDate>Wed, 01 May 2019 10:00:00 GMT</pubDate><link>https://bench.example/e/" + n + "</link>"
                + "<description>&lt;p&gt;" + paragraph + "&lt;/p&gt;</description>" + "<content:encoded>&lt;p&gt;"
                + paragraph + paragraph + "&lt;/p&gt;</content:encoded>" + "<pod:summary>" + paragraph
                + "</pod:summary><pod:duration>1:02:03</pod:duration>" + "<pod:episode>" + n
                + "</pod:episode><pod:season>1</pod:season><pod:explicit>no</pod:explicit>"
                + "<enclosure url=\"https://cdn.bench.example/" + n
                + ".mp3?src=feed\" length=\"12345678\" type=\"audio/mpeg\"/></item>\n";
        }
        xml += "</channel>\n</rss>\n";
        return xml;
    }();
    return bytes;
}

void FeedParserIntoModel(benchmark::State& state)
{
    const std::string& bytes = feedBytes();
    pf::Data data = pf::Data::fromBytes(bytes);
    auto parser = GVPodcastParser::create();
    for (auto _ : state) {
        auto feed = parser->parseWithData(data);
        if (feed->items().size() != 2000)
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(feed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Takes every event as bytes and keeps nothing, not even the text.
class DiscardingDelegate : public pf::XMLParserDelegate {
public:
    void parserDidStartElementBytes(pf::XMLParser&, const pf::XMLElementBytes&) override { }
    void parserDidEndElementBytes(pf::XMLParser&, const pf::XMLElementBytes&) override { }
    void parserFoundCharacterBytes(pf::XMLParser&, std::string_view) override { }
};

// Takes the element events as strings, as a delegate written before the byte events does, and keeps nothing.
class DiscardingStringsDelegate : public pf::XMLParserDelegate {
public:
    void parserFoundCharacterBytes(pf::XMLParser&, std::string_view) override { }
};

bool platformPass(const std::string& bytes, const std::shared_ptr<pf::XMLParserDelegate>& delegate)
{
    pf::XMLParser parser { std::string_view(bytes) };
    parser.setDelegate(delegate);
    parser.setShouldProcessNamespaces(true);
    return parser.parse();
}

// The platform's parser with a delegate that takes nothing: the share of the figure spent before the model.
void PlatformParserNoModel(benchmark::State& state)
{
    const std::string& bytes = feedBytes();
    auto delegate = std::make_shared<DiscardingDelegate>();
    for (auto _ : state) {
        if (!platformPass(bytes, delegate))
            state.SkipWithError("not well formed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The same with the names and attributes made into strings for every element.
void PlatformParserStringsNoModel(benchmark::State& state)
{
    const std::string& bytes = feedBytes();
    auto delegate = std::make_shared<DiscardingStringsDelegate>();
    for (auto _ : state) {
        if (!platformPass(bytes, delegate))
            state.SkipWithError("not well formed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void noStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int, const xmlChar**)
{
}
void noEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*)
{
}
void noCharacters(void*, const xmlChar*, int)
{
}

// One pass of libxml2 with handlers that do nothing; false when the bytes are not well formed.
bool barePass(const std::string& bytes)
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = noStart;
    handler.endElementNs = noEnd;
    handler.characters = noCharacters;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    xmlParseChunk(context, bytes.data(), static_cast<int>(bytes.size()), 1);
    bool wellFormed = context->wellFormed;
    xmlFreeParserCtxt(context);
    return wellFormed;
}

void BareLibxml2SAXPass(benchmark::State& state)
{
    const std::string& bytes = feedBytes();
    xmlInitParser();
    for (auto _ : state) {
        if (!barePass(bytes))
            state.SkipWithError("not well formed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Reads every text of the feed and its items once, as a reader that shows every episode does; answers their length.
size_t readEveryText(const GVPodcastFeed& feed)
{
    size_t length = 0;
    for (const pf::String* text :
        { &feed.feedDescription(), &feed.author(), &feed.category(), &feed.imageURL(), &feed.globalImageURL(),
            &feed.provider(), &feed.updatedFeedURL(), &feed.title(), &feed.showType(), &feed.webpageURL() })
        length += text->length();
    for (const auto& item : feed.items()) {
        for (const pf::String* text : { &item->author(), &item->category(), &item->enclosureParameterString(),
                 &item->enclosureURL(), &item->guid(), &item->itemDescription(), &item->itemDescriptionSourceElement(),
                 &item->mimeType(), &item->title(), &item->uti(), &item->melvikTitle(), &item->itemSummary(),
                 &item->itemSummarySourceElement(), &item->episodeType(), &item->webpageURL() })
            length += text->length();
    }
    return length;
}

// The parse into the model and the bare pass in turns. Each iteration parses with a parser of its own and tears its
// feed down after the bare pass, timed on its own: the iteration time and the first counter are the parse's, the
// second the ratio of parse and teardown together (what FeedParserIntoModel measures, where a parse frees the last
// one's feed). The parse comes first, so that what the allocator still owes for the last teardown falls on it and not
// on the bare pass. With readAll, every text of the model is read once after the parse, within the parse's time.
// "bare_ms" and "timed_ms" are the medians of the two sides' own times, which show when the machine or the allocator
// slows both.
void parseBesideBarePass(benchmark::State& state, bool readAll, const char* ratioName, const char* withTeardownName)
{
    const std::string& bytes = feedBytes();
    pf::Data data = pf::Data::fromBytes(bytes);
    xmlInitParser();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, withTeardown, bares, timed;
    for (auto _ : state) {
        auto parser = GVPodcastParser::create();
        auto start = Clock::now();
        auto feed = parser->parseWithData(data);
        size_t length = readAll ? readEveryText(*feed) : 0;
        auto parsed = Clock::now();
        benchmark::DoNotOptimize(length);
        if (feed->items().size() != 2000 || (readAll && length == 0)) {
            state.SkipWithError("wrong item count");
            return;
        }
        if (!barePass(bytes)) {
            state.SkipWithError("not well formed");
            return;
        }
        auto bare = Clock::now();
        feed.reset();
        parser.reset();
        auto tornDown = Clock::now();
        std::chrono::duration<double> parsePart = parsed - start, barePart = bare - parsed, teardown = tornDown - bare;
        state.SetIterationTime(parsePart.count());
        ratios.push_back(parsePart / barePart);
        withTeardown.push_back((parsePart + teardown) / barePart);
        bares.push_back(barePart.count() * 1000);
        timed.push_back(parsePart.count() * 1000);
    }
    state.counters["bare_ms"] = median(bares);
    state.counters["timed_ms"] = median(timed);
    state.counters[ratioName] = median(ratios);
    state.counters[withTeardownName] = median(withTeardown);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// "ratio" and "with_teardown": the parse alone, which leaves the texts as collected until they are read.
void FeedParserBesideBarePass(benchmark::State& state)
{
    parseBesideBarePass(state, false, "ratio", "with_teardown");
}

// "read_all" and "read_all_with_teardown": the parse and the reading of every text once.
void FeedParserReadAllBesideBarePass(benchmark::State& state)
{
    parseBesideBarePass(state, true, "read_all", "read_all_with_teardown");
}

// The platform's parser (bytes delegate, then strings delegate) and the bare pass in turns; "ratio" and "strings_ratio"
// are the medians of each beside the bare pass of its own iteration.
void PlatformParserBesideBarePass(benchmark::State& state)
{
    const std::string& bytes = feedBytes();
    xmlInitParser();
    auto delegate = std::make_shared<DiscardingDelegate>();
    auto stringsDelegate = std::make_shared<DiscardingStringsDelegate>();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, stringsRatios;
    for (auto _ : state) {
        auto start = Clock::now();
        bool parsed = platformPass(bytes, delegate);
        auto platform = Clock::now();
        bool bare = barePass(bytes);
        auto barePassed = Clock::now();
        bool parsedStrings = platformPass(bytes, stringsDelegate);
        auto strings = Clock::now();
        if (!parsed || !bare || !parsedStrings) {
            state.SkipWithError("not well formed");
            return;
        }
        std::chrono::duration<double> platformPart = platform - start, barePart = barePassed - platform,
                                      stringsPart = strings - barePassed;
        state.SetIterationTime(platformPart.count());
        ratios.push_back(platformPart / barePart);
        stringsRatios.push_back(stringsPart / barePart);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["strings_ratio"] = median(stringsRatios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(BareLibxml2SAXPass)->Unit(benchmark::kMillisecond);
BENCHMARK(PlatformParserNoModel)->Unit(benchmark::kMillisecond);
BENCHMARK(PlatformParserStringsNoModel)->Unit(benchmark::kMillisecond);
BENCHMARK(PlatformParserBesideBarePass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FeedParserIntoModel)->Unit(benchmark::kMillisecond);
BENCHMARK(FeedParserBesideBarePass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FeedParserReadAllBesideBarePass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
