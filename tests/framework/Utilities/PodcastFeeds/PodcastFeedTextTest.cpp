/*
 * Checks how the texts of a podcast feed are kept and read. Bytes go into a GVPodcastTextStore,
 * which answers with views of them, and a GVPodcastFeedText holds either such a view or a string
 * of its own. Asking for string() widens a view into a pf::String. The store is tested first, then
 * a field by itself, and the last three tests read the texts through parsed items, also after the
 * feed is gone and from several threads.
 */
#include "framework/Utilities/GVPodcastFeedText.h"
#include "framework/Utilities/GVPodcastParser.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The texts an item of a parsed feed answers, by name.
struct TextField {
    const char* name;
    const pf::String& (GVPodcastFeedItem::*get)() const;
};

// The order matters: FirstReadsOnSeveralThreadsAgree pairs this table with expectedTexts by index,
// so a getter added here needs its text at the same place there. The getters return references,
// which lets that test compare addresses.
const TextField textFields[] = {
    { "author", &GVPodcastFeedItem::author },
    { "category", &GVPodcastFeedItem::category },
    { "enclosureParameterString", &GVPodcastFeedItem::enclosureParameterString },
    { "enclosureURL", &GVPodcastFeedItem::enclosureURL },
    { "guid", &GVPodcastFeedItem::guid },
    { "itemDescription", &GVPodcastFeedItem::itemDescription },
    { "mimeType", &GVPodcastFeedItem::mimeType },
    { "title", &GVPodcastFeedItem::title },
    { "melvikTitle", &GVPodcastFeedItem::melvikTitle },
    { "itemSummary", &GVPodcastFeedItem::itemSummary },
    { "episodeType", &GVPodcastFeedItem::episodeType },
    { "webpageURL", &GVPodcastFeedItem::webpageURL },
};

// Several texts differ from what the model answers: the title has spaces at its ends and an
// entity, the guid starts on a new line, the enclosure address carries a query that is split off,
// and the encoded text takes the place of the description.
const char* const itemFeed = R"(<rss xmlns:pod="http://www.melvik.com/dtds/podcast-1.0.dtd"
    xmlns:content="http://purl.org/rss/1.0/modules/content/"><channel><title>Show</title>
<item><title> Episode &amp; more </title><guid>
  guid-1</guid><link>https://show.example/1</link><description>The &lt;b&gt;description&lt;/b&gt;</description>
<content:encoded>The encoded text</content:encoded><pod:summary>The summary</pod:summary><pod:author>Ann</pod:author>
<pod:title>Melvik title</pod:title><pod:episodeType>full</pod:episodeType><pod:category text="News"/>
<enclosure url="https://cdn.show.example/1.mp3?src=feed" length="10" type="audio/mpeg"/></item>
</channel></rss>)";

const std::pair<const char*, const char*> expectedTexts[] = {
    { "author", "Ann" },
    { "category", "News" },
    { "enclosureParameterString", "src=feed" },
    { "enclosureURL", "https://cdn.show.example/1.mp3" },
    { "guid", "guid-1" },
    { "itemDescription", "The encoded text" },
    { "mimeType", "audio/mpeg" },
    { "title", "Episode & more" },
    { "melvikTitle", "Melvik title" },
    { "itemSummary", "The summary" },
    { "episodeType", "full" },
    { "webpageURL", "https://show.example/1" },
};

// The parser is held by a temporary that ends with this statement, so what the tests read from the
// returned feed must not need it.
std::shared_ptr<GVPodcastFeed> parseItemFeed()
{
    return GVPodcastParser::create()->parseWithData(pf::Data::fromBytes(std::string(itemFeed)));
}

} // namespace

TEST(GVPodcastTextStore, AppendedBytesStayWhereTheyAre)
{
    GVPodcastTextStore store;
    std::vector<std::pair<std::string, std::string_view>> kept;
    // Short texts fill several chunks; one longer than a chunk gets its own.
    for (int index = 0; index < 20000; ++index) {
        // The texts run from 6 bytes for "text 0" to 10 for "text 19999", about 189 kB in all. The
        // views are compared only after the last append, so one that moved or was overwritten by a
        // later text shows up.
        std::string text = "text " + std::to_string(index);
        kept.emplace_back(text, store.append(text));
    }
    std::string longText(200 * 1024, 'x');
    kept.emplace_back(longText, store.append(longText));
    kept.emplace_back("after", store.append("after"));
    for (const auto& [text, view] : kept)
        ASSERT_EQ(text, view);
    EXPECT_TRUE(store.append("").empty());
}

