/*
 * Checks the small entities around podcasts: stations and their per-podcast settings, categories,
 * and genres. The station tests count change notices to prove that a setter writes nothing when
 * the value stays the same, since a needless write would dirty the context. The category tests
 * find or insert by name, then link categories to parents and podcasts by uuid. The genre test
 * needs no store and covers coding, copying and description.
 */
#include "PodcastEntityFixture.h"
#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTGenre.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"

#include <functional>
#include <vector>

namespace {

using StationTest = PodcastEntityFixture;

TEST_F(StationTest, StationSettersWriteAndNotifyOnlyOnARealChange)
{
    // Pairs a setter with the key whose notices it must cause; the flag chooses between two
    // different values.
    struct StationCase {
        const char* key;
        std::function<void(MTPlaylist&, bool second)> set;
    };
    // The first value must differ from that of a fresh station, or the first write would go
    // unnoticed; hence true for the two booleans. The needs-update mark lives inside the flags, so
    // its notices arrive under that key.
    const std::vector<StationCase> cases {
        { kPlaylistFlags, [](MTPlaylist& s, bool second) { s.setNeedsUpdate(!second); } },
        { kPlaylistTitle, [](MTPlaylist& s, bool second) { s.setTitle(second ? "Two" : "One"); } },
        { kPlaylistSortOrder, [](MTPlaylist& s, bool second) { s.setSortOrder(second ? 2 : 1); } },
        { kPlaylistContainerOrder, [](MTPlaylist& s, bool second) { s.setContainerOrder(second ? -2 : 1); } },
        { kPlaylistHidden, [](MTPlaylist& s, bool second) { s.setHidden(!second); } },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.key);
        auto station = insert<MTPlaylist>(kMTPlaylistEntityName);
        ChangeNotices notices(*station);
        // Each value is set twice and must be noticed once. The counter runs on, so it reads 1
        // after the first pair and 2 after the second.
        row.set(*station, false);
        row.set(*station, false);
        EXPECT_EQ(notices.count(row.key), 1);
        row.set(*station, true);
        row.set(*station, true);
        EXPECT_EQ(notices.count(row.key), 2);
    }

    auto station = insert<MTPlaylist>(kMTPlaylistEntityName);
    // The mark is the bit worth 32: 1 becomes 33 when it is set and 1 again when it is cleared.
    station->setFlags(1);
    station->setNeedsUpdate(true);
    EXPECT_EQ(station->flags(), 33) << "other bits stay";
    station->setNeedsUpdate(false);
    EXPECT_EQ(station->flags(), 1);
}

TEST_F(StationTest, SettingsMarksPropagateToBothStationsButNeverClearThem)
{
    struct MarkCase {
        bool settingsMarked;
        bool stationMarked;
        bool request;
        bool settingsAfter;
        bool stationAfter;
        int flagWrites; // notices of the settings' flags
    };
    // Marking spreads to the stations only when the settings were unmarked, as in the first row;
    // in the second the early exit leaves the stations unmarked and writes no flags. Clearing
    // stays with the settings, so a marked station keeps its mark in the third row.
    const std::vector<MarkCase> cases {
        { false, false, true, true, true, 1 },
        { true, false, true, true, false, 0 }, // already marked: the station is not touched
        { true, true, false, false, true, 1 }, // NO clears the settings only
        { true, false, false, false, false, 1 },
        { false, false, false, false, false, 0 },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.settingsMarked << row.stationMarked << row.request);
        auto settings = insert<MTPodcastPlaylistSettings>(kMTPodcastPlaylistSettingsEntityName);
        auto station = insert<MTPlaylist>(kMTPlaylistEntityName);
        auto defaultStation = insert<MTPlaylist>(kMTPlaylistEntityName);
        settings->setObjectForKey(station, kPlaylistSettingPlaylist);
        settings->setObjectForKey(defaultStation, "playlistIfDefault");
        // The settings' own mark is the bit worth 2. It is written through the raw flags because
        // setNeedsUpdate(true) would also mark both stations and spoil the rows where they start
        // unmarked.
        settings->setFlags(row.settingsMarked ? 2 : 0);
        station->setNeedsUpdate(row.stationMarked);
        defaultStation->setNeedsUpdate(row.stationMarked);

        // Opened after the setup, so that only the call under test is counted.
        ChangeNotices notices(*settings);
        settings->setNeedsUpdate(row.request);
        EXPECT_EQ(settings->needsUpdate(), row.settingsAfter);
        EXPECT_EQ(station->needsUpdate(), row.stationAfter);
        EXPECT_EQ(defaultStation->needsUpdate(), row.stationAfter);
        EXPECT_EQ(notices.count("flags"), row.flagWrites);
    }
    // Settings without stations only flip their own bit.
    auto alone = insert<MTPodcastPlaylistSettings>(kMTPodcastPlaylistSettingsEntityName);
    alone->setNeedsUpdate(true);
    EXPECT_TRUE(alone->needsUpdate());
}

