/*
 * Pins down how MTPodcast behaves on a real context: creation and reuse by feed URL, guarded
 * setters, flag bits, marking of stations, URL choice and episode counting. Tests that need the
 * creation defaults go through newPodcast, while those that need untouched fields insert a bare
 * entity. The sync flag, log, clock and cursor callback are shared by the process, so a test sets
 * or clears them just before the step it measures.
 */
#include "PodcastEntityFixture.h"
#include "platform/log/SystemLog.h"
#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPreferences.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using PodcastEntityTest = PodcastEntityFixture;

TEST_F(PodcastEntityTest, NewPodcastCarriesTheDefaultSentinels)
{
    auto podcast = MTPodcast::insertNewPodcastInManagedObjectContext(*m_context, true, "https://example.com/feed",
        "Title", "Author", "Provider", "News", "https://example.com/art.png", "About");
    ASSERT_TRUE(podcast);
    EXPECT_FALSE(podcast->uuid().isEmpty());
    EXPECT_EQ(podcast->feedURL(), "https://example.com/feed");
    EXPECT_EQ(podcast->title(), "Title");
    EXPECT_EQ(podcast->itemDescription(), "About");
    EXPECT_TRUE(podcast->subscribed());
    EXPECT_EQ(podcast->episodeLimit(), 0);
    // This value and the two after it are stored as they are; creation does not replace them with
    // resolved settings.
    EXPECT_EQ(podcast->deletePlayedEpisodes(), 4294967295LL);
    EXPECT_EQ(podcast->autoDownloadType(), 2147483647);
    EXPECT_EQ(podcast->updateInterval(), 4294967295LL);
    // 9 is 1 + 8 in the flags word; the bit with value 2, ascending order, stays clear.
    EXPECT_EQ(podcast->flags(), 9) << "artwork update and newest to oldest, not ascending";
    // A reading of 0 does not show whether a date is stored, so the next line asks for the date
    // object itself.
    EXPECT_EQ(podcast->updatedDate(), 0);
    EXPECT_TRUE(podcast->dateForKey(kPodcastUpdatedDate)) << "the reference date itself is stored";
    // The clock has not moved since SetUp, so all three stamps equal the start time exactly.
    EXPECT_EQ(podcast->addedDate(), startTime);
    EXPECT_EQ(podcast->modifiedDate(), startTime);
    EXPECT_EQ(podcast->lastTouchDate(), startTime);
    // SetUp cleared the flag, so it was the insertion that raised it.
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());

    // The podcast was created with "News" and is found as "news", so the lookup ignores case. With
    // false as the last argument, an absent category gives null, which makes the assertion
    // meaningful.
    auto category = MTCategory::categoryForName("news", *m_context, false);
    ASSERT_TRUE(category);
    ASSERT_TRUE(m_context->save());
    EXPECT_EQ(category->podcastUuids(), std::vector<pf::String> { podcast->uuid() });
}

TEST_F(PodcastEntityTest, SubscribedPodcastsTakeTheNextSortOrder)
{
    auto first = newPodcast("https://example.com/1");
    // Set by hand so that the next order, 7 + 1 = 8, cannot be confused with a count of the
    // podcasts.
    first->setSortOrder(7);
    ASSERT_TRUE(m_context->save());
    auto second = newPodcast("https://example.com/2");
    EXPECT_EQ(second->sortOrder(), 8);
}

TEST_F(PodcastEntityTest, AnExistingFeedIsUnhiddenAndOtherwiseLeftAlone)
{
    auto podcast = newPodcast();
    // Each of these values differs from what creation gives, so a reset of the existing podcast
    // would be visible.
    podcast->setHidden(true);
    podcast->setSubscribed(false);
    podcast->setEpisodeLimit(5);
    ASSERT_TRUE(m_context->save());
    // Creating the podcast raised the flag; it is cleared so that the second insertion has to
    // raise it again.
    MTSyncUtil::setSyncDirtyFlag(false);

    // The same feed URL as above, with different texts and with subscribed set to true, none of
    // which may reach the podcast found.
    auto again = MTPodcast::insertNewPodcastInManagedObjectContext(*m_context, true, "https://example.com/feed",
        "Other title", "Other", "Other", "Other", pf::String(), pf::String(), 1000000001234LL);
    EXPECT_EQ(again, podcast);
    EXPECT_FALSE(again->hidden());
    EXPECT_EQ(again->title(), "Title");
    // The call passed true, yet a show the user left stays unsubscribed.
    EXPECT_FALSE(again->subscribed());
    EXPECT_EQ(again->episodeLimit(), 5);
    // The identifier still reaches an existing show, in its converted form.
    EXPECT_EQ(again->storeCollectionId(), 1234);
    EXPECT_EQ(again->podcastPID(), 1234);
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
    // An existing feed returns before its category name is put to use, so no "Other" category
    // appears.
    EXPECT_FALSE(MTCategory::categoryForName("Other", *m_context, false));
}