TEST(GVPodcastTextStore, OpenTextsGrowInPlaceAndLastOnlyWhenKept)
{
    GVPodcastTextStore store;
    std::vector<std::pair<std::string, std::string_view>> kept;
    const std::string piece(3000, 'p');
    for (int index = 0; index < 300; ++index) {
        store.beginOpenText();
        std::string expected;
        // Texts of up to 18 kB in pieces, across the ends of chunks; every 50th one larger than a chunk.
        int parts = index % 50 == 0 ? 40 : index % 7;
        for (int part = 0; part < parts; ++part) {
            // The index at the head of each piece tells the texts apart, and part % 7 adds 0 to
            // 3,000 further bytes in steps of 500, for which piece is just long enough.
            std::string bytes = std::to_string(index) + piece.substr(0, 500 * (part % 7));
            store.appendToOpenText(bytes);
            expected += bytes;
            if (part == 1) {
                // A lasting copy made while a text is open leaves the open text whole.
                std::string lasting = "lasting " + std::to_string(index);
                kept.emplace_back(lasting, store.append(lasting));
            }
        }
        // Checked on every round, also when no piece was added: index 7 has no parts and must read
        // as empty, not as the text before it.
        ASSERT_EQ(expected, store.openText()) << index;
        // One text in three is kept; the others are given up by the next beginOpenText, and
        // whatever becomes of their space must not touch the kept ones. Index 21 keeps an empty
        // text.
        if (index % 3 == 0) {
            store.keepOpenText();
            kept.emplace_back(expected, store.openText());
        }
    }
    // A kept text that grows again is a new text: the kept one stays as it was.
    store.beginOpenText();
    store.appendToOpenText("abc");
    store.keepOpenText();
    std::string_view first = store.openText();
    store.appendToOpenText("def");
    EXPECT_EQ("abcdef", store.openText());
    EXPECT_EQ("abc", first);
    store.beginOpenText();
    EXPECT_TRUE(store.openText().empty());
    for (const auto& [text, view] : kept)
        ASSERT_EQ(text, view);
}

// What a field answers, with and without widening, for each form of text it may hold.
TEST(GVPodcastFeedText, AnswersAsItsString)
{
    // Declared before the cases, whose functions capture it and leave views into it in the fields.
    GVPodcastTextStore store;
    struct Case {
        const char* name;
        std::function<void(GVPodcastFeedText&)> fill;
        pf::String expected;
        bool blank;
    } cases[] = {
        { "unset", [](GVPodcastFeedText&) {}, pf::String(), true },
        { "null", [](GVPodcastFeedText& text) { text.set(pf::String()); }, pf::String(), true },
        { "empty", [](GVPodcastFeedText& text) { text.set(pf::String("")); }, pf::String(""), true },
        { "spaces", [](GVPodcastFeedText& text) { text.set(pf::String(" \t")); }, pf::String(" \t"), true },
        { "newline", [](GVPodcastFeedText& text) { text.set(pf::String("\n")); }, pf::String("\n"), false },
        { "own", [](GVPodcastFeedText& text) { text.set(pf::String("own")); }, pf::String("own"), false },
        { "collected empty", [&](GVPodcastFeedText& text) { text.setCollected(store.append("")); }, pf::String(""),
            true },
        { "collected", [&](GVPodcastFeedText& text) { text.setCollected(store.append("a \xC3\xA9 b")); },
            pf::String("a \xC3\xA9 b"), false },
        { "collected, then own",
            [&](GVPodcastFeedText& text) {
                // The later setter wins, whichever kind of text was there first.
                text.setCollected(store.append("bytes"));
                text.set(pf::String("own"));
            },
            pf::String("own"), false },
        { "own, then collected",
            [&](GVPodcastFeedText& text) {
                text.set(pf::String("own"));
                text.setCollected(store.append("bytes"));
            },
            pf::String("bytes"), false },
    };
    for (const auto& c : cases) {
        GVPodcastFeedText text;
        c.fill(text);
        // Taken before string() is first called, so the copy still holds the form that fill gave
        // it. The three checks after it likewise ask the field before it is widened.
        GVPodcastFeedText copy = text;
        EXPECT_EQ(c.expected.isNull(), text.isNull()) << c.name;
        EXPECT_EQ(c.expected.isEmpty(), text.isEmpty()) << c.name;
        EXPECT_EQ(c.blank, text.isBlank()) << c.name;
        EXPECT_EQ(c.expected, text.string()) << c.name;
        // isNull is compared apart from the value, so the outcome for null and empty does not rest
        // on how == treats the two.
        EXPECT_EQ(c.expected.isNull(), text.string().isNull()) << c.name;
        // Once widened, the same answers from the string.
        EXPECT_EQ(c.expected.isNull(), text.isNull()) << c.name;
        EXPECT_EQ(c.expected.isEmpty(), text.isEmpty()) << c.name;
        EXPECT_EQ(c.blank, text.isBlank()) << c.name;
        // A copy made before widening widens on its own; one made after keeps the string.
        EXPECT_EQ(c.expected, copy.string()) << c.name;
        GVPodcastFeedText widenedCopy;
        widenedCopy = text;
        EXPECT_EQ(c.expected, widenedCopy.string()) << c.name;
        EXPECT_EQ(c.expected, text.take()) << c.name;
        EXPECT_TRUE(text.isNull()) << c.name;
        EXPECT_TRUE(text.string().isNull()) << c.name;
    }
}

