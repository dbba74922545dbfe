#include "podcasts/Classes/Utility/MTPlaybackQueueFactory.h"

#include "framework/Utilities/String+GVAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/device/Restrictions.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/URLComponents.h"
#include "plugin/URL+Mutable.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"
#include "podcasts/Classes/Utility/MTRestrictionsUtil.h"
#include "podcasts/MTConstants.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>

namespace {

// The largest limit asks for the whole queue whatever the continuous playback preference says.
constexpr int64_t continuous = std::numeric_limits<int64_t>::max();
using Uuids = std::vector<pf::String>;

// Podcast P: E1..E4, oldest to newest, all unplayed and streamable. Podcast H (hidden) with HE1; podcast V
// (visible) without episodes. Station S: E3 then E1, E3 played.
class PlaybackQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library is built before a context is taken from the shared database. The code under
        // test works on that same data, so several tests change an episode through m_context
        // without saving and expect the change to count.
        testsupport::LibraryFixture { .populate = populate }.build();
        m_context = MTDB::sharedInstance()->mainOrPrivateContext();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests may use
        // m_context without checking it.
        ASSERT_TRUE(m_context);
    }
    void TearDown() override
    {
        // Restrictions outlive the test. They are reset first and the settings reloaded from them
        // after that, since the settings keep the values of their last load. The main queue then
        // runs empty while the context still exists.
        pf::Restrictions::sharedConnection().reset();
        MTRestrictionsUtil::reloadSettings();
        pf::testing::runMainUntilIdle();
        m_context.reset();
    }

    static void populate(pf::ManagedObjectContext& context)
    {
        auto p = testsupport::insertPodcast(context, "P", "Show");
        p->setString(kPodcastFeedUrl, "https://example.com/feed");
        p->setInteger(kPodcastStoreCollectionId, 77);
        p->setBool(kPodcastSubscribed, true);
        int64_t day = 0;
        // Keeps the inserted episodes by uuid, so that the station further down can be given the
        // same objects.
        std::map<std::string, pf::ManagedObjectRef> episodes;
        for (auto* uuid : { "E1", "E2", "E3", "E4" }) {
            auto episode = testsupport::insertEpisode(context, p, uuid, uuid);
            episodes[uuid] = episode;
            // The day grows before it is used, so E1 is dated 86400 seconds after the start value
            // and E4 345600 seconds after it: publication order is the order of the names.
            episode->setDate(kEpisodePubDate, pf::Date(600000000.0 + 86400.0 * double(++day)));
            episode->setString(kEpisodeEnclosureUrl, pf::String("https://example.com/") + uuid + ".mp3");
            episode->setString(kEpisodeGuid, pf::String("guid-") + uuid);
            // State 2 stands for unplayed in these tests and 0 for played.
            episode->setInteger(kEpisodePlayState, 2);
        }
        auto h = testsupport::insertPodcast(context, "H", "Hidden");
        h->setBool(kPodcastHidden, true);
        // An unplayed episode in the hidden podcast makes sure that its error comes from being
        // hidden and not from having nothing to play.
        testsupport::insertEpisode(context, h, "HE1", "Hidden one")->setInteger(kEpisodePlayState, 2);
        testsupport::insertPodcast(context, "V", "Visible, empty");

        auto station = context.insertNewObjectForEntityForName(kMTPlaylistEntityName);
        station->setString(kPlaylistUuid, "S");
        // E3 goes in before E1, against publication order, so a station queue sorted by date would
        // be noticed.
        station->addObjectForKey(episodes["E3"], kPlaylistEpisodes);
        station->addObjectForKey(episodes["E1"], kPlaylistEpisodes);
        // Replaces the state set in the loop. The first episode of the station is now played,
        // which separates the whole queue from the next episode to play.
        episodes["E3"]->setInteger(kEpisodePlayState, 0);
    }

    // Gives the object of m_context itself, so changes to it reach the code under test. Callers
    // use the result without a null check, so the uuid has to exist.
    std::shared_ptr<MTEpisode> episode(const char* uuid)
    {
        return ManagedObjectContext_MTEpisode::episodeForUuid(*m_context, uuid);
    }
    void setContinuousPreference(bool enabled)
    {
        MTPreferences::sharedUserDefaults()->setBool(enabled, kMTContinuousPlaybackEnabledKey);
    }

    // Declared before the context and therefore destroyed after it, so the files outlast whatever
    // still uses them.
    testsupport::TemporaryContainer m_container;
    MTManagedObjectContextRef m_context;
};

