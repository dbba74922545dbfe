/*
 * Checks how player items turn an asset's chapter groups into a chapter list, and what their
 * equality, metadata, content item, local flag and duration depend on. The fixture makes the clock
 * virtual and registers seven assets with the shared media service, so a test picks its case by
 * the URL it gives an item. Chapter tests go through load(), which subscribes to the item's
 * notification, asks for the chapters and flattens the answer into comparable rows. The service is
 * shared by the tests, so teardown lets waiting loads finish before it resets the service.
 */
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

using pf::Array;
using pf::Dictionary;

namespace {

// One row of the assembled chapter list, printable so that a failure reads as the list it got.
struct Row {
    int32_t type;
    int32_t metadataType;
    std::string title;
    double start;
    double length;
    // Compares member by member, doubles included, so expected starts and lengths have to match
    // exactly, with no tolerance.
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "{type " << row.type << ", metadata " << row.metadataType << ", \"" << row.title << "\", "
               << row.start << " + " << row.length << "}";
}

Dictionary chapter(const char* key, const char* value, double time, double duration)
{
    Dictionary entry { { "key", key }, { "time", time }, { "duration", duration } };
    // Artwork carries its payload under "data", other kinds under "value". A null value leaves the
    // payload key out altogether.
    if (value)
        entry.set(std::string(key) == "artwork" ? "data" : "value", value);
    return entry;
}

// Payload of the artwork entries. Their rows have an empty title, so the tests check that a
// picture is kept, not what it shows.
const char* const pixel
    = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

class GVPlayerItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        // Builds an asset with one "en" chapter list in which each inner array is a group of
        // entries for one stretch of time. The odd entries each aim at one rule: padding around
        // "One", a 0.04 s length, a blank title, a repeated title, and a link in place of a plain
        // title.
        auto titled = [](double duration, bool durationFails) {
            Dictionary asset { { "chapterLocales", Array { "en" } },
                { "chapters",
                    Dictionary { { "en",
                        Array {
                            Array { chapter("title", "  One\n", 12, 40) },
                            Array { chapter("title", "Two", 60, 30), chapter("artwork", pixel, 60, 30) },
                            Array { chapter("title", "Blip", 70, 0.04) },
                            Array { chapter("title", "   ", 80, 10) },
                            Array { chapter("title", "One", 90, 10), chapter("artwork", pixel, 90, 10) },
                            [] {
                                auto link = chapter("title", "Show notes", 100, 20);
                                link.set("href", "javascript:alert(1)");
                                return Array { link };
                            }(),
                            Array { chapter("title", "Three", 3000, 500) },
                        } } } } };
            // NAN means the asset gets no duration at all, which differs from a duration of 0.
            if (std::isfinite(duration))
                asset.set("duration", duration);
            if (durationFails)
                asset.set("keyStatus", Dictionary { { "duration", "failed" } });
            return asset;
        };
        auto withURL = [](Dictionary asset, const char* url) {
            asset.set("url", url);
            return pf::Value(asset);
        };
        // The first three assets differ in their URL alone, so a different result for one of them
        // comes from its extension. The 2000 s of short.m4a end before its last chapter starts at
        // 3000 s. The last two have no chapters: one lists no locales, the other fails to load
        // that key.
        ASSERT_TRUE(pf::MediaService::shared().load(Dictionary { { "assets",
            Array {
                withURL(titled(3599.6, false), "https://example.com/long.m4a"),
                withURL(titled(3599.6, false), "https://example.com/LOUD.M4A"),
                withURL(titled(3599.6, false), "https://example.com/plain.mp3"),
                withURL(titled(NAN, true), "https://example.com/unknown.m4a"),
                withURL(titled(2000, false), "https://example.com/short.m4a"),
                withURL(Dictionary { { "chapterLocales", Array {} } }, "https://example.com/bare.m4a"),
                withURL(Dictionary { { "keyStatus", Dictionary { { "availableChapterLocales", "failed" } } } },
                    "https://example.com/broken.m4a"),
            } } }));
    }
    void TearDown() override
    {
        // Loads still waiting on the virtual clock finish here, not after the test when the clock runs real again.
        pf::Clock::advance(10);
        pf::testing::runMainUntilIdle();
        // Has to come after the main queue has drained, as the loads finished above still belong
        // to this service's assets.
        pf::MediaService::shared().reset();
        pf::Clock::setReal();
    }

    // Loads the chapters of the item at url and answers them as rows, or nothing when no load completes.
    static std::optional<std::vector<Row>> load(const std::shared_ptr<GVPlayerItem>& item)
    {
        // The observer writes to this local by reference, so it is removed before both returns. It
        // is also added before chapters() is called, or a notification posted early would be
        // missed.
        bool posted = false;
        auto token = pf::NotificationCenter::defaultCenter()->addObserver(
            GVMediaItemDidLoadChaptersNotification, item, nullptr, [&](const pf::Notification&) { posted = true; });
        item->chapters();
        // An item that never posts, such as an mp3, ends this wait by its limit of 5 and gives
        // nullopt.
        bool done = pf::testing::runMainUntil([&] { return posted; }, 5);
        pf::NotificationCenter::defaultCenter()->removeObserver(token);
        if (!done)
            return std::nullopt;
        std::vector<Row> rows;
        // The first chapters() call starts the load; this second one reads the finished list.
        for (const auto& chapter : item->chapters())
            rows.push_back({ chapter->type(), chapter->metadataType(), chapter->title().utf8(),
                chapter->mediaTimeRange().start.seconds(), chapter->mediaTimeRange().duration.seconds() });
        return rows;
    }
};

