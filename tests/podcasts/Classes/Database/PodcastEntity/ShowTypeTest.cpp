/*
 * Checks the mapping from a feed's show type word to a number, the settings bundle made for each
 * type, and how a bundle is applied to a podcast. The mapping and the bundles need no store.
 * Applying has two forms: one takes a podcast and leaves the change unsaved, the other takes a
 * uuid, finds the podcast and saves.
 */
#include "PodcastEntityFixture.h"
#include "podcasts/Classes/Database/MTShowSettingsFactory.h"
#include "podcasts/Classes/Database/MTShowTypeUtil.h"

#include <vector>

namespace {

TEST(MTShowTypeUtil, ReadsTheFeedWordIgnoringCase)
{
    // The whole word must match: a trailing space already gives 0. Unknown, empty and null words
    // also give 0, which stays distinct from the default type 1 checked below.
    const std::vector<std::pair<pf::String, int64_t>> cases { { "Serial", 2 }, { "SERIAL", 2 }, { "serial", 2 },
        { "episodic", 1 }, { "EpisoDic", 1 }, { "current", 3 }, { "timely", 0 }, { "", 0 }, { pf::String(), 0 },
        { "serial ", 0 } };
    for (auto& [word, expected] : cases)
        EXPECT_EQ(MTShowTypeUtil::showTypeFromString(word), expected) << word.utf8();
    EXPECT_EQ(MTShowTypeUtil::defaultShowType(), 1);
}

struct BundleCase {
    int64_t showType;
    bool ascending;
    int64_t episodeLimit;
};

TEST(MTShowSettingsFactory, MakesANewBundleForEveryShowType)
{
    // Unknown and negative types (compared unsigned) fall to the default bundle, which is the episodic one.
    const std::vector<BundleCase> cases { { 0, false, 0 }, { 1, false, 0 }, { 2, true, 0 }, { 3, false, 3 },
        { 4, false, 0 }, { -1, false, 0 } };
    for (auto& row : cases) {
        SCOPED_TRACE(row.showType);
        auto settings = MTShowSettingsFactory::defaultSettingsForShowType(row.showType);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->episodeOrderAscending(), row.ascending);
        // Downloads use the signed 32-bit maximum as their sentinel, unlike the two settings after
        // it.
        EXPECT_EQ(settings->downloadEpisodes(), 2147483647);
        // The sentinel is the unsigned 32-bit maximum, not -1.
        EXPECT_EQ(settings->deletePlayedEpisodes(), 4294967295LL);
        EXPECT_EQ(settings->updateInterval(), 4294967295LL);
        EXPECT_EQ(settings->episodeLimit(), row.episodeLimit);
    }
    // Two calls must give two objects, or changing one bundle would change the next caller's.
    EXPECT_NE(MTShowSettingsFactory::settingsForShowTypeSerial(), MTShowSettingsFactory::settingsForShowTypeSerial());
}

using ShowTypeOnStoreTest = PodcastEntityFixture;

TEST_F(ShowTypeOnStoreTest, AppliesABundleToAPodcast)
{
    auto podcast = newPodcast();
    // Values of its own, so that the bundle visibly overwrites them: 9 becomes 0, and 1 and 60
    // become their sentinels.
    podcast->setEpisodeLimit(9);
    podcast->setAutoDownloadType(1);
    podcast->setUpdateInterval(60);

    EXPECT_FALSE(MTShowTypeUtil::applySettings(*MTShowSettingsFactory::settingsForShowTypeSerial(), nullptr));
    EXPECT_TRUE(MTShowTypeUtil::applySettings(*MTShowSettingsFactory::settingsForShowTypeSerial(), podcast));
    EXPECT_TRUE(podcast->sortAscending());
    EXPECT_FALSE(podcast->playbackNewestToOldest());
    EXPECT_EQ(podcast->autoDownloadType(), 2147483647);
    EXPECT_EQ(podcast->deletePlayedEpisodes(), 4294967295LL);
    EXPECT_EQ(podcast->episodeLimit(), 0);
    EXPECT_EQ(podcast->updateInterval(), 4294967295LL);
    EXPECT_TRUE(podcast->hasChanges()) << "applying does not save";
}

TEST_F(ShowTypeOnStoreTest, AppliesABundleByUuidAndSaves)
{
    auto podcast = newPodcast();
    ASSERT_TRUE(m_context->save());
    pf::String uuid = podcast->uuid();

    // A null bundle and an unknown uuid are both ignored and leave nothing unsaved.
    MTShowTypeUtil::applySettings(nullptr, uuid);
    EXPECT_FALSE(podcast->sortAscending());
    MTShowTypeUtil::applySettings(MTShowSettingsFactory::settingsForShowTypeTimely(), "no such podcast");
    EXPECT_FALSE(m_context->hasChanges());

    MTShowTypeUtil::applySettings(MTShowSettingsFactory::settingsForShowTypeTimely(), uuid);
    EXPECT_EQ(podcast->episodeLimit(), 3);
    EXPECT_FALSE(m_context->hasChanges()) << "saved";
}

} // namespace