TEST_F(PlaybackQueueTest, LimitDecidesContinuousPlayback)
{
    struct Case {
        int64_t limit;
        bool preference;
        Uuids expected;
    };
    const Uuids all { "E1", "E2", "E3", "E4" };
    // The limit acts as a switch, not as a count. The maximum gives the whole queue with the
    // preference off, and 1 gives a single episode with it on. A limit of 5 leaves the choice to
    // the preference: four episodes when it is on, one when it is off.
    const Case cases[] = {
        { continuous, false, all },
        { 1, true, { "E1" } },
        { 5, true, all }, // never cut to the limit
        { 5, false, { "E1" } },
        { 0, true, all },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.limit);
        setContinuousPreference(entry.preference);
        // No error code is -1, so finding it afterwards proves that nothing was written.
        int64_t error = -1;
        auto uuids = MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 2, entry.limit, &error);
        ASSERT_TRUE(uuids);
        EXPECT_EQ(*uuids, entry.expected);
        EXPECT_EQ(error, -1) << "untouched when an episode is chosen";
    }
}

TEST_F(PlaybackQueueTest, OrderChoosesTheFirstEpisode)
{
    // A played episode newer than the rest.
    auto p = ManagedObjectContext_MTAdditions::objectForUuid(*m_context, "P", kMTPodcastEntityName);
    auto extra = testsupport::insertEpisode(*m_context, p, "E5", "E5");
    // Later than E4, which is dated 600345600, so E5 is the newest of the show.
    extra->setDate(kEpisodePubDate, pf::Date(610000000.0));
    extra->setString(kEpisodeEnclosureUrl, "https://example.com/E5.mp3");
    extra->setInteger(kEpisodePlayState, 0);
    ASSERT_TRUE(m_context->save());

    // Order 1 starts at the newest episode even though it is played. The older E4 is not added
    // after it, although the limit asks for the whole queue.
    auto newest = MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 1, continuous);
    ASSERT_TRUE(newest);
    EXPECT_EQ(*newest, Uuids { "E5" }) << "the newest of the whole show, and nothing follows it";
    auto oldest = MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 2, 1);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(*oldest, Uuids { "E1" });
    // No explicit order: the recency rules choose; whatever they choose is one of the podcast's episodes, first.
    auto recency = MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 0, 1);
    ASSERT_TRUE(recency);
    // Has to stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(recency->size(), 1u);
    EXPECT_EQ(episode(recency->front().utf8().c_str())->podcastUuid(), "P");
}

TEST_F(PlaybackQueueTest, ErrorCodesWhenNothingIsChosen)
{
    struct Case {
        const char* uuid;
        bool explicitAllowed;
        int64_t error;
    };
    // Code 1 means that no podcast can be used: the uuid is empty, unknown or belongs to a hidden
    // one. Code 2 means that the podcast is there but no episode was found. Neither the order nor
    // the explicit content setting changes the code.
    const Case cases[] = {
        { "", true, 1 },
        { "nothing", true, 1 },
        { "H", true, 1 }, // hidden, even with episodes
        { "V", true, 2 },
        { "V", false, 2 }, // the retry with filter value 2 finds nothing either
        { "H", false, 1 },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.uuid) + (entry.explicitAllowed ? " allowed" : " restricted"));
        pf::Restrictions::sharedConnection().setEffectiveBoolValue(pf::Restrictions::ExplicitContentAllowedSetting,
            entry.explicitAllowed ? pf::Restrictions::BoolValue::ExplicitYes : pf::Restrictions::BoolValue::ExplicitNo);
        // The utility answers from loaded settings, so a changed restriction takes effect after a
        // reload. The assertion below confirms that it did; otherwise the restricted rows could
        // pass without being restricted.
        MTRestrictionsUtil::reloadSettings();
        ASSERT_EQ(MTRestrictionsUtil::isExplicitContentAllowed(), entry.explicitAllowed);
        for (int64_t order : { 0, 1, 2 }) {
            // Starts at 0, which is neither of the two codes, so a code that was not written is
            // noticed.
            int64_t error = 0;
            EXPECT_FALSE(MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid(entry.uuid, order, continuous, &error));
            EXPECT_EQ(error, entry.error) << "order " << order;
        }
        // The error pointer may be left out, and the single-episode limit ends without a queue as
        // well.
        EXPECT_FALSE(MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid(entry.uuid, 0, 1));
    }
}

