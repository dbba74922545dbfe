/*
 * Checks how MTEpisode's setters, creation functions, look-ups and sort orders behave on episodes
 * held in the fixture's managed object context. Most tests build one episode, bring it into a
 * known state, then call a setter and compare the stored attributes, the change notices and the
 * metadata timestamp. ChangeCounter supplies the notices and is attached after the set-up steps,
 * so that it sees just the call under test. Timestamps are compared with now() for exact equality,
 * so tests move the virtual clock forward between set-up and call to tell a fresh stamp from an
 * old one. Tests that fetch, or that ask whether a saved episode has changed, call save() first.
 */
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Utility/MTStoreIdentifier.h"
#include "tests/podcasts/Classes/Database/EpisodePredicates/EpisodeStoreFixture.h"

#include <functional>
#include <map>

namespace {

// Counts the will/did change notices per key.
class ChangeCounter {
public:
    // The observer captures this and the counter keeps a reference to the object. The counter
    // therefore has to stay at one address while it is registered, and the object has to outlive
    // it. Notices sent before construction are not counted, so where it is declared in a test
    // decides what is measured.
    explicit ChangeCounter(pf::ManagedObject& object)
        : m_object(object)
    {
        m_token = object.addChangeObserver([this](pf::ManagedObject&, const pf::String& key, auto phase) {
            // The first notice for a key creates a pair of zeros, and both phases then count into
            // that one entry. A will without its did still shows up in keys().
            auto& counts = m_counts[key.utf8()];
            (phase == pf::ManagedObject::ChangePhase::Will ? counts.first : counts.second)++;
        });
    }
    // Without the removal the object would keep a callback into a destroyed counter. Several tests
    // end a counter's scope early and go on changing the same episode.
    ~ChangeCounter() { m_object.removeChangeObserver(m_token); }

    int will(const char* key) const { return find(key).first; }
    int did(const char* key) const { return find(key).second; }
    // Number of distinct attributes that sent a notice. Zero is a stronger check than did(key) ==
    // 0, because it also rules out side effects on other attributes.
    size_t keys() const { return m_counts.size(); }
    void reset() { m_counts.clear(); }

private:
    // Looks up without operator[], so asking about a key that was never notified gives 0 and 0 and
    // does not raise keys().
    std::pair<int, int> find(const char* key) const
    {
        auto it = m_counts.find(key);
        return it == m_counts.end() ? std::pair<int, int> {} : it->second;
    }