TEST_F(StationTest, RecountsUnplayedEpisodesAndWritesOnlyAChange)
{
    auto station = insert<MTPlaylist>(kMTPlaylistEntityName);
    std::vector<pf::ManagedObjectRef> episodes;
    // State 0 is played, 1 partly played and 2 unplayed, so three of the four count. The last two
    // share the uuid 2 and are still counted separately.
    for (int64_t state : { 0, 1, 2, 2 }) {
        auto episode = testsupport::insertEpisode(*m_context, nullptr, pf::String::number(state), "E");
        episode->setInteger(kEpisodePlayState, state);
        station->addObjectForKey(episode, kPlaylistEpisodes);
        episodes.push_back(episode);
    }
    ChangeNotices notices(*station);
    station->updateUnplayedCount();
    EXPECT_EQ(station->unplayedCount(), 3) << "partially played counts as unplayed";
    // A recount that finds 3 again must not write, so there is still one notice.
    station->updateUnplayedCount();
    EXPECT_EQ(notices.count(kPlaylistUnplayedCount), 1);
    // Marking the partly played episode as played takes the count from 3 to 2, which is a real
    // change and brings the second notice.
    episodes[1]->setInteger(kEpisodePlayState, 0);
    station->updateUnplayedCount();
    EXPECT_EQ(station->unplayedCount(), 2);
    EXPECT_EQ(notices.count(kPlaylistUnplayedCount), 2);
}