TEST_F(PlaybackQueueTest, StationQueues)
{
    // The whole queue includes E3 although it is played; the play state matters for the single
    // next episode below.
    auto all = MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid("S", continuous);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (Uuids { "E3", "E1" })) << "the station's order";
    auto next = MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid("S", 1);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, Uuids { "E1" }) << "the first one not played";
    EXPECT_FALSE(MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid("", continuous));
    EXPECT_FALSE(MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid("nothing", continuous));

    // With E1 played as well, the station has no unplayed episode left. The answer is then no
    // queue at all, not a fallback to a played episode.
    episode("E1")->setPlayState(0, true, 1);
    EXPECT_FALSE(MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid("S", 1)) << "no next episode";
}

TEST_F(PlaybackQueueTest, UniversalIdentifiersReadBack)
{
    // Starts at a value other than 0, so the check shows that the status was written and not just
    // left as it was.
    uint64_t status = 99;
    auto identifiers
        = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid("P", 2, continuous, &status);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(identifiers.size(), 4u);
    // Order 2 queues E1 first, so index 1 is E2. The size was asserted above, which makes the
    // index valid.
    auto url = pf::URL::fromString(identifiers[1]);
    EXPECT_EQ(url.scheme(), "podcasts");
    EXPECT_EQ(url.host(), "playItem");
    auto query = URL_Mutable::queryAsDictionary(url);
    // URLUtil writes a "?" before the first pair, so the first name carries it.
    EXPECT_EQ(query["?storeCollectionId"], pf::Value(pf::String("77")));
    EXPECT_EQ(query["episodeUuid"], pf::Value(pf::String("E2")));
    EXPECT_EQ(query["episodeGuid"], pf::Value(pf::String("guid-E2")));
    EXPECT_EQ(query["episodeTitle"], pf::Value(pf::String("E2")));
    EXPECT_EQ(query["podcastTitle"], pf::Value(pf::String("Show")));
    // Escaped by the string extension, then once more by the URL layer.
    auto twice = [](const char* text) {
        return pf::Value(String_GVAdditions::stringWithPercentEscape(pf::String(text)).replacing("%", "%25"));
    };
    EXPECT_EQ(query["podcastFeedUrl"], twice("https://example.com/feed"));
    EXPECT_EQ(query["streamUrl"], twice("https://example.com/E2.mp3"));
    // No store track id was set for this episode, and an id below 1 is left out instead of being
    // written as 0.
    EXPECT_FALSE(query.contains("storeTrackId"));
}

TEST_F(PlaybackQueueTest, QueueStatusOfEpisodesThatCannotBeStreamed)
{
    struct Case {
        const char* name;
        std::function<void(MTEpisode&)> change;
    };
    // Each change takes away one thing that streaming needs. It is applied to E3, the first
    // episode of the station, so the queue has to start with the affected one.
    const Case cases[] = {
        { "feed deleted", [](MTEpisode& item) { item.setFeedDeleted(true); } },
        { "no enclosure", [](MTEpisode& item) { item.setValueForKey(pf::Value(), kEpisodeEnclosureUrl); } },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The row before has changed E3, so each row gets a fresh process state and library. SetUp
        // is called by hand for this and replaces m_context before the episode is looked up.
        testsupport::TemporaryContainer::resetProcessState();
        SetUp();
        entry.change(*episode("E3"));
        uint64_t status = 0;
        auto identifiers
            = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForStationUuid("S", continuous, &status);
        // Status 4 reports an episode that cannot be streamed. It is a note beside the result, not
        // a refusal: both identifiers are still returned.
        EXPECT_EQ(status, 4u);
        ASSERT_EQ(identifiers.size(), 2u) << "still queued";
        EXPECT_EQ(URL_Mutable::queryAsDictionary(pf::URL::fromString(identifiers[0]))["episodeUuid"],
            pf::Value(pf::String("E3")));
    }
}