    pf::ManagedObject& m_object;
    // Identifies this one registration, so that the destructor removes it and leaves other
    // observers of the object in place.
    uint64_t m_token { 0 };
    std::map<std::string, std::pair<int, int>> m_counts;
};

class EpisodeEntityTest : public EpisodeStoreFixture {
protected:
    // The episode is pending in the context until a test calls save(), which is why fetching tests
    // save first.
    std::shared_ptr<MTEpisode> newEpisode() { return MTEpisode::insertNewEpisodeInManagedObjectContext(*context); }
};

// For each attribute a value is stored, then repeated, then really changed. The repeat must stay
// silent and the change must send one will and one did.
TEST_F(EpisodeEntityTest, ChangeGuardedSettersWriteAndNotifyOnlyOnARealChange)
{
    struct Row {
        const char* key;
        std::function<void(MTEpisode&)> first; // stores a value
        // For texts this is the equal text. For numbers in floating point it is a slightly
        // different value that the setter must still take as equal.
        std::function<void(MTEpisode&)> same; // no real change of it
        std::function<void(MTEpisode&)> other; // a real change
        // Compared with the raw attribute and not with the getter's answer, so a none value and an
        // empty text, or a number and a date, are told apart.
        pf::Value expected; // after other
    };
    // The rows pin down what counts as a change. Going from an empty guid to none counts, and so
    // does a change of case, as in "full" to "Full". Floating point values have a tiny tolerance:
    // publication date 1e-16 to 2e-16 is ignored, so 1e-16 stays stored, and 5e-16 then differs by
    // 4e-16 and is written. Duration ignores 1e-17 over 0 but stores 1e-15.
    const Row rows[] = {
        { kEpisodeTitle, [](MTEpisode& e) { e.setTitle("A"); }, [](MTEpisode& e) { e.setTitle("A"); },
            [](MTEpisode& e) { e.setTitle(pf::String()); }, pf::Value() },
        { kEpisodeGuid, [](MTEpisode& e) { e.setGuid(""); }, [](MTEpisode& e) { e.setGuid(""); },
            [](MTEpisode& e) { e.setGuid(pf::String()); }, pf::Value() },
        { kEpisodeAuthor, [](MTEpisode& e) { e.setAuthor("A"); }, [](MTEpisode& e) { e.setAuthor("A"); },
            [](MTEpisode& e) { e.setAuthor("B"); }, pf::Value("B") },
        { kEpisodeCleanedTitle, [](MTEpisode& e) { e.setCleanedTitle("A"); },
            [](MTEpisode& e) { e.setCleanedTitle("A"); }, [](MTEpisode& e) { e.setCleanedTitle("a"); },
            pf::Value("a") },
        { kEpisodeMelvikTitle, [](MTEpisode& e) { e.setMelvikTitle("A"); }, [](MTEpisode& e) { e.setMelvikTitle("A"); },
            [](MTEpisode& e) { e.setMelvikTitle("B"); }, pf::Value("B") },
        { kEpisodeEnclosureUrl, [](MTEpisode& e) { e.setEnclosureURL("http://a"); },
            [](MTEpisode& e) { e.setEnclosureURL("http://a"); }, [](MTEpisode& e) { e.setEnclosureURL("http://b"); },
            pf::Value("http://b") },
        { kEpisodeWebpageURL, [](MTEpisode& e) { e.setWebpageURL("http://a"); },
            [](MTEpisode& e) { e.setWebpageURL("http://a"); }, [](MTEpisode& e) { e.setWebpageURL(""); },
            pf::Value("") },
        { kEpisodeMimeType, [](MTEpisode& e) { e.setMimeType("audio/mpeg"); },
            [](MTEpisode& e) { e.setMimeType("audio/mpeg"); }, [](MTEpisode& e) { e.setMimeType("video/mp4"); },
            pf::Value("video/mp4") },
        { kEpisodeEpisodeType, [](MTEpisode& e) { e.setEpisodeType("full"); },
            [](MTEpisode& e) { e.setEpisodeType("full"); }, [](MTEpisode& e) { e.setEpisodeType("Full"); },
            pf::Value("Full") },
        { kEpisodeFeedDeleted, [](MTEpisode& e) { e.setFeedDeleted(true); },
            [](MTEpisode& e) { e.setFeedDeleted(true); }, [](MTEpisode& e) { e.setFeedDeleted(false); },
            pf::Value(false) },
        { kEpisodeExplicit, [](MTEpisode& e) { e.setExplicit(true); }, [](MTEpisode& e) { e.setExplicit(true); },
            [](MTEpisode& e) { e.setExplicit(false); }, pf::Value(false) },
        { kEpisodeByteSize, [](MTEpisode& e) { e.setByteSize(5); }, [](MTEpisode& e) { e.setByteSize(5); },
            [](MTEpisode& e) { e.setByteSize(6); }, pf::Value(6) },
        { kEpisodeLevel, [](MTEpisode& e) { e.setEpisodeLevel(5); }, [](MTEpisode& e) { e.setEpisodeLevel(5); },
            [](MTEpisode& e) { e.setEpisodeLevel(0); }, pf::Value(0) },
        { kEpisodeEpisodeNumber, [](MTEpisode& e) { e.setEpisodeNumber(5); },
            [](MTEpisode& e) { e.setEpisodeNumber(5); }, [](MTEpisode& e) { e.setEpisodeNumber(-5); }, pf::Value(-5) },
        { kEpisodeSeasonNumber, [](MTEpisode& e) { e.setSeasonNumber(5); }, [](MTEpisode& e) { e.setSeasonNumber(5); },
            [](MTEpisode& e) { e.setSeasonNumber(6); }, pf::Value(6) },
        { kEpisodeTrackNum, [](MTEpisode& e) { e.setTrackNum(5); }, [](MTEpisode& e) { e.setTrackNum(5); },
            [](MTEpisode& e) { e.setTrackNum(INT64_MAX); }, pf::Value(INT64_MAX) },
        { kEpisodeDuration, [](MTEpisode& e) { e.setDuration(0); }, [](MTEpisode& e) { e.setDuration(1e-17); },
            [](MTEpisode& e) { e.setDuration(1e-15); }, pf::Value(1e-15) },
        { kEpisodePubDate, [](MTEpisode& e) { e.setPubDate(1e-16); }, [](MTEpisode& e) { e.setPubDate(2e-16); },
            [](MTEpisode& e) { e.setPubDate(5e-16); }, pf::Value(pf::Date(5e-16)) },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto episode = newEpisode();
        row.first(*episode);
        // Attached after the first value is stored, otherwise that store would be counted and the
        // check for zero keys below would fail.
        ChangeCounter counter(*episode);
        row.same(*episode);
        // The same counter carries on into the next step, so the expected count of 1 there also
        // proves that the repeat added nothing.
        EXPECT_EQ(counter.keys(), 0u);
        row.other(*episode);
        EXPECT_EQ(counter.will(row.key), 1);
        EXPECT_EQ(counter.did(row.key), 1);
        EXPECT_EQ(episode->primitiveValueForKey(row.key), row.expected);
    }
}

TEST_F(EpisodeEntityTest, GuardedWritesReachTheStoreOnlyWhenSomethingChanged)
{
    auto episode = newEpisode();
    episode->setTitle("A");
    episode->setDuration(12.5);
    // The save clears the pending insertion. Without it the episode would already have unsaved
    // changes, and hasChanges() could not show whether the repeated values were dropped.
    save();
    episode->setTitle("A");
    episode->setDuration(12.5);
    // No date was ever set, and an unset date reads as 0, so setting 0 must not turn the none
    // value into a stored date.
    episode->setPubDate(0);
    EXPECT_FALSE(episode->hasChanges());
    // Both 12.5 and 12.75 have exact binary forms, so the comparison does not depend on rounding.
    episode->setDuration(12.75);
    EXPECT_TRUE(episode->isUpdated());
}

TEST_F(EpisodeEntityTest, CreationStartsUnplayedNewAndEligible)
{
    auto episode = newEpisode();
    // The text form of a UUID is 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(episode->uuid().length(), 36u);
    EXPECT_NE(newEpisode()->uuid(), episode->uuid());
    // Play states are 0 for played, 1 for partially played and 2 for unplayed, as the row names of
    // the play state table show.
    EXPECT_EQ(episode->playState(), 2);
    EXPECT_FALSE(episode->playStateManuallySet());
    EXPECT_EQ(episode->playStateSource(), 2);
    EXPECT_TRUE(episode->isNew());
    EXPECT_EQ(episode->isNewSource(), 2);
    // All three kinds start false. External becomes true once setUti runs, even with a none
    // identifier, so a fresh episode differs from one whose identifier was set to none.
    EXPECT_FALSE(episode->isAudio() || episode->isVideo() || episode->isExternalType());
    EXPECT_TRUE(episode->metadataFirstSyncEligible());
    EXPECT_TRUE(episode->sentNotification());
    // Exact equality holds because the clock stands still between creation and this check.
    EXPECT_EQ(episode->importDate(), now());
    EXPECT_EQ(episode->lastDatePlayed(), 0);
    // The getter gives 0 both for none and for a stored 0, so the raw attribute is checked as
    // well.
    EXPECT_TRUE(episode->primitiveValueForKey(kEpisodeLastDatePlayed).isNone());
    EXPECT_TRUE(fetchTitles(nullptr).empty()); // nothing saved
}

TEST_F(EpisodeEntityTest, CreationWithContent)
{
    auto podcast = insertPodcast("P");
    // The settings go in before the episode is created, because linking the episode to its podcast
    // reads them at that moment.
    podcast->setValueForKey(pf::Value(true), kPodcastNotifications);
    podcast->setValueForKey(pf::Value(int64_t(3)), kPodcastAutoDownloadType);
    // The last two numbers are easy to swap: 7 ends up as the play state source and 9 as the
    // import source. The store id is passed in its offset form and must come out as plain 123.
    auto episode = MTEpisode::insertNewEpisodeInManagedObjectContext(*context, "Title", podcast,
        pf::Value(pf::Date(1000)), 42, "guid-1", "public.audio", 123 + kMTVespelOrrinIdOffset, "http://e", 7, 9);
    EXPECT_EQ(episode->podcast(), podcast);
    EXPECT_EQ(episode->podcastUuid(), "P");
    EXPECT_EQ(episode->storeTrackId(), 123);
    EXPECT_EQ(episode->importSource(), 9);
    EXPECT_EQ(episode->byteSize(), 42);
    EXPECT_EQ(episode->pubDate(), 1000);
    EXPECT_TRUE(episode->isAudio());
    EXPECT_FALSE(episode->isExternalType());
    EXPECT_EQ(episode->guid(), "guid-1");
    EXPECT_EQ(episode->title(), "Title");
    EXPECT_EQ(episode->enclosureURL(), "http://e");
    EXPECT_EQ(episode->playState(), 2);
    // Creation with content marks the play state as set by hand, unlike the plain creation above,
    // which leaves the flag false.
    EXPECT_TRUE(episode->playStateManuallySet());
    EXPECT_EQ(episode->playStateSource(), 7);
    EXPECT_FALSE(episode->suppressAutoDownload());

    // A number is not a date; none strings leave their attributes unset.
    auto bare = MTEpisode::insertNewEpisodeInManagedObjectContext(
        *context, pf::String(), nullptr, pf::Value(1000.0), 0, pf::String(), pf::String(), 0, pf::String(), 1, 0);
    // The date argument is a plain number, 1000.0, and it is dropped. Had it been converted, this
    // would read 1000.
    EXPECT_EQ(bare->pubDate(), 0);
    EXPECT_TRUE(bare->guid().isNull());
    EXPECT_TRUE(bare->title().isNull());
    EXPECT_TRUE(bare->uti().isNull());
    EXPECT_TRUE(bare->isExternalType());
}

// Linking derives two attributes from the podcast. Auto download is suppressed when the podcast's
// type is 0. The notification counts as sent when the podcast has notifications off, or when it
// was already marked as sent; linking does not clear that mark.
TEST_F(EpisodeEntityTest, PodcastLinkFollowsThePodcastsSettings)
{
    struct Row {
        bool notifications;
        int64_t autoDownload;
        bool sentBefore;
        bool suppressAfter, sentAfter;
    };
    const Row rows[] = {
        { false, 3, false, false, true },
        { true, 3, false, false, false },
        { true, 0, false, true, false },
        { true, 3, true, false, true },
    };
    // Gives each podcast its own uuid, P0 to P3, because the rows share one context.
    int index = 0;
    for (auto& row : rows) {
        SCOPED_TRACE(index);
        auto uuid = "P" + std::to_string(index++);
        auto podcast = insertPodcast(uuid.c_str());
        podcast->setValueForKey(pf::Value(row.notifications), kPodcastNotifications);
        podcast->setValueForKey(pf::Value(row.autoDownload), kPodcastAutoDownloadType);
        auto episode = newEpisode();
        // Needed because creation already sets this flag to true, which would hide what the link
        // does.
        episode->setSentNotification(row.sentBefore);
        episode->setPodcast(podcast);
        EXPECT_EQ(episode->podcastUuid(), pf::String(uuid));
        EXPECT_EQ(episode->suppressAutoDownload(), row.suppressAfter);
        EXPECT_EQ(episode->sentNotification(), row.sentAfter);
        // The link is kept from both sides: setting the podcast on the episode also puts the
        // episode among the podcast's episodes.
        EXPECT_EQ(podcast->objectsForKey("episodes").size(), 1u);
    }
}

TEST_F(EpisodeEntityTest, MediaKindFollowsTheTypeIdentifier)
{
    struct Row {
        const char* uti; // null: none
        // Differs from the given identifier in one row: "public.video" is stored as
        // "public.movie".
        const char* stored;
        bool audio, video, external;
    };
    const Row rows[] = {
        { "public.video", "public.movie", false, true, false },
        { "public.movie", "public.movie", false, true, false },
        { "public.audio", "public.audio", true, false, false },
        { "public.mp3", "public.mp3", false, false, true }, // texts, not conformance
        { "com.adobe.pdf", "com.adobe.pdf", false, false, true },
        { nullptr, nullptr, false, false, true },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.uti ? row.uti : "none");
        auto episode = newEpisode();
        // Makes the episode audio first, so that a flag which the second call fails to clear shows
        // up in the video, external and none rows.
        episode->setUti("public.audio");
        episode->setUti(row.uti ? pf::String(row.uti) : pf::String());
        EXPECT_EQ(episode->uti(), row.stored ? pf::String(row.stored) : pf::String());
        EXPECT_EQ(episode->isAudio(), row.audio);
        EXPECT_EQ(episode->isVideo(), row.video);
        EXPECT_EQ(episode->isExternalType(), row.external);
        EXPECT_EQ(episode->isMedia(), row.audio || row.video);
    }
    // The kinds are derived again even when the identifier is the stored one.
    auto episode = newEpisode();
    episode->setUti("public.audio");
    // Writes past the setter to leave the audio flag at odds with the identifier. Setting the same
    // identifier again must repair it, so setUti may not return early on an equal value.
    episode->setPrimitiveValueForKey(pf::Value(false), kEpisodeAudio);
    episode->setUti("public.audio");
    EXPECT_TRUE(episode->isAudio());
}

