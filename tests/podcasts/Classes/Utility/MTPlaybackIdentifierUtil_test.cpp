#include "platform/assistant/AssistantConstants.h"
#include "platform/foundation/URLComponents.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Util = MTPlaybackIdentifierUtil;

// The defaults describe a components object that nothing was read into, so a row of {} means the
// identifier yielded nothing. Rows fill this by position, and the four strings share one type:
// reordering them would still compile but compare the wrong values.
struct ExpectedComponents {
    // The tables expect 1 for the host playPodcast, 2 for playStation and 0 for playPodcasts.
    // Unrecognised hosts also give 0, so 0 alone does not identify a command.
    uint64_t commandType { 0 };
    pf::String podcastUuid;
    pf::String podcastOrrinId;
    pf::String episodeOrrinId;
    pf::String stationUuid;
    // 1 is newest first, 2 is oldest first, and 0 covers both a missing and an unknown order.
    int64_t playbackOrder { 0 };
};

void expectComponents(const pf::String& identifier, const ExpectedComponents& expected)
{
    SCOPED_TRACE(identifier.utf8());
    auto components = Util::componentsForURL(identifier);
    // Stops before the dereferences below if there is no object. ASSERT returns from this helper
    // only, so the calling loop still goes on to its next row.
    ASSERT_TRUE(components);
    EXPECT_EQ(components->commandType(), expected.commandType);
    EXPECT_EQ(components->podcastUuid(), expected.podcastUuid);
    EXPECT_EQ(components->podcastOrrinId(), expected.podcastOrrinId);
    EXPECT_EQ(components->episodeOrrinId(), expected.episodeOrrinId);
    EXPECT_EQ(components->stationUuid(), expected.stationUuid);
    EXPECT_EQ(components->playbackOrder(), expected.playbackOrder);
}

// Namespace-scope references, so the captureless lambdas in the tables can use them directly.
constexpr auto& newest = AssistantEpisodePlaybackOrderNewestFirst;
constexpr auto& oldest = AssistantEpisodePlaybackOrderOldestFirst;

} // namespace