TEST_F(PlaybackQueueTest, EmptyQueueAndUnopenableDatabase)
{
    uint64_t status = 99;
    EXPECT_TRUE(
        MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid("V", 0, continuous, &status).empty());
    // A podcast without episodes counts as success with an empty queue, so 0 is written over the
    // 99.
    EXPECT_EQ(status, 0u);

    // From here on the shared database is another one, marked corrupt. m_context still belongs to
    // the first library, so just the static functions are called.
    testsupport::TemporaryContainer::resetProcessState();
    testsupport::LibraryFixture { .markedCorrupt = true }.build();
    // Set again because the call above wrote 0; with the database unavailable the value must
    // survive both calls.
    status = 99;
    EXPECT_TRUE(
        MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid("P", 2, continuous, &status).empty());
    EXPECT_TRUE(
        MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForStationUuid("S", continuous, &status).empty());
    EXPECT_EQ(status, 99u) << "untouched";
    int64_t error = -1;
    EXPECT_FALSE(MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 2, continuous, &error));
    // Codes 1 and 2 are answers about a podcast. When the database cannot be opened, the missing
    // queue is the whole answer and the caller's value stays.
    EXPECT_EQ(error, -1) << "no reason is given without a database";
}

TEST_F(PlaybackQueueTest, PlayItemForOneEpisode)
{
    // A null episode gives a null string, while an episode with nothing to tell gives the bare
    // address below.
    EXPECT_TRUE(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(nullptr).isNull());

    // New episodes get a uuid; take it away to leave nothing to write.
    auto bare = MTEpisode::insertNewEpisodeInManagedObjectContext(*m_context);
    bare->setValueForKey(pf::Value(), kEpisodeUuid);
    // Ids below 1 count as absent: 0 here and -5 below both leave the address without any query,
    // not even a question mark.
    bare->setStoreTrackId(0);
    EXPECT_EQ(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(bare.get()), "podcasts://playItem");
    bare->setStoreTrackId(-5);
    EXPECT_EQ(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(bare.get()), "podcasts://playItem");

    auto tracked = MTEpisode::insertNewEpisodeInManagedObjectContext(*m_context);
    tracked->setValueForKey(pf::Value(), kEpisodeUuid);
    // The episode has no podcast and no uuid, so this id is the one pair left. As the first pair
    // its name carries the extra question mark.
    tracked->setValueForKey(pf::Value(int64_t(1000)), kEpisodeStoreTrackId);
    auto query = URL_Mutable::queryAsDictionary(
        pf::URL::fromString(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(tracked.get())));
    EXPECT_EQ(query.size(), 1u);
    EXPECT_EQ(query["?storeTrackId"], pf::Value(pf::String("1000")));
}