TEST_F(EpisodeEntityTest, AssetURLAlwaysStoresAndNoneClearsTheDownload)
{
    auto episode = newEpisode();
    // Puts values in the fields that clearing a download has to reset, and sets the suppress flag
    // to false so that a later true can come only from setAssetURL. The primitive writes keep
    // other setters' side effects out.
    auto prime = [&] {
        episode->setPrimitiveValueForKey(pf::Value(false), kEpisodeSuppressAutoDownload);
        episode->setPrimitiveValueForKey(pf::Value(int64_t(9)), kEpisodePersistentID);
        episode->setPrimitiveValueForKey(pf::Value(pf::Date(50)), kEpisodeDownloadDate);
        episode->setPrimitiveValueForKey(pf::Value("file:///x"), kEpisodeDownloadManagerPath);
        episode->setPrimitiveValueForKey(pf::Value(true), kEpisodeFromMelvik);
    };
    prime();
    {
        ChangeCounter counter(*episode);
        episode->setAssetURL("file:///a.mp3");
        episode->setAssetURL("file:///a.mp3");
        // The same URL stored twice gives two notices, where a change-guarded setter would give
        // one.
        EXPECT_EQ(counter.did(kEpisodeAssetURL), 2);
    }
    EXPECT_TRUE(episode->suppressAutoDownload());
    // A real URL sets the suppress flag but leaves the other download fields as they were.
    EXPECT_EQ(episode->persistentID(), 9);
    EXPECT_EQ(episode->downloadDate(), 50);
    EXPECT_EQ(episode->downloadManagerPath(), "file:///x");
    EXPECT_TRUE(episode->fromMelvik());

    // The first half left the suppress flag true, so it has to be lowered again before the none
    // URL is tried.
    prime();
    episode->setAssetURL(pf::String());
    EXPECT_TRUE(episode->assetURL().isNull());
    EXPECT_TRUE(episode->suppressAutoDownload());
    // A none URL means the download is gone: id, date, manager path and store origin are reset,
    // while auto download stays suppressed.
    EXPECT_EQ(episode->persistentID(), 0);
    EXPECT_EQ(episode->downloadDate(), 0);
    EXPECT_TRUE(episode->downloadManagerPath().isNull());
    EXPECT_FALSE(episode->fromMelvik());
}