TEST_F(PodcastEntityTest, EmptyStoreIdentifiersAreNotStored)
{
    // Both values mean no identifier: 0 directly, and 1000000000000 because nothing is left once
    // the offset is gone. The number is also part of the feed URL, so each pass inserts a new
    // podcast.
    for (int64_t empty : { int64_t(0), int64_t(1000000000000LL) }) {
        SCOPED_TRACE(empty);
        auto podcast = MTPodcast::insertNewPodcastInManagedObjectContext(*m_context, true,
            pf::String("https://example.com/") + pf::String::number(static_cast<long long>(empty)), "T", "A", "P",
            pf::String(), pf::String(), pf::String(), empty);
        EXPECT_EQ(podcast->storeCollectionId(), 0);
        EXPECT_EQ(podcast->podcastPID(), 0);
    }
}

// Each setter is called with a first value, the same value again, a value within the double epsilon of it (the same
// value for non-double setters) and then a different value. Only the first and the last may write.
struct GuardCase {
    // Notices are counted under this key, so it must name the attribute that the setter writes.
    const char* key;
    std::function<void(MTPodcast&, int step)> set;
};

double valueForStep(int step)
{
    // 0.5 and the next double up differ by about 1.1e-16, inside the tolerance; the store itself would see them as
    // different values.
    switch (step) {
    case 0:
    case 1:
        return 0.5;
    case 2:
        return std::nextafter(0.5, 1.0);
    default:
        // A difference of 0.25 is far outside the tolerance, so this step has to be written.
        return 0.75;
    }
}

pf::String textForStep(int step)
{
    // Text has no tolerance, so steps 0 to 2 share one value and step 3 alone differs.
    return step == 3 ? "Beta" : "Alpha";
}

TEST_F(PodcastEntityTest, SettersWriteAndNotifyOnlyOnARealChange)
{
    // The first value in each row has to differ from what a bare entity holds, or step 0 would
    // write nothing and the first count would be 0. For that reason the subscribed row starts with
    // true and the number rows start above zero.
    const std::vector<GuardCase> cases {
        { kPodcastTitle, [](MTPodcast& p, int step) { p.setTitle(textForStep(step)); } },
        { kPodcastAuthor, [](MTPodcast& p, int step) { p.setAuthor(textForStep(step)); } },
        { kPodcastDescription, [](MTPodcast& p, int step) { p.setItemDescription(textForStep(step)); } },
        { kPodcastImageUrl, [](MTPodcast& p, int step) { p.setImageURL(textForStep(step)); } },
        { kPodcastShowTypeInFeed, [](MTPodcast& p, int step) { p.setShowTypeInFeed(textForStep(step)); } },
        { kPodcastWebpageURL, [](MTPodcast& p, int step) { p.setWebpageURL(textForStep(step)); } },
        { kPodcastUpdatedFeedUrl, [](MTPodcast& p, int step) { p.setUpdatedFeedURL(textForStep(step)); } },
        { kPodcastSubscribed, [](MTPodcast& p, int step) { p.setSubscribed(step != 3); } },
        { kPodcastDeletePlayedEpisodes, [](MTPodcast& p, int step) { p.setDeletePlayedEpisodes(step == 3 ? 0 : 1); } },
        { kPodcastFlags, [](MTPodcast& p, int step) { p.setFlags(step == 3 ? 6 : 4); } },
        { kPodcastShowTypeSetting, [](MTPodcast& p, int step) { p.setShowTypeSetting(step == 3 ? 2 : 1); } },
        { kPodcastFeedChangedDate, [](MTPodcast& p, int step) { p.setFeedChangedDate(valueForStep(step)); } },
        { kPodcastUpdateAvg, [](MTPodcast& p, int step) { p.setUpdateAvg(valueForStep(step)); } },
        { kPodcastUpdateStdDev, [](MTPodcast& p, int step) { p.setUpdateStdDev(valueForStep(step)); } },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.key);
        auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
        // Attached before the first write, so that step 0 is counted as well.
        ChangeNotices notices(*podcast);
        row.set(*podcast, 0);
        EXPECT_EQ(notices.count(row.key), 1);
        // The raw stored value is kept rather than the getter's answer. After step 2 it must still
        // be exactly 0.5; a written neighbour of 0.5 would compare as different.
        pf::Value first = podcast->valueForKey(row.key);
        row.set(*podcast, 1);
        row.set(*podcast, 2);
        EXPECT_EQ(notices.count(row.key), 1) << "equal values are not written";
        EXPECT_EQ(podcast->valueForKey(row.key), first);
        row.set(*podcast, 3);
        EXPECT_EQ(notices.count(row.key), 2) << "a real change is written and notified once";
        EXPECT_NE(podcast->valueForKey(row.key), first);
    }
}