TEST_F(PlaybackQueueTest, FeedTextWithPairSeparatorsStaysOneValue)
{
    auto item = episode("E2");
    auto plain = MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get());
    // Without "&" or "=" the identifier is what the URL layer writes for the map.
    pf::Dictionary items;
    // The strings are compared whole, so the order of the pairs counts as well as their values.
    items.set("storeCollectionId", pf::Value(pf::String("77")));
    items.set("episodeUuid", pf::Value(pf::String("E2")));
    items.set("episodeGuid", pf::Value(pf::String("guid-E2")));
    // The two addresses go in already escaped and are encoded again by the URL layer; the titles
    // and the guid go in as they are and are encoded once.
    items.set("podcastFeedUrl", pf::Value(String_GVAdditions::stringWithPercentEscape("https://example.com/feed")));
    items.set("episodeTitle", pf::Value(pf::String("E2")));
    items.set("podcastTitle", pf::Value(pf::String("Show")));
    items.set("streamUrl", pf::Value(String_GVAdditions::stringWithPercentEscape("https://example.com/E2.mp3")));
    EXPECT_EQ(plain,
        URL_Mutable::URLByAppendingQueryParameters(pf::URL::fromString("podcasts://playItem"), items).absoluteString());

    // Text from a feed may hold the characters that separate pairs. Written as it stands, this
    // title would break off after "Q" and the rest would be read as another pair.
    item->setTitle("Q&A=fun & more");
    item->setGuid("a=b&c");
    item->podcast()->setTitle("Show & Tell");
    auto identifier = MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get());
    auto query = URL_Mutable::queryAsDictionary(pf::URL::fromString(identifier));
    // Seven pairs: store collection id, episode uuid, guid, feed address, episode title, podcast
    // title and stream address. A separator let through would add to the count.
    EXPECT_EQ(query.size(), 7u) << identifier.utf8();
    // The dictionary hands back values still encoded, so the expected text shows the bytes in the
    // URL.
    EXPECT_EQ(query["episodeTitle"], pf::Value(pf::String("Q%26A%3Dfun%20%26%20more")));
    EXPECT_EQ(query["episodeGuid"], pf::Value(pf::String("a%3Db%26c")));
    EXPECT_EQ(query["podcastTitle"], pf::Value(pf::String("Show%20%26%20Tell")));
    EXPECT_EQ(query["episodeUuid"], pf::Value(pf::String("E2")));
    // A "%" of the text itself is still encoded once, so the receiver decodes back to the text.
    item->setTitle("100%&");
    query = URL_Mutable::queryAsDictionary(
        pf::URL::fromString(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get())));
    // The percent sign becomes %25 and the "&" becomes %26, each once. Encoding the finished text
    // again would turn %26 into %2526.
    EXPECT_EQ(query["episodeTitle"], pf::Value(pf::String("100%25%26")));
}

// The identifier as the URL layer writes it: the map appended with URL(Mutable), and "&" and "=" of the three feed
// texts encoded as %26 and %3D. The library writes the query directly; it must give these bytes.
pf::String identifierThroughURLLayer(const MTEpisode& episode)
{
    // May be null for an episode without a podcast; the pairs below that depend on it are then
    // empty or skipped.
    auto podcast = episode.podcast();
    auto escaped = [](const pf::String& text) { return String_GVAdditions::stringWithPercentEscape(text); };
    // A list rather than a map, because the hand-written query below has to keep the pairs in the
    // order in which they are added.
    std::vector<std::pair<pf::String, pf::String>> pairs;
    // An empty value leaves out the name too, so an identifier has no pair without a value.
    auto add = [&](const char* name, const pf::String& value) {
        if (!value.isEmpty())
            pairs.emplace_back(name, value);
    };
    if (episode.storeTrackId() >= 1)
        add("storeTrackId", pf::String::number(episode.storeTrackId()));
    if (podcast && podcast->storeCollectionId() >= 1)
        add("storeCollectionId", pf::String::number(podcast->storeCollectionId()));
    add("episodeUuid", episode.uuid());
    add("episodeGuid", episode.guid());
    add("podcastFeedUrl", escaped(podcast ? podcast->feedURL() : pf::String("")));
    add("episodeTitle", episode.title());
    add("podcastTitle", podcast ? podcast->title() : pf::String(""));
    add("streamUrl", escaped(episode.enclosureURL()));

    // The episode uuid is not among these, so a separator inside it stays as the URL layer leaves
    // it.
    auto isFeedText = [](const pf::String& name) {
        return name == "episodeGuid" || name == "episodeTitle" || name == "podcastTitle";
    };
    bool separatorsInFeedText = false;
    pf::Dictionary items;
    for (auto& [name, value] : pairs) {
        items.set(name, pf::Value(value));
        // One separator in any of the three texts is enough to switch the whole identifier to the
        // hand-written query.
        separatorsInFeedText |= isFeedText(name) && (value.contains("&") || value.contains("="));
    }
    auto base = pf::URL::fromString("podcasts://playItem");
    // Without separators the result comes straight from the URL layer, so the expectation does not
    // depend on the encoding done below.
    if (!separatorsInFeedText)
        return URL_Mutable::URLByAppendingQueryParameters(base, items).absoluteString();
    pf::String query("");
    for (auto& [name, value] : pairs) {
        // A query may legally contain "&" and "=", so the encoder leaves them alone and they are
        // replaced afterwards. Replacing them before would let the encoder turn %26 into %2526.
        pf::URLComponents encoder;
        encoder.setQuery(value);
        auto encoded = encoder.percentEncodedQuery();
        if (isFeedText(name))
            encoded = encoded.replacing("&", "%26").replacing("=", "%3D");
        query = query + (query.isEmpty() ? "?" : "&") + name + "=" + encoded;
    }
    pf::URLComponents parts(base);
    // The pairs are encoded already; setting them as a plain query would encode their percent
    // signs a second time.
    parts.setPercentEncodedQuery(query);
    return parts.url().absoluteString();
}