TEST_F(EpisodeEntityTest, AlwaysStoringSetters)
{
    auto episode = newEpisode();
    // The offset is taken off an id that carries it, so both forms of 123 are stored as 123.
    episode->setStoreTrackId(123 + kMTVespelOrrinIdOffset);
    EXPECT_EQ(episode->storeTrackId(), 123);
    episode->setStoreTrackId(123);
    EXPECT_EQ(episode->storeTrackId(), 123);
    // An id equal to the offset is kept as it is. Taking the offset off would leave 0.
    episode->setStoreTrackId(kMTVespelOrrinIdOffset);
    EXPECT_EQ(episode->storeTrackId(), kMTVespelOrrinIdOffset);

    ChangeCounter counter(*episode);
    episode->setSaved(false);
    // Repeats the value set at creation and must still notify, since this setter has no check for
    // an equal value.
    episode->setMetadataFirstSyncEligible(true);
    episode->setPersistentID(0);
    EXPECT_EQ(counter.did(kEpisodeSaved), 1);
    EXPECT_EQ(counter.did(kEpisodeMetadataFirstSyncEligible), 1);
    EXPECT_EQ(counter.did(kEpisodePersistentID), 1);
    episode->setSaved(true);
    EXPECT_TRUE(episode->isSaved());
}