TEST_F(PodcastEntityTest, PlayedAndModifiedDatesOnlyMoveForward)
{
    auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
    // On a podcast without dates, one play sets both the played and the modified date to 100.
    podcast->setLastDatePlayed(100);
    EXPECT_EQ(podcast->lastDatePlayed(), 100);
    EXPECT_EQ(podcast->modifiedDate(), 100);

    // 50 lies before the stored 100 and is dropped; the play at 90 below is dropped for both dates
    // too.
    podcast->setModifiedDate(50);
    EXPECT_EQ(podcast->modifiedDate(), 100);
    podcast->setLastDatePlayed(90);
    EXPECT_EQ(podcast->lastDatePlayed(), 100);
    EXPECT_EQ(podcast->modifiedDate(), 100);

    // Traced from 100: 80 is ignored, the play at 200 raises both dates, and 150 is then too
    // early, which leaves 200.
    podcast->setModifiedDate(80);
    podcast->setLastDatePlayed(200);
    podcast->setModifiedDate(150);
    EXPECT_EQ(podcast->modifiedDate(), 200);

    // An earlier play still moves a modified date that lags behind it.
    auto other = insert<MTPodcast>(kMTPodcastEntityName);
    other->setLastDatePlayed(300);
    // Written through the key because setModifiedDate would refuse to go back from 300 to 10.
    other->setValueForKey(pf::Value(pf::Date(10)), kPodcastModifiedDate);
    // 250 is earlier than the last play at 300 but later than the modified date of 10, so just the
    // modified date moves.
    other->setLastDatePlayed(250);
    EXPECT_EQ(other->lastDatePlayed(), 300);
    EXPECT_EQ(other->modifiedDate(), 250);
}

TEST_F(PodcastEntityTest, FlagBitsReadAndWriteTheFlagsWord)
{
    struct FlagCase {
        // The value of the bit in the flags word, not its position.
        int64_t mask;
        std::function<bool(const MTPodcast&)> get;
        std::function<void(MTPodcast&, bool)> set;
    };
    const std::vector<FlagCase> cases {
        { 1, [](auto& p) { return p.needsArtworkUpdate(); }, [](auto& p, bool v) { p.setNeedsArtworkUpdate(v); } },
        { 2, [](auto& p) { return p.sortAscending(); }, [](auto& p, bool v) { p.setSortAscending(v); } },
        { 4, [](auto& p) { return p.hasBeenSynced(); }, [](auto& p, bool v) { p.setHasBeenSynced(v); } },
        { 8, [](auto& p) { return p.playbackNewestToOldest(); },
            [](auto& p, bool v) { p.setPlaybackNewestToOldest(v); } },
        { 32, [](auto& p) { return p.importing(); }, [](auto& p, bool v) { p.setImporting(v); } },
        { 256, [](auto& p) { return p.isExplicit(); }, [](auto& p, bool v) { p.setIsExplicit(v); } },
        { 2048, [](auto& p) { return p.isAuthenticatedDark(); }, [](auto& p, bool v) { p.setAuthenticatedDark(v); } },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.mask);
        auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
        // A bit outside each mask in the table, there to show that a setter leaves its neighbours
        // alone. For mask 8 the word goes from 0x10000 to 0x10008 and back.
        podcast->setFlags(0x10000);
        row.set(*podcast, true);
        EXPECT_TRUE(row.get(*podcast));
        EXPECT_EQ(podcast->flags(), 0x10000 | row.mask);
        row.set(*podcast, false);
        EXPECT_FALSE(row.get(*podcast));
        EXPECT_EQ(podcast->flags(), 0x10000);
    }
    auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
    podcast->setFlags(64);
    EXPECT_TRUE(podcast->autodownloadDefault());
    // _stateForFlag takes a bit position, not a mask: position 6 is the value 64. A 64-bit word
    // ends at position 63, so 64 as a position is out of range.
    EXPECT_TRUE(podcast->_stateForFlag(6));
    EXPECT_FALSE(podcast->_stateForFlag(64)) << "out-of-range bits read as clear";
    ChangeNotices notices(*podcast);
    // The bit is set already, so the word would stay at 64 and nothing is written or notified.
    podcast->_setFlag(6, true);
    EXPECT_EQ(notices.count(kPodcastFlags), 0);
}