TEST_F(PlaybackQueueTest, PlayItemBytesMatchTheURLLayer)
{
    auto item = episode("E2");
    // A literal written out in full ties the comparison to fixed bytes. The rows below are checked
    // against the helper, and a mistake shared by helper and library would not show there.
    EXPECT_EQ(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get()),
        "podcasts://playItem??storeCollectionId=77&episodeUuid=E2&episodeGuid=guid-E2"
        "&podcastFeedUrl=https%253A%252F%252Fexample.com%252Ffeed&episodeTitle=E2&podcastTitle=Show"
        "&streamUrl=https%253A%252F%252Fexample.com%252FE2.mp3");

    // A high surrogate with no low one after it is not valid Unicode, so the encoders have to
    // agree on what becomes of it. The final 0 ends the string.
    const char16_t lone[] = { u'a', 0xD800, u'b', 0 };
    struct Case {
        const char* name;
        pf::String title;
        pf::String guid;
        pf::String podcastTitle;
        pf::String feedURL;
        pf::String enclosureURL;
        int64_t storeTrackId;
    };
    // The lone surrogate is tried along three routes: through the escaping of addresses, through
    // the plain map, and through the hand-written query, which "g&h" forces. The id
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. In the last
    // row the texts are empty and the id is negative, leaving the collection id and the uuid.
    const Case cases[] = {
        { "reserved and unsafe ASCII", "a b?c#d%e+f/g:h@i!$'()*,;[]{}|\\^`\"<>", "x\ty\nz\x7f", "~-._",
            "http://h/p*~?q=1&r=2#f", "https://m.example.com/a b/c%20d.mp3", 1000 },
        { "pair separators in feed text", "Q&A=fun & more", "a=b&c", "Show & Tell", "https://e.com/?a=1&b=2",
            "https://e.com/x.mp3?token=a&b=c", 42 },
        { "non-ASCII and surrogate pairs", pf::String(u"Caf\u00e9 \u2014 \u65e5\u672c \U0001F3A7"),
            pf::String(u"g\u00fc\u00efd"), pf::String(u"\u00c9mission \U0001F4FB"),
            pf::String(u"https://\u00e9.example/\u65e5?\U0001F3A7"), pf::String(u"https://e.com/\u00e9 \U0001F3A7.mp3"),
            9007199254740993 },
        { "lone surrogate in a URL", "t", "g", "p", pf::String(lone), pf::String(lone), 0 },
        { "lone surrogate in feed text", pf::String(lone), "g", "p", "https://e.com/f", "https://e.com/e.mp3", 7 },
        { "lone surrogate with a pair separator", pf::String(lone), "g&h", "p", "f", "e", 7 },
        { "empty feed texts and URLs", "", "", "", "", "", -3 },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each row sets all the fields it varies, so nothing has to be put back between rows.
        item->setString(kEpisodeTitle, entry.title);
        item->setString(kEpisodeGuid, entry.guid);
        item->setString(kEpisodeEnclosureUrl, entry.enclosureURL);
        item->setValueForKey(pf::Value(entry.storeTrackId), kEpisodeStoreTrackId);
        item->podcast()->setString(kPodcastTitle, entry.podcastTitle);
        item->podcast()->setString(kPodcastFeedUrl, entry.feedURL);
        auto identifier = MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get());
        EXPECT_EQ(identifier, identifierThroughURLLayer(*item)) << identifier.utf8();
    }
}