TEST_F(StationTest, TopLevelStationsAreVisibleAndOutsideTheMediaLibrary)
{
    struct Row {
        const char* uuid;
        int64_t mediaLibraryId;
        bool hidden;
    };
    // Each rejected station breaks just one condition: one is hidden with library id 0, the other
    // visible with id 7.
    for (auto& row : std::vector<Row> { { "top", 0, false }, { "hidden", 0, true }, { "media", 7, false } }) {
        auto station = insert<MTPlaylist>(kMTPlaylistEntityName);
        station->setUuid(row.uuid);
        station->setMediaLibraryId(row.mediaLibraryId);
        station->setHidden(row.hidden);
    }
    ASSERT_TRUE(m_context->save());
    auto found = ManagedObjectContext_MTAdditions::objectsInEntity(
        *m_context, kMTPlaylistEntityName, MTPlaylist::topLevelPlaylistsPredicate(), {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->stringForKey(kPlaylistUuid), "top");

    auto settings = insert<MTPodcastPlaylistSettings>(kMTPodcastPlaylistSettingsEntityName);
    settings->setUuid("S1");
    // The predicate is evaluated in memory, so the settings need not be saved.
    EXPECT_TRUE(MTPodcastPlaylistSettings::predicateForPlaylistSettingsUuid("S1")->evaluate(pf::Value(settings)));
    EXPECT_FALSE(MTPodcastPlaylistSettings::predicateForPlaylistSettingsUuid("S2")->evaluate(pf::Value(settings)));
}

using CategoryTest = PodcastEntityFixture;

TEST_F(CategoryTest, FindsByNameIgnoringCaseWithWildcardsAndInsertsOnRequest)
{
    EXPECT_FALSE(MTCategory::categoryForName("News", *m_context, false));
    EXPECT_TRUE(m_context->insertedObjects().empty()) << "no insert without the request";

    auto news = MTCategory::categoryForName("News", *m_context, true);
    ASSERT_TRUE(news);
    EXPECT_FALSE(news->uuid().isEmpty());
    EXPECT_TRUE(news->parentUuid().isNull());
    ASSERT_TRUE(m_context->save());

    // Although insertion is allowed, an existing match is returned and no second category is made.
    EXPECT_EQ(MTCategory::categoryForName("news", *m_context, true), news);
    // Accents are ignored as well as case.
    EXPECT_EQ(MTCategory::categoryForName("NÉWS", *m_context, false), news);
    // The name is used as a pattern, so a star matches any run of characters.
    EXPECT_EQ(MTCategory::categoryForName("N*", *m_context, false), news);
    EXPECT_EQ(MTCategory::categoryUuidForName("news", *m_context), news->uuid());
    EXPECT_TRUE(MTCategory::categoryUuidForName("Sports", *m_context).isNull());

    // No category matches this name yet, so it is inserted, and from here on two categories match
    // N*.
    auto later = MTCategory::categoryForName("Nature", *m_context, true);
    ASSERT_TRUE(m_context->save());
    EXPECT_EQ(MTCategory::categoryForName("N*", *m_context, false), later) << "the last match wins";
    EXPECT_EQ(MTCategory::categoryUuidForName("N*", *m_context), later->uuid());
}

TEST_F(CategoryTest, FormsATreeByParentUuid)
{
    auto root = MTCategory::categoryForName("Arts", *m_context, true);
    auto child = MTCategory::categoryForName("Design", *m_context, true);
    auto grandchild = MTCategory::categoryForName("Fonts", *m_context, true);
    child->setParentUuid(root->uuid());
    grandchild->setParentUuid(child->uuid());

    ChangeNotices notices(*root);
    // Naming itself as parent is dropped before any write: the parent stays null and no notice is
    // sent.
    root->setParentUuid(root->uuid());
    EXPECT_TRUE(root->parentUuid().isNull()) << "never its own parent";
    EXPECT_EQ(notices.count(kCategoryParentUuid), 0);
    ASSERT_TRUE(m_context->save());

    // Roots are the categories without a parent uuid; Design and Fonts both have one.
    EXPECT_EQ(MTCategory::rootCategoriesInManagedObjectContext(*m_context),
        std::vector<pf::ManagedObjectIDRef> { root->objectID() });
    EXPECT_FALSE(root->parentId());
    EXPECT_EQ(child->parentId(), root->objectID());
    // Only direct children are listed: Fonts hangs below Design and is not among those of Arts.
    EXPECT_EQ(root->subCategoryIds(), std::vector<pf::ManagedObjectIDRef> { child->objectID() });
    EXPECT_TRUE(grandchild->subCategoryIds().empty());
    // A parent uuid that matches no category gives no parent id instead of failing.
    grandchild->setParentUuid("missing");
    EXPECT_FALSE(grandchild->parentId());
}

TEST_F(CategoryTest, LinksEachPodcastOnce)
{
    auto category = MTCategory::categoryForName("Science", *m_context, true);
    category->addPodcastUuid("P1");
    // The repeat is caught while the first link is still unsaved; the call after the save checks
    // the same against a stored link.
    category->addPodcastUuid("P1");
    category->addPodcastUuid("P2");
    ASSERT_TRUE(m_context->save());
    category->addPodcastUuid("P1");
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(category->podcastUuids(), (std::vector<pf::String> { "P1", "P2" }));
    auto other = MTCategory::categoryForName("History", *m_context, true);
    ASSERT_TRUE(m_context->save());
    EXPECT_TRUE(other->podcastUuids().empty());
}

TEST(MTGenreTest, CodesCopiesAndDescribesItself)
{
    auto genre = std::make_shared<MTGenre>();
    genre->setName("Comedy");
    genre->setIdentifier("1303");
    genre->setChildren(std::make_shared<pf::Array>(pf::Array { pf::Value("1304"), pf::Value("1305") }));

    pf::Dictionary coded;
    genre->encodeWithCoder(coded);
    EXPECT_EQ(coded.keys(), (std::vector<pf::String> { "name", "identifier", "children" }));
    auto decoded = MTGenre::initWithCoder(coded);
    EXPECT_EQ(decoded->name(), "Comedy");
    EXPECT_EQ(decoded->identifier(), "1303");
    ASSERT_TRUE(decoded->children());
    // Compares contents, since decoding may build another array; the copy further down is compared
    // by pointer, because it must share the very same one.
    EXPECT_EQ(*decoded->children(), *genre->children());

    auto copy = genre->copy();
    EXPECT_NE(copy, genre);
    EXPECT_EQ(copy->name(), "Comedy");
    EXPECT_EQ(copy->children(), genre->children()) << "a shallow copy shares the children";

    std::string description = genre->description().utf8();
    // What stands between the angle brackets is not checked, only that the name and identifier
    // follow.
    EXPECT_EQ(description.substr(0, 1), "<");
    EXPECT_NE(description.find("> Comedy 1303"), std::string::npos);

    // Null fields must survive coding: the name comes back null, not empty, and the children stay
    // absent.
    MTGenre empty;
    pf::Dictionary none;
    empty.encodeWithCoder(none);
    auto back = MTGenre::initWithCoder(none);
    EXPECT_TRUE(back->name().isNull());
    EXPECT_FALSE(back->children());
}

} // namespace