// A playlist and the settings record that ties it to a podcast. The podcast reaches the playlist
// through that record.
struct Station {
    std::shared_ptr<MTPlaylist> playlist;
    std::shared_ptr<MTPodcastPlaylistSettings> settings;
};

class PodcastStationsTest : public PodcastEntityFixture {
protected:
    // Links the record to both sides. Without either link the podcast could not find the station
    // to mark it.
    Station attachStation(const std::shared_ptr<MTPodcast>& podcast)
    {
        Station station { insert<MTPlaylist>(kMTPlaylistEntityName),
            insert<MTPodcastPlaylistSettings>(kMTPodcastPlaylistSettingsEntityName) };
        station.settings->setObjectForKey(podcast, kPlaylistSettingPodcast);
        station.settings->setObjectForKey(station.playlist, kPlaylistSettingPlaylist);
        return station;
    }
    // An update has to be marked on both objects, so one mark alone counts as not marked.
    static bool marked(const Station& station)
    {
        return station.playlist->needsUpdate() && station.settings->needsUpdate();
    }
    // Sets the whole flags word to zero on both objects, which clears the update mark along with
    // any other flag.
    static void clearMarks(const Station& station)
    {
        station.settings->setFlags(0);
        station.playlist->setFlags(0);
    }
};

TEST_F(PodcastStationsTest, OrderSettersMarkStationsAndSyncEvenWithoutAChange)
{
    int cursorMoves = 0;
    // The callback captures nothing, so it reaches the local counter through a static pointer. The
    // counter ends with the test body, and TearDown then removes the callback.
    static int* moves;
    moves = &cursorMoves;
    MTPodcast::setCursorUpdater([](MTPodcast&, bool save) {
        // The setters move the cursor without asking for a save; saving is left to their caller.
        EXPECT_FALSE(save);
        ++*moves;
        return true;
    });
    auto podcast = newPodcast();
    EXPECT_EQ(cursorMoves, 1) << "a new podcast turns newest-to-oldest on";
    auto station = attachStation(podcast);
    // A second station on the same podcast shows that marking does not stop at the first one
    // found.
    auto other = attachStation(podcast);

    // Each call passes the value the podcast already has: creation turned newest-to-oldest on and
    // left ascending off.
    const std::vector<std::function<void()>> unchanged {
        [&] { podcast->setPlaybackNewestToOldest(true); },
        [&] { podcast->setSortAscending(false); },
        [&] { podcast->setDeletePlayedEpisodes(podcast->deletePlayedEpisodes()); },
    };
    for (size_t index = 0; index < unchanged.size(); ++index) {
        SCOPED_TRACE(index);
        clearMarks(station);
        clearMarks(other);
        MTSyncUtil::setSyncDirtyFlag(false);
        unchanged[index]();
        EXPECT_TRUE(marked(station));
        EXPECT_TRUE(marked(other));
        // The two order setters, at index 0 and 1, also raise the sync flag without a change. The
        // setter for played episodes, at index 2, marks the stations but leaves the flag down.
        EXPECT_EQ(MTSyncUtil::syncDirtyFlag(), index < 2);
    }
    EXPECT_EQ(cursorMoves, 1) << "the cursor moves only when the play order changes";
    // The first real change of play order, from true to false, so the cursor moves a second time.
    podcast->setPlaybackNewestToOldest(false);
    EXPECT_EQ(cursorMoves, 2);
}