// Time chapters are stretched to leave no gaps while metadata chapters keep their own ranges.
// "One" is 12 + 40 in the asset: its time chapter starts at 0 and runs to the next kept title at
// 60. "Two" then lasts 3000 - 60 = 2940 s. The entries at 90 and 100 start no time chapter, so
// they do not cut it short.
TEST_F(GVPlayerItemTest, ChapterAssemblyDropsStretchesCutsAndRunsToTheEnd)
{
    auto item = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/long.m4a"));
    auto rows = load(item);
    ASSERT_TRUE(rows);
    // The 0.04 s chapter, the blank title and the second "One" are dropped; both pictures stay.
    std::vector<Row> expected {
        { GVMediaChapterTime, GVMediaChapterNone, "One", 0, 60 },
        { GVMediaChapterMetadata, GVMediaChapterTitle, "One", 12, 40 },
        { GVMediaChapterMetadata, GVMediaChapterTitle, "Two", 60, 30 },
        { GVMediaChapterMetadata, GVMediaChapterArtwork, "", 60, 30 },
        { GVMediaChapterTime, GVMediaChapterNone, "Two", 60, 2940 },
        { GVMediaChapterMetadata, GVMediaChapterArtwork, "", 90, 10 },
        { GVMediaChapterMetadata, GVMediaChapterUrl, "Show notes", 100, 20 },
        { GVMediaChapterMetadata, GVMediaChapterTitle, "Three", 3000, 500 },
        { GVMediaChapterTime, GVMediaChapterNone, "Three", 3000, 600 },
    };
    // Entries with equal starts have no defined order: compare as sorted lists.
    auto sorted = [](std::vector<Row> list) {
        // Start, type and metadata type together are unique among the expected rows, so this order
        // leaves no ties. At 60 s, for instance, the title, the picture and the time chapter
        // differ in the last two.
        std::sort(list.begin(), list.end(), [](const Row& a, const Row& b) {
            return std::tie(a.start, a.type, a.metadataType) < std::tie(b.start, b.type, b.metadataType);
        });
        return list;
    };
    EXPECT_EQ(sorted(*rows), sorted(expected));
    EXPECT_TRUE(item->areChaptersLoaded());
    EXPECT_FALSE(item->areChaptersLoading());
    ASSERT_EQ(item->timeChapters().size(), 3u);
    // The last chapter is 3000 + 500 in the asset and is extended to the rounded end, which makes
    // it 600 s long.
    EXPECT_EQ(item->timeChapters().back()->mediaTimeRange().end().seconds(), 3600) << "3599.6 s rounds to 3600";

    // The link is kept as it came, whatever its scheme; nothing follows it.
    for (const auto& chapter : item->metadataChapters()) {
        if (chapter->metadataType() == GVMediaChapterUrl)
            EXPECT_EQ(chapter->externalURL().absoluteString(), "javascript:alert(1)");
    }
}

TEST_F(GVPlayerItemTest, TheLastChapterKeepsItsLengthWhenTheDurationIsUnknownOrTooShort)
{
    // The two assets reach the same fallback differently: one fails its duration key, the other
    // ends at 2000 s, where stretching to the end would give 2000 - 3000 = -1000 s.
    for (const char* url : { "https://example.com/unknown.m4a", "https://example.com/short.m4a" }) {
        auto rows = load(GVPlayerItem::initWithUrl(pf::URL::fromString(url)));
        ASSERT_TRUE(rows) << url;
        // Searches from the back, since metadata rows may stand after the last time chapter.
        auto last = std::find_if(rows->rbegin(), rows->rend(), [](const Row& row) { return row.type == 0; });
        ASSERT_NE(last, rows->rend());
        EXPECT_EQ(*last, (Row { 0, 0, "Three", 3000, 500 })) << url;
    }
}