// Each row gives the state before, the call and the expected effects, to show which combination of
// old state, new state, manual flag and source triggers which side effect.
TEST_F(EpisodeEntityTest, PlayStateTable)
{
    struct Row {
        const char* name;
        int64_t state; // before
        bool manual;
        float playhead;
        bool backCatalog;
        int64_t newState;
        bool newManual;
        // In these rows source 1 stands for the user: played from source 1 stamps the user mark,
        // even with the manual flag off, while source 5 does not.
        int32_t source;
        // after
        bool changed;
        bool isNew;
        float playheadAfter;
        bool suppressAfter;
        bool stampsUserMark;
        bool movesPodcastModified;
    };
    // The first row changes just the source, 2 to 1, and that alone does nothing. The playhead
    // goes back to 0 when a partially played episode becomes played, but stays at 30 when an
    // unplayed one does. Suppression is lifted and the podcast's modified date moved when a played
    // episode is set to unplayed by hand; the same move without the manual flag does neither. The
    // new mark survives state 2 and is cleared by 0 and 1.
    const Row rows[] = {
        { "same state, same flag: nothing", 2, false, 30, false, 2, false, 1, false, true, 30, true, false, false },
        { "same state, flag set by hand", 2, false, 30, false, 2, true, 1, true, true, 30, true, false, false },
        { "played to unplayed by hand", 0, false, 30, false, 2, true, 1, true, true, 30, false, false, true },
        { "played to unplayed, not by hand", 0, false, 30, false, 2, false, 1, true, true, 30, true, false, false },
        { "partially played to played by a user", 1, false, 30, false, 0, true, 1, true, false, 0, true, true, false },
        { "unplayed to played keeps the playhead", 2, false, 30, false, 0, true, 1, true, false, 30, true, true,
            false },
        { "played by another source: no user mark", 1, false, 30, false, 0, false, 5, true, false, 0, true, false,
            false },
        { "to partially played", 2, false, 30, false, 1, true, 1, true, false, 30, true, false, false },
        { "back catalog cleared, also to played", 2, false, 30, true, 0, false, 1, true, false, 30, true, true, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row at the same time, since the clock is moved on by 60 seconds further
        // down.
        pf::Clock::setVirtual(localTime(2025, 3, 3, 10).timeIntervalSinceReferenceDate());
        auto podcast = insertPodcast("P");
        auto episode = newEpisode();
        episode->setPodcast(podcast);
        // Has to come before the primitive writes below. setPlayState has side effects of its own,
        // such as clearing the new mark for state 0, and would overwrite the prepared values.
        episode->setPlayState(row.state, row.manual, 2);
        episode->setPrimitiveValueForKey(pf::Value(row.playhead), kEpisodePlayhead);
        episode->setPrimitiveValueForKey(pf::Value(row.backCatalog), kEpisodeBackCatalog);
        episode->setPrimitiveValueForKey(pf::Value(true), kEpisodeIsNew);
        episode->setPrimitiveValueForKey(pf::Value(true), kEpisodeSuppressAutoDownload);
        // Kept so that an ignored call can be shown to leave the old timestamp. The minute that
        // follows makes old and new stamps differ.
        double before = episode->metadataTimestamp();
        pf::Clock::advance(60);

        ChangeCounter counter(*episode);
        episode->setPlayState(row.newState, row.newManual, row.source);
        if (!row.changed) {
            EXPECT_EQ(counter.keys(), 0u);
            EXPECT_EQ(episode->metadataTimestamp(), before);
            // An ignored call has no effects to compare, so the columns after changed are not read
            // for that row.
            continue;
        }
        EXPECT_EQ(counter.did(kEpisodePlayState), 1);
        EXPECT_EQ(episode->playState(), row.newState);
        EXPECT_EQ(episode->playStateManuallySet(), row.newManual);
        EXPECT_EQ(episode->playStateSource(), row.source);
        EXPECT_EQ(episode->metadataTimestamp(), now());
        EXPECT_EQ(episode->playStateLastModifiedDate(), now());
        EXPECT_EQ(episode->isNew(), row.isNew);
        EXPECT_EQ(episode->playhead(), row.playheadAfter);
        EXPECT_EQ(episode->suppressAutoDownload(), row.suppressAfter);
        // Each change clears the back catalog flag, whatever the new state; the last row is the
        // one that starts with it set.
        EXPECT_FALSE(episode->backCatalog());
        EXPECT_EQ(episode->lastUserMarkedAsPlayedDate(), row.stampsUserMark ? now() : 0);
        auto modified = podcast->dateForKey(kPodcastModifiedDate);
        // The date may be unset, so has_value() is tested before it is read. Comparing with now()
        // also tells a stamp from this call from one made during set-up a minute earlier.
        EXPECT_EQ(
            modified.has_value() && modified->timeIntervalSinceReferenceDate() == now(), row.movesPodcastModified);
    }
}

TEST_F(EpisodeEntityTest, StationsHearOfPlayStateAndDownloadChanges)
{
    auto podcast = insertPodcast("P");
    auto settings = std::dynamic_pointer_cast<MTPodcastPlaylistSettings>(
        context->insertNewObjectForEntityForName(kMTPodcastPlaylistSettingsEntityName));
    auto station
        = std::dynamic_pointer_cast<MTPlaylist>(context->insertNewObjectForEntityForName(kMTPlaylistEntityName));
    // A station can hear of a change by two routes: through the settings object tied to the
    // episode's podcast, and through the episode's own playlists. Both are wired up so that both
    // can be checked.
    settings->setObjectForKey(podcast, kPlaylistSettingPodcast);
    settings->setObjectForKey(station, kPlaylistSettingPlaylist);
    auto episode = newEpisode();
    episode->setPodcast(podcast);
    episode->addObjectForKey(station, kEpisodePlaylists);

    // Also proves that the linking above did not raise the flags, so that they can be credited to
    // the real change below.
    episode->setPlayState(2, false, 1); // no change
    EXPECT_FALSE(settings->needsUpdate());
    EXPECT_FALSE(station->needsUpdate());
    episode->setPlayState(1, false, 1);
    EXPECT_TRUE(settings->needsUpdate());
    EXPECT_TRUE(station->needsUpdate());

    // The play state change flags the station but does not recount it. Storing the persistent id
    // does, and the partially played episode then counts as unplayed.
    EXPECT_EQ(station->unplayedCount(), 0);
    episode->setPersistentID(5);
    EXPECT_EQ(station->unplayedCount(), 1);
}

// The boolean maps to the two end states: true gives 0 and false gives 2. Partially played, state
// 1, is not reached this way.
TEST_F(EpisodeEntityTest, PlayedMapsToTheStates)
{
    auto episode = newEpisode();
    episode->setPlayed(true, true, 1);
    EXPECT_EQ(episode->playState(), 0);
    episode->setPlayed(false, true, 1);
    EXPECT_EQ(episode->playState(), 2);
}

TEST_F(EpisodeEntityTest, NewMarkAndPlayCount)
{
    auto episode = newEpisode();
    {
        ChangeCounter counter(*episode);
        // The episode was created as new with source 2. Naming another source without changing the
        // mark is not a change, so nothing is sent.
        episode->setNew(true, 1);
        EXPECT_EQ(counter.keys(), 0u);
        episode->setNew(false, 1);
        EXPECT_EQ(counter.did(kEpisodeIsNew), 1);
        EXPECT_EQ(episode->isNewSource(), 1);
    }
    // Separates the timestamp written by the play count below from the one left by setNew.
    pf::Clock::advance(5);
    {
        ChangeCounter counter(*episode);
        episode->setPlayCount(0);
        EXPECT_EQ(counter.keys(), 0u);
        episode->incremementPlayCount();
        episode->incremementPlayCount();
        EXPECT_EQ(episode->playCount(), 2);
        EXPECT_EQ(counter.did(kEpisodePlayCount), 2);
        EXPECT_EQ(episode->metadataTimestamp(), now());
    }
}

TEST_F(EpisodeEntityTest, PlayheadIgnoresSmallMovesButNotAMoveToZero)
{
    struct Row {
        float stored, given;
        bool stores;
    };
    // A move of half a second or more is stored, so 10 to 10.5 is written while 10 to 10.3 and 10
    // to 9.6 are dropped. Zero as the target is the exception: 0.2 to 0 is stored although the
    // move is small. The exception does not work the other way, so 0 to 0.4 is dropped.
    const Row rows[] = {
        { 10.0f, 10.3f, false },
        { 10.0f, 10.5f, true },
        { 10.0f, 9.6f, false },
        { 0.2f, 0.0f, true },
        { 0.0f, 0.0f, false },
        { 0.0f, 0.4f, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.stored << " -> " << row.given);
        auto episode = newEpisode();
        // Seeded past the setter, which would itself ignore a small start value such as 0.2 over
        // 0.
        episode->setPrimitiveValueForKey(pf::Value(row.stored), kEpisodePlayhead);
        double before = episode->metadataTimestamp();
        pf::Clock::advance(1);
        episode->setPlayhead(row.given);
        EXPECT_EQ(episode->playhead(), row.stores ? row.given : row.stored);
        EXPECT_EQ(episode->metadataTimestamp(), row.stores ? now() : before);
    }
}

TEST_F(EpisodeEntityTest, LastDatePlayedOnlyMovesForwardAndAlwaysReachesThePodcast)
{
    auto podcast = insertPodcast("P");
    auto episode = newEpisode();
    episode->setPodcast(podcast);
    episode->setLastDatePlayed(500);
    // The earlier date is dropped by the episode and by the podcast alike: both still hold 500
    // afterwards.
    episode->setLastDatePlayed(400);
    EXPECT_EQ(episode->lastDatePlayed(), 500);
    EXPECT_EQ(podcast->dateForKey(kPodcastLastDatePlayed), pf::Date(500));

    auto other = insertPodcast("Q");
    other->setValueForKey(pf::Value(pf::Date(100)), kPodcastLastDatePlayed);
    // Moves the episode to a podcast that is behind it. The date 300 is too old for the episode at
    // 500, but newer than the podcast's 100, so the podcast alone takes it. It gets the given 300,
    // not the episode's 500.
    episode->setPodcast(other);
    episode->setLastDatePlayed(300);
    EXPECT_EQ(episode->lastDatePlayed(), 500);
    EXPECT_EQ(other->dateForKey(kPodcastLastDatePlayed), pf::Date(300));
}

TEST_F(EpisodeEntityTest, LookUpsByMetadataIdentifierAndEnclosureURL)
{
    auto episode = newEpisode();
    episode->setMetadataIdentifier("Café-Guid");
    episode->setEnclosureURL("http://example.com/e.mp3");
    save();
    // A second context has none of the first one's objects, so a hit shows that the look-up reads
    // the saved store.
    auto fresh = makeContext();
    // The identifier matches regardless of case and accents. The enclosure URL is matched exactly,
    // so "E.mp3" does not find "e.mp3".
    auto found = MTEpisode::episodeWithMetadataIdentifier("cafe-guid", *fresh);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid(), episode->uuid());
    EXPECT_EQ(MTEpisode::episodeWithEnclosureURL("http://example.com/e.mp3", *fresh)->uuid(), episode->uuid());
    EXPECT_FALSE(MTEpisode::episodeWithEnclosureURL("http://example.com/E.mp3", *fresh));
    EXPECT_FALSE(MTEpisode::episodeWithMetadataIdentifier("other", *fresh));
}