TEST_F(PodcastEntityTest, ShowTypeSettingRefusesInvalidTypesAndBringsDefaults)
{
    // Exactly one message is expected further down, so creating the podcast and setting its limit
    // must log nothing either.
    pf::SystemLog::clearSentMessages();
    auto podcast = newPodcast();
    // 9 is neither the creation value 0 nor the 3 that type 3 brings, so applied defaults cannot
    // go unnoticed.
    podcast->setEpisodeLimit(9);

    // 4 is above the valid types: the setting stays at 0 and one warning is logged.
    podcast->setShowTypeSetting(4);
    EXPECT_EQ(podcast->showTypeSetting(), 0);
    auto messages = pf::SystemLog::sentMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].message["Message"].stringValue().utf8().find(
                  "[MTPodcast+DB:374] WARNING: Ignoring attempt to set an invalid show type"),
        std::string::npos);

    podcast->setShowTypeSetting(3);
    EXPECT_EQ(podcast->showTypeSetting(), 3);
    EXPECT_EQ(podcast->episodeLimit(), 3) << "the timely defaults";
    // The limit is changed away from 3 again, so the repeated call would visibly overwrite it if
    // it applied the defaults.
    podcast->setEpisodeLimit(9);
    podcast->setShowTypeSetting(3);
    EXPECT_EQ(podcast->episodeLimit(), 9) << "the current type again applies nothing";
    podcast->setShowTypeSetting(0);
    EXPECT_EQ(podcast->showTypeSetting(), 0);
    EXPECT_EQ(podcast->episodeLimit(), 9) << "type 0 brings no defaults";
    podcast->setShowTypeSetting(-1);
    EXPECT_EQ(podcast->showTypeSetting(), -1) << "negative types pass the signed test";
}

TEST_F(PodcastEntityTest, FeedAndShareURLsPreferTheBestCandidate)
{
    struct URLCase {
        // The inputs are `updated` and `feed`; the two fields after them are the expected answers.
        pf::String updated;
        pf::String feed;
        pf::String excluding; // bestFeedURLExcludingRedirectURL(true)
        pf::String current;
    };
    // An updated URL wins over the feed URL, and an empty one counts as missing. The last row
    // separates the two getters: the best URL keeps the ftp address, while the current URL passes
    // over it and takes the http one.
    const std::vector<URLCase> cases {
        { "https://new.example.com/f", "https://old.example.com/f", "https://new.example.com/f",
            "https://new.example.com/f" },
        { pf::String(), pf::String(), pf::String(), pf::String() },
        { "", "https://old.example.com/f", "https://old.example.com/f", "https://old.example.com/f" },
        { "ftp://new.example.com/f", "http://old.example.com/f", "ftp://new.example.com/f",
            "http://old.example.com/f" },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.updated.utf8() + " | " + row.feed.utf8());
        auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
        podcast->setUpdatedFeedURL(row.updated);
        podcast->setFeedURL(row.feed);
        EXPECT_EQ(podcast->bestFeedURLExcludingRedirectURL(true).absoluteString(), row.excluding);
        // For these rows the argument makes no difference, so both calls share one expected value.
        EXPECT_EQ(podcast->bestFeedURLExcludingRedirectURL(false).absoluteString(), row.excluding);
        EXPECT_EQ(podcast->currentFeedURL().absoluteString(), row.current);
    }

    auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
    podcast->setFeedURL("https://example.com/feed");
    podcast->setStoreShortURL("https://short.example.com/s");
    EXPECT_TRUE(podcast->twitterShareURL().isNull()) << "no store page at all";
    // An empty store page is not the same as a null one here: it is enough for twitterShareURL to
    // offer the short URL. The other getters treat it as no page, so shareURL falls back to the
    // feed.
    podcast->setStoreCleanURL("");
    EXPECT_EQ(podcast->twitterShareURL().absoluteString(), "https://short.example.com/s");
    EXPECT_TRUE(podcast->bestAvailableStoreCleanURL().isNull());
    EXPECT_EQ(podcast->shareURL().absoluteString(), "https://example.com/feed");
    EXPECT_TRUE(podcast->isSharable());
    // With a real store page present, shareURL prefers it to the feed.
    podcast->setStoreCleanURL("https://store.example.com/show");
    EXPECT_EQ(podcast->shareURL().absoluteString(), "https://store.example.com/show");
    // Neither the feed nor the store page gives a URL to share now. The short URL is still set, so
    // it does not count towards isSharable.
    podcast->setFeedURL("nonsense");
    podcast->setStoreCleanURL("");
    EXPECT_FALSE(podcast->isSharable());
}