// Every builder's text, and what the reader makes of it: the two sides of one format.
TEST(MTPlaybackIdentifierUtil, BuildersWriteTheLocalFormsAndReadBack)
{
    struct Case {
        const char* name;
        // A callable rather than a ready string, so the builder runs inside the loop, under the
        // trace that names its row.
        std::function<pf::String()> build;
        const char* identifier;
        ExpectedComponents components;
    };
    const Case cases[] = {
        { "my podcasts newest first",
            [] { return Util::playbackQueueIdentifierForPlayMyPodcastsWithPlaybackOrder(newest); },
            "podcasts://playPodcasts?playbackOrder=NewestFirst", { 0, {}, {}, {}, {}, 1 } },
        { "my podcasts, no order", [] { return Util::playbackQueueIdentifierForPlayMyPodcastsWithPlaybackOrder({}); },
            "podcasts://playPodcasts", { 0, {}, {}, {}, {}, 0 } },
        { "my podcasts, unknown order",
            [] { return Util::playbackQueueIdentifierForPlayMyPodcastsWithPlaybackOrder("Shuffled"); },
            "podcasts://playPodcasts?playbackOrder=Shuffled", { 0, {}, {}, {}, {}, 0 } },
        { "episode by store id", [] { return Util::playbackQueueIdentifierForEpisodeOrrinId("1000123"); },
            "podcasts://playPodcast?storeTrackId=1000123", { 1, {}, {}, "1000123", {}, 0 } },
        { "podcast by uuid", [] { return Util::localPlaybackQueueIdentifierForPodcastUuid("P1", oldest); },
            "podcasts://playPodcast?uuid=P1&playbackOrder=OldestFirst", { 1, "P1", {}, {}, {}, 2 } },
        { "podcast by uuid, no order", [] { return Util::localPlaybackQueueIdentifierForPodcastUuid("P1", {}); },
            "podcasts://playPodcast?uuid=P1", { 1, "P1", {}, {}, {}, 0 } },
        { "podcast by store id", [] { return Util::playbackQueueIdentifierForPodcastOrrinId("42", newest); },
            "podcasts://playPodcast?storeCollectionId=42&playbackOrder=NewestFirst", { 1, {}, "42", {}, {}, 1 } },
        { "station", [] { return Util::localPlaybackQueueIdentifierForStationUuid("S1"); },
            "podcasts://playStation?uuid=S1", { 2, {}, {}, {}, "S1", 0 } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto identifier = testCase.build();
        // Compares the literal text as well, because a change made equally to builder and reader
        // would still pass the read-back below.
        EXPECT_EQ(identifier, pf::String(testCase.identifier));
        expectComponents(identifier, testCase.components);
        EXPECT_TRUE(Util::isLocalSetPlaybackQueueURL(identifier));
    }
}

// Without its id a builder answers a null string rather than a URL with an empty value, so callers
// can test the result with isNull.
TEST(MTPlaybackIdentifierUtil, BuildersNeedTheIdentifyingValue)
{
    // Null and empty are separate string states, and both must count as missing.
    for (const pf::String& missing : { pf::String(), pf::String("") }) {
        EXPECT_TRUE(Util::playbackQueueIdentifierForEpisodeOrrinId(missing).isNull());
        // The order passed here is valid, which shows that an order alone is not enough to build
        // an identifier.
        EXPECT_TRUE(Util::localPlaybackQueueIdentifierForPodcastUuid(missing, newest).isNull());
        EXPECT_TRUE(Util::playbackQueueIdentifierForPodcastOrrinId(missing, newest).isNull());
        EXPECT_TRUE(Util::localPlaybackQueueIdentifierForStationUuid(missing).isNull());
    }
}

// Values are percent-encoded as query items, so that a standard query-item decoder gives each one back whole, and
// the reader hands them on still encoded.
TEST(MTPlaybackIdentifierUtil, ValuesWithQuerySyntaxAreEncoded)
{
    // Mixes the characters that would break a query if written raw: the separators & and =, the #
    // that starts a fragment, the escape sign %, a plus, a space and a non-ASCII letter.
    const pf::String awkward = "a b&c=d%e#f+g?h/é";
    auto identifier = Util::localPlaybackQueueIdentifierForPodcastUuid(awkward, awkward);
    ASSERT_FALSE(identifier.isNull());

    auto parsed = pf::URLComponents::fromString(identifier);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host(), pf::String("playPodcast"));
    auto items = parsed->queryItems();
    // An unescaped & would split a value into extra items, so the count is checked first; it also
    // guards the indexing below.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (pf::URLQueryItem { "uuid", awkward }));
    EXPECT_EQ(items[1], (pf::URLQueryItem { "playbackOrder", awkward }));

    auto components = Util::componentsForURL(identifier);
    EXPECT_EQ(components->commandType(), 1u);
    // The pair of checks shows that the reader returns the escaped text: it equals the input only
    // after decoding.
    EXPECT_EQ(components->podcastUuid().removingPercentEncoding(), awkward);
    EXPECT_NE(components->podcastUuid(), awkward);
    // The order text matches neither known order, so it reads as 0.
    EXPECT_EQ(components->playbackOrder(), 0);
}

TEST(MTPlaybackIdentifierUtil, ReaderTakesValuesAsWritten)
{
    struct Case {
        const char* identifier;
        ExpectedComponents components;
    };
    // The uuid is kept only where the host gives it a meaning: playItem?uuid=E1 and
    // playPodcasts?uuid=P1 both drop it. Store ids and the order do not depend on that, so
    // playStation?uuid=S1&playbackOrder=NewestFirst&storeCollectionId=9 gives type 2, stationUuid
    // S1, podcastOrrinId 9 and order 1.
    const Case cases[] = {
        { "podcasts://playPodcast?uuid=P1&storeCollectionId=42", { 1, "P1", "42", {}, {}, 0 } },
        // Not a local command, but the store ids are read for every host.
        { "podcasts://subscribe?storeCollectionId=42", { 0, {}, "42", {}, {}, 0 } },
        { "podcasts://playItem?storeTrackId=5&uuid=E1", { 0, {}, {}, "5", {}, 0 } },
        { "podcasts://playStation?uuid=S1&playbackOrder=NewestFirst&storeCollectionId=9", { 2, {}, "9", {}, "S1", 1 } },
        { "podcasts://playPodcasts?playbackOrder=OldestFirst&uuid=P1", { 0, {}, {}, {}, {}, 2 } },
        // A name without "=" counts as absent; a later name replaces an earlier one.
        { "podcasts://playPodcast?uuid&storeTrackId=7", { 1, {}, {}, "7", {}, 0 } },
        { "podcasts://playPodcast?uuid=P1&uuid=P2", { 1, "P2", {}, {}, {}, 0 } },
        { "podcasts://playPodcast?uuid=", { 1, "", {}, {}, {}, 0 } },
        // No decoding: escapes stay as they stand.
        { "podcasts://playPodcast?uuid=a%20b%26c", { 1, "a%20b%26c", {}, {}, {}, 0 } },
        // Host and order texts compare exactly.
        { "podcasts://PlayPodcast?uuid=P1", { 0, {}, {}, {}, {}, 0 } },
        { "podcasts://playPodcasts?playbackOrder=newestfirst", { 0, {}, {}, {}, {}, 0 } },
        { "podcasts://playPodcasts?playbackOrder", { 0, {}, {}, {}, {}, 0 } },
        // Nothing that parses: a fresh object.
        { "", {} },
        { "not a url at all", {} },
        { "podcasts://playPodcast?uuid=%zz", {} },
    };
    for (const auto& testCase : cases)
        expectComponents(testCase.identifier, testCase.components);
}