TEST_F(GVPlayerItemTest, OnlyM4AItemsLoadChaptersAndFailuresRetry)
{
    // The extension is matched without regard to case.
    EXPECT_TRUE(load(GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/LOUD.M4A"))));

    // This asset has the same chapters as long.m4a, yet asking for them starts nothing: the list
    // stays empty and the loading flag stays down.
    auto mp3 = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/plain.mp3"));
    EXPECT_FALSE(load(mp3));
    EXPECT_TRUE(mp3->chapters().empty());
    EXPECT_FALSE(mp3->areChaptersLoading());

    auto bare = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/bare.m4a"));
    EXPECT_FALSE(load(bare));
    EXPECT_TRUE(bare->areChaptersLoading()) << "an asset without chapter locales stays loading";

    auto broken = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/broken.m4a"));
    EXPECT_FALSE(load(broken));
    EXPECT_FALSE(broken->areChaptersLoading());
    EXPECT_FALSE(broken->areChaptersLoaded());
    // The record covers the whole service, earlier loads included, so the retry is measured as a
    // difference. A failed load clears the loading flag, and that lets the next chapters() call
    // ask again.
    size_t before = pf::MediaService::shared().recordOf("loadValues").size();
    broken->chapters();
    EXPECT_EQ(pf::MediaService::shared().recordOf("loadValues").size(), before + 1) << "the next call tries again";
    EXPECT_FALSE(load(broken)) << "and fails again";
}

TEST_F(GVPlayerItemTest, IdentityMetadataAndContentItem)
{
    auto url = pf::URL::fromString("https://example.com/long.m4a");
    auto first = GVPlayerItem::initWithUrl(url);
    auto second = GVPlayerItem::initWithUrl(url);
    // Equality looks at the URL and the manifest index and ignores the title. The hash stays the
    // same when the index changes, which is allowed: equal items need equal hashes, but unequal
    // items may share one.
    second->setTitle("Other");
    EXPECT_TRUE(first->isEqual(second));
    second->setManifestIndex(1);
    EXPECT_FALSE(first->isEqual(second));
    EXPECT_EQ(first->hash(), second->hash());

    // The author alone is set on this item, so exactly one metadata entry comes out, tagged "und"
    // for an undetermined language.
    first->setAuthor("Ann");
    auto metadata = first->externalMetadata();
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0]->identifier(), pf::MetadataIdentifierTrackSubTitle);
    EXPECT_EQ(metadata[0]->extendedLanguageTag(), "und");

    // Asked before contentItem(), because that call creates the content item. Later calls return
    // the same object.
    EXPECT_FALSE(first->_isContentItemLoaded());
    auto content = first->contentItem();
    EXPECT_EQ(content->identifier(), "https://example.com/long.m4a");
    EXPECT_EQ(content->value(pf::NowPlayingContentItem::TrackArtistNameKey), pf::Value("Ann"));
    EXPECT_EQ(content->value(pf::NowPlayingContentItem::PlaybackRateKey), pf::Value(0.0));
    EXPECT_EQ(first->contentItem(), content);

    // Locality depends on the form of the URL: the library scheme and a file reference by id
    // count, a file URL made from a path does not.
    EXPECT_TRUE(GVPlayerItem::initWithUrl(pf::URL::fromString("pockel-library://item/7"))->isLocal());
    EXPECT_TRUE(GVPlayerItem::initWithUrl(pf::URL::fromString("file:///.file/id=6571367.2773272"))->isLocal());
    EXPECT_FALSE(GVPlayerItem::initWithUrl(pf::URL::fileURL("/tmp/a.m4a"))->isLocal());
}

// The asset's duration answers once its key has loaded; a failed load, a replaced asset or none leaves the item's own.
TEST_F(GVPlayerItemTest, DurationFollowsTheAssetItHoldsNow)
{
    // Completion is reported for a failed key too, so true means that the load ended, not that a
    // duration exists. The flag is atomic because the callback need not run on the main thread.
    auto loadDuration = [](const std::shared_ptr<GVPlayerItem>& item) {
        std::atomic<bool> loaded { false };
        item->asset()->loadValuesAsynchronously({ "duration" }, [&loaded] { loaded = true; });
        pf::Clock::advance(1);
        return pf::testing::runMainUntil([&] { return loaded.load(); }, 5);
    };
    auto item = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/long.m4a"));
    // The item's own value, which has to survive every change of asset below. Asking before the
    // load also shows that an early answer is not kept once the asset knows better.
    item->setDuration(42);
    EXPECT_DOUBLE_EQ(item->duration(), 42); // asked before the load
    ASSERT_TRUE(loadDuration(item));
    EXPECT_DOUBLE_EQ(item->duration(), 3599.6);
    EXPECT_DOUBLE_EQ(item->duration(), 3599.6);

    // Dropping the asset drops its loaded duration with it. The next asset() call gives one whose
    // key is not loaded yet, so 42 answers until loadDuration() has run again; reset() behaves
    // alike.
    item->invalidateAsset();
    EXPECT_DOUBLE_EQ(item->duration(), 42);
    ASSERT_TRUE(loadDuration(item)); // a new asset, loaded again
    EXPECT_DOUBLE_EQ(item->duration(), 3599.6);
    item->reset();
    EXPECT_DOUBLE_EQ(item->duration(), 42);
    ASSERT_TRUE(loadDuration(item));
    EXPECT_DOUBLE_EQ(item->duration(), 3599.6);

    auto unknown = GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/unknown.m4a"));
    unknown->setDuration(7);
    ASSERT_TRUE(loadDuration(unknown));
    EXPECT_DOUBLE_EQ(unknown->duration(), 7);
}

} // namespace