TEST_F(PodcastEntityTest, DescriptionLosesItsMarkup)
{
    auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
    EXPECT_TRUE(podcast->bestDescription().isNull());
    // Text without tags passes through unchanged, and its bare ampersand survives.
    podcast->setItemDescription("Plain & simple");
    EXPECT_EQ(podcast->bestDescription(), "Plain & simple");
    // The tags go and the text between them is joined as it stands, with no extra spaces or line
    // breaks.
    podcast->setItemDescription("<p>Hello <b>world</b></p>");
    EXPECT_EQ(podcast->bestDescription(), "Hello world");
}

TEST_F(PodcastEntityTest, ResettingGoDarkZeroesTheCounters)
{
    // The counts lie on both sides of the limit of 5. At 5 the reset has to be synced, at 4 it
    // does not, though the counters are zeroed in both cases.
    for (int64_t darkCount : { int64_t(5), int64_t(4) }) {
        SCOPED_TRACE(darkCount);
        auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
        podcast->setDarkCount(darkCount);
        podcast->setDarkCountLocal(2);
        // Without this the flag raised in the pass with 5 would still be up in the pass with 4.
        MTSyncUtil::setSyncDirtyFlag(false);
        // Moves the clock away from the time of the setup, so a matching touch date must come from
        // the reset itself.
        pf::Clock::advance(10);
        podcast->resetGoDark();
        EXPECT_EQ(MTSyncUtil::syncDirtyFlag(), darkCount >= 5);
        EXPECT_EQ(podcast->darkCount(), 0);
        EXPECT_EQ(podcast->darkCountLocal(), 0);
        EXPECT_EQ(podcast->lastTouchDate(), pf::Clock::now());
    }
    auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
    EXPECT_FALSE(podcast->isDark());
    // This mark alone makes the podcast dark; both counters are untouched on the new entity.
    podcast->setAuthenticatedDark(true);
    EXPECT_TRUE(podcast->isDark());
}

TEST_F(PodcastEntityTest, OrphanedFromCloudKeepsTheStoredValue)
{
    auto podcast = insert<MTPodcast>(kMTPodcastEntityName);
    podcast->setOrphanedFromCloud(true);
    EXPECT_FALSE(podcast->orphanedFromCloud());
}

TEST_F(PodcastEntityTest, CountsTheUsersEpisodesWithTheResolvedSettings)
{
    auto podcast = newPodcast();
    // Tells the podcast to take its limit from the shared suite, which the loop below changes. A
    // limit of its own would hide that.
    podcast->setEpisodeLimit(kMTPodcastSettingUseDefault);
    podcast->setDeletePlayedEpisodes(0);
    std::vector<pf::Value> episodes;
    for (int index = 0; index < 4; ++index) {
        auto episode = testsupport::insertEpisode(
            *m_context, podcast, pf::String("episode-") + pf::String::number(index), "Episode");
        // The predicate selects by the podcast's uuid, so each episode needs it as a value besides
        // its link to the podcast.
        episode->setString(kEpisodePodcastUuid, podcast->uuid());
        episode->setInteger(kEpisodeLevel, index);
        episode->setInteger(kEpisodePlayState, 2);
        // Each episode is 1000 older than the one before it, and its level rises along with its
        // age, from 0 to 3.
        episode->setDate(kEpisodePubDate, pf::Date(startTime - 1000 * index));
        episodes.push_back(pf::Value(episode));
    }
    ASSERT_TRUE(m_context->save());

    std::vector<uint64_t> counts;
    for (int64_t sharedLimit : { int64_t(0), int64_t(1) }) {
        MTPreferences::sharedUserDefaults()->setInteger(sharedLimit, kMTPodcastEpisodeLimitDefaultKey);
        // The limit is handed to the predicate directly here, while countOfMyEpisodes has to find
        // it through the podcast and the shared suite. Equal results show that it resolved the
        // same setting.
        auto predicate = MTEpisode::predicateForUserEpisodesOnPodcastUuid(podcast->uuid(), sharedLimit, false);
        uint64_t expected = 0;
        for (auto& episode : episodes)
            expected += predicate->evaluate(episode) ? 1 : 0;
        EXPECT_EQ(podcast->countOfMyEpisodes(), expected) << sharedLimit;
        counts.push_back(expected);
    }
    // With equal counts, a podcast that ignored the shared limit would pass the loop unnoticed.
    EXPECT_NE(counts[0], counts[1]) << "the shared limit must matter for this fixture";
}

} // namespace