TEST_F(EpisodeEntityTest, ConstantAnswers)
{
    auto episode = newEpisode();
    // Makes the episode a video, so the zero size limit and the refusal to download are shown for
    // an episode that has a media kind.
    episode->setUti("public.movie");
    EXPECT_EQ(MTEpisode::downloadSizeLimitForEpisode(episode.get()), 0);
    EXPECT_EQ(MTEpisode::downloadSizeLimitForVideo(false), 0);
    EXPECT_TRUE(MTEpisode::isSaveSupported());
    EXPECT_FALSE(episode->isDownloadable());
}

TEST_F(EpisodeEntityTest, SortOrdersOnTheStore)
{
    auto podcastA = insertPodcast("A");
    podcastA->setValueForKey(pf::Value(pf::Date(100)), kPodcastModifiedDate);
    auto podcastB = insertPodcast("B");
    podcastB->setValueForKey(pf::Value(pf::Date(200)), kPodcastModifiedDate);
    struct Row {
        const char* name;
        std::shared_ptr<MTPodcast> podcast;
        double pubDate;
        int64_t level, season, number;
        double played;
    };
    // Values are chosen so that the sort keys disagree. Three episodes share publication date 40
    // to force a tie, and within podcast A the order by level differs from the order by last
    // played date.
    const Row rows[] = {
        { "a-s1-old", podcastA, 10, 3, 1, 1, 50 },
        { "a-s1-new", podcastA, 20, 2, 1, 2, 40 },
        { "a-s2-old", podcastA, 30, 1, 2, 1, 60 },
        { "a-s2-new", podcastA, 40, 0, 2, 2, 30 },
        { "b-same-date-x", podcastB, 40, 1, 0, 0, 20 },
        { "b-same-date-y", podcastB, 40, 0, 0, 0, 10 },
    };
    for (auto& row : rows) {
        insertEpisode(row.name, row.podcast,
            { { kEpisodePubDate, pf::Value(pf::Date(row.pubDate)) }, { kEpisodeLevel, row.level },
                { kEpisodeSeasonNumber, row.season }, { kEpisodeEpisodeNumber, row.number },
                { kEpisodeLastDatePlayed, pf::Value(pf::Date(row.played)) } });
    }
    save();
    using V = std::vector<std::string>;
    // Newest first breaks ties by the lower level, so b-same-date-x at level 1 comes last of the
    // three dated 40.
    EXPECT_EQ(fetchTitles(nullptr, MTEpisode::sortDescriptorsForPubDateAscending(false)),
        (V { "a-s2-new", "b-same-date-y", "b-same-date-x", "a-s2-old", "a-s1-new", "a-s1-old" }));
    // Oldest first turns the tie-break round as well: the level 1 episode now leads the three
    // dated 40.
    EXPECT_EQ(fetchTitles(nullptr, MTEpisode::sortDescriptorsForPubDateAscending(true)),
        (V { "a-s1-old", "a-s1-new", "a-s2-old", "b-same-date-x", "a-s2-new", "b-same-date-y" }));
    // Seasons run from high to low in both directions, 2, 1, then 0. The argument turns round just
    // the order inside a season.
    EXPECT_EQ(fetchTitles(nullptr, MTEpisode::sortDescriptorsForSeasonsWithOldestEpisodesFirst(true)),
        (V { "a-s2-old", "a-s2-new", "a-s1-old", "a-s1-new", "b-same-date-x", "b-same-date-y" }));
    EXPECT_EQ(fetchTitles(nullptr, MTEpisode::sortDescriptorsForSeasonsWithOldestEpisodesFirst(false)),
        (V { "a-s2-new", "a-s2-old", "a-s1-new", "a-s1-old", "b-same-date-y", "b-same-date-x" }));
    // The podcast modified last comes first, so B at 200 leads A at 100. Inside a podcast the
    // episode played longest ago leads: 30, 40, 50, 60 for A. Sorting by level would have put
    // a-s2-old second.
    EXPECT_EQ(fetchTitles(nullptr, MTEpisode::sortDescriptorsForListenNow()),
        (V { "b-same-date-y", "b-same-date-x", "a-s2-new", "a-s1-new", "a-s1-old", "a-s2-old" }));
    EXPECT_EQ(fetchTitles(nullptr, MTEpisode::sortDescriptorsForLastDatePlayedAscending(false)),
        (V { "a-s2-old", "a-s1-old", "a-s1-new", "a-s2-new", "b-same-date-x", "b-same-date-y" }));
    EXPECT_EQ(fetchTitles(nullptr, MTEpisode::sortDescriptorsForTitle()),
        (V { "a-s1-new", "a-s1-old", "a-s2-new", "a-s2-old", "b-same-date-x", "b-same-date-y" }));
}

} // namespace