TEST(MTPlaybackIdentifierUtil, HostTests)
{
    struct Case {
        const char* string;
        // In the rows below, local is true exactly when one of the last three flags is true;
        // subscribe and universal stand apart from it.
        bool local, subscribe, universal, playMyPodcasts, playPodcast, playStation;
    };
    const Case cases[] = {
        { "podcasts://playPodcasts?playbackOrder=NewestFirst", true, false, false, true, false, false },
        { "podcasts://playPodcast?uuid=P1", true, false, false, false, true, false },
        { "podcasts://playStation?uuid=S1", true, false, false, false, false, true },
        { "podcasts://playItem?uuid=E1", false, false, true, false, false, false },
        { "podcasts://subscribe?storeCollectionId=42", false, true, false, false, false, false },
        { "podcasts://PlayPodcast?uuid=P1", false, false, false, false, false, false },
        { "podcasts://playpodcasts", false, false, false, false, false, false },
        { "podcasts://playPodcastsX", false, false, false, false, false, false },
        { "podcasts:playPodcast", false, false, false, false, false, false },
        { "podcasts:///playPodcast", false, false, false, false, false, false },
        { "playPodcast", false, false, false, false, false, false },
        { "", false, false, false, false, false, false },
        { "podcasts://play Podcast", false, false, false, false, false, false },
    };
    // Each string goes through all six tests, so a row also proves that the other hosts' tests
    // reject it.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.string);
        EXPECT_EQ(Util::isLocalSetPlaybackQueueURL(testCase.string), testCase.local);
        EXPECT_EQ(Util::isSubscribeCommandURL(testCase.string), testCase.subscribe);
        EXPECT_EQ(Util::isUniversalPlaybackIdentifierURL(testCase.string), testCase.universal);
        EXPECT_EQ(Util::_isPlayMyPodcastsURL(testCase.string), testCase.playMyPodcasts);
        EXPECT_EQ(Util::_isPlayPodcastURL(testCase.string), testCase.playPodcast);
        EXPECT_EQ(Util::_isPlayStationURL(testCase.string), testCase.playStation);
    }
}

TEST(MTPlaybackIdentifierUtil, EpisodeOrderFromString)
{
    // Checked first so that identical constants are reported as such, rather than as a puzzling
    // mismatch below.
    EXPECT_NE(pf::String(newest), pf::String(oldest));
    EXPECT_EQ(Util::_episodeOrderFromString(newest), 1);
    EXPECT_EQ(Util::_episodeOrderFromString(oldest), 2);
    // No trimming, case folding or number parsing takes place: even "1", the result for newest
    // first, gives 0 as a text.
    for (const pf::String& other : { pf::String(), pf::String(""), pf::String("newestFirst"),
             pf::String(" NewestFirst"), pf::String("OldestFirst "), pf::String("1") })
        EXPECT_EQ(Util::_episodeOrderFromString(other), 0) << other;
}

TEST(MTPlaybackIdentifierUtil, IdentifierKeepsTheMapOrder)
{
    // The keys are deliberately out of alphabetical order, so sorted output would fail. A null
    // value writes the bare name, giving "&flag" without "=".
    pf::Dictionary items;
    items.set("zeta", "1");
    items.set("alpha", "2");
    items.set("flag", pf::Value::null());
    items.set("count", 3); // not a string: left out
    items.set("mid", "4");
    EXPECT_EQ(Util::_playbackRequestIdentifierWithHost("playItem", items),
        pf::String("podcasts://playItem?zeta=1&alpha=2&flag&mid=4"));
    // With no items the "?" is left out too.
    EXPECT_EQ(
        Util::_playbackRequestIdentifierWithHost("playItem", pf::Dictionary()), pf::String("podcasts://playItem"));
    EXPECT_EQ(Util::_playbackRequestIdentifierWithHost("playStation", "uuid", "S1"),
        pf::String("podcasts://playStation?uuid=S1"));
}