// Long texts are written a block of units at a time: every unit that ends a block's run, at every place of a block,
// in each text the identifier carries, still gives the URL layer's bytes.
TEST_F(PlaybackQueueTest, PlayItemBytesMatchTheURLLayerAtEveryPlaceOfALongText)
{
    auto item = episode("E2");
    // Holds letters, digits and "-", "_", "." and so has nothing to encode; the inserted unit is
    // the one interruption. With 75 units, at least 51 follow the insertion point.
    const std::u16string plain(u"The-Long_Show.Episode42abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // "/" and ":" stand right beside the digits in ASCII, and "@", "[", "`" and "{" right beside
    // the letters, so a range check that is off by one shows up. The low bytes of U+0141, U+0161
    // and U+8061 are those of "A", "a" and "a": code that looked at the low byte alone would take
    // them for plain letters. U+1F3A7 fills two units, and the last entry is half of such a pair.
    const std::u16string oddUnits[] = { u" ", u"&", u"=", u"%", u"~", u"/", u":", u"@", u"[", u"`", u"{", u"\x7F",
        u"\u00E9", u"\u0141", u"\u0161", u"\u8061", u"\U0001F3A7", u"\xD800" };
    for (auto& odd : oddUnits) {
        // The 25 places from 0 to 24 put the odd unit at the start, inside and at the end of a
        // run. At 3, "&" gives "The&-Long_Show" and so on.
        for (size_t at = 0; at <= 24; ++at) {
            pf::String text(plain.substr(0, at) + odd + plain.substr(at));
            SCOPED_TRACE(text.utf8());
            for (auto* key : { kEpisodeTitle, kEpisodeGuid, kEpisodeUuid }) {
                // The old text is put back after each check, so an identifier has one unusual text
                // at a time and a failure points to its key.
                pf::String kept = item->stringForKey(key);
                item->setString(key, text);
                auto identifier = MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get());
                EXPECT_EQ(identifier, identifierThroughURLLayer(*item)) << key;
                item->setString(key, kept);
            }
            pf::String keptURL = item->enclosureURL();
            item->setString(kEpisodeEnclosureUrl, text);
            EXPECT_EQ(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get()),
                identifierThroughURLLayer(*item));
            item->setString(kEpisodeEnclosureUrl, keptURL);
            // The podcast's texts are written once per podcast; a new writer is made for each identifier here.
            for (auto* key : { kPodcastTitle, kPodcastFeedUrl }) {
                pf::String kept = item->podcast()->stringForKey(key);
                item->podcast()->setString(key, text);
                EXPECT_EQ(MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(item.get()),
                    identifierThroughURLLayer(*item))
                    << key;
                item->podcast()->setString(key, kept);
            }
        }
    }
}

// The universal queue names each queued uuid's episode as the lookup by uuid answers it, also when two queued
// episodes share a uuid.
TEST_F(PlaybackQueueTest, UniversalIdentifiersAreThoseOfTheLookedUpEpisodes)
{
    // Compares the queue with a second way to the same result: take the uuids from the factory,
    // look each one up and ask for its single identifier.
    auto expectLookedUp = [&](const char* trace) {
        SCOPED_TRACE(trace);
        auto uuids = MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 2, continuous);
        // Inside a lambda a failed assertion leaves the lambda and not the test, so the second
        // round still runs after a failure in the first.
        ASSERT_TRUE(uuids);
        uint64_t status = 99;
        auto identifiers
            = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid("P", 2, continuous, &status);
        EXPECT_EQ(status, 0u);
        ASSERT_EQ(identifiers.size(), uuids->size());
        for (size_t i = 0; i < uuids->size(); ++i) {
            // The lookup decides which episode a uuid stands for, so equal uuids in the queue must
            // give equal identifiers.
            auto looked = ManagedObjectContext_MTEpisode::episodeForUuid(*m_context, (*uuids)[i]);
            EXPECT_EQ(identifiers[i], MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(looked.get()))
                << i;
        }
    };
    EXPECT_EQ(
        MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 2, continuous), (Uuids { "E1", "E2", "E3", "E4" }));
    expectLookedUp("distinct uuids");

    // The second episode by date takes the uuid of the third, so the queue names E3 twice. Both
    // entries must describe the one episode that the lookup returns, although the queue was made
    // from two different ones.
    episode("E2")->setString(kEpisodeUuid, "E3");
    EXPECT_EQ(
        MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid("P", 2, continuous), (Uuids { "E1", "E3", "E3", "E4" }));
    expectLookedUp("a shared uuid");
}

} // namespace