TEST(GVPodcastFeedText, ParsedItemsAnswerTheirTexts)
{
    auto feed = parseItemFeed();
    ASSERT_EQ(1u, feed->items().size());
    const GVPodcastFeedItem& item = *feed->items().front();
    for (const auto& [name, expected] : expectedTexts) {
        const TextField* field = nullptr;
        for (const auto& candidate : textFields) {
            if (std::string_view(candidate.name) == name)
                field = &candidate;
        }
        ASSERT_NE(nullptr, field) << name;
        EXPECT_EQ(pf::String(expected), (item.*field->get)()) << name;
    }
}

// An item kept after its feed and parser are gone still reads its collected texts.
TEST(GVPodcastFeedText, ItemsOutliveTheirFeed)
{
    std::shared_ptr<GVPodcastFeedItem> item;
    GVPodcastFeedItem copy;
    {
        auto feed = parseItemFeed();
        ASSERT_EQ(1u, feed->items().size());
        item = feed->items().front();
        copy = *item;
    }
    // The texts are first read here, with the feed gone, so the widening itself has to work from
    // bytes that the item keeps alive.
    EXPECT_EQ(pf::String("Episode & more"), item->title());
    EXPECT_EQ(pf::String("The encoded text"), item->itemDescription());
    // The original goes first, so the copy cannot lean on it.
    item.reset();
    EXPECT_EQ(pf::String("The summary"), copy.itemSummary());
    EXPECT_EQ(pf::String("guid-1"), copy.guid());
}

// Several threads reading an item's texts for the first time at once all get the one widened string.
TEST(GVPodcastFeedText, FirstReadsOnSeveralThreadsAgree)
{
    // Only the first read of a text widens it, so each round needs a fresh feed for the threads to
    // meet at that point again.
    for (int round = 0; round < 20; ++round) {
        auto feed = parseItemFeed();
        ASSERT_EQ(1u, feed->items().size());
        const GVPodcastFeedItem& item = *feed->items().front();
        constexpr size_t threadCount = 4;
        // One list for each thread, made before the threads start, so they write to no list in
        // common.
        std::vector<std::vector<const pf::String*>> seen(threadCount);
        std::vector<std::thread> threads;
        for (size_t thread = 0; thread < threadCount; ++thread) {
            // thread is captured by value because the loop changes it; the other captures are
            // references, valid since the threads are joined in this scope.
            threads.emplace_back([&, thread] {
                for (const auto& field : textFields)
                    seen[thread].push_back(&(item.*field.get)());
            });
        }
        for (auto& thread : threads)
            thread.join();
        // The addresses are compared, not just the texts: equal strings at two addresses would
        // mean that two threads had each widened their own. The join above comes first, as the
        // lists are read without a lock.
        for (size_t index = 0; index < std::size(textFields); ++index) {
            for (size_t thread = 1; thread < threadCount; ++thread)
                ASSERT_EQ(seen[0][index], seen[thread][index]) << textFields[index].name;
            EXPECT_EQ(pf::String(expectedTexts[index].second), *seen[0][index]) << textFields[index].name;
        }
    }
}
