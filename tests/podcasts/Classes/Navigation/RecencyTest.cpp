/*
 * Builds one library from tables of shows and checks which episode each show plays next, which can
 * be resumed, how recently played shows are ordered and how the listen-now mark moves. The
 * scenario table feeds both the library made in SetUp and the test that reads the expected answers
 * back. Tests reach the library through the fixture's call and onContext helpers, and some of them
 * change it step by step, so the order inside a test matters. Shows are told apart by uuid alone,
 * so a new one needs a uuid of its own.
 */
#include "NavigationFixture.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"

#include <algorithm>

using namespace navigation;

namespace {

using Strings = std::vector<std::string>;

// Half played: a playhead of 100 s in 1000 s can be resumed.
Ep halfPlayed(const char* uuid, double pubDay, double playedDay)
{
    // State 1 goes with a playhead inside the duration; the finished episodes in the tables have
    // state 0 instead. Fields left out here keep the defaults of Ep, so a caller that needs
    // another one sets it on the result.
    return {
        .uuid = uuid, .pubDay = pubDay, .playState = 1, .playedDay = playedDay, .playhead = 100, .duration = 1000
    };
}

// The expected value is the uuid of the next episode. The uuid of the show serves as lookup key
// and as trace name in a failure message.
struct Scenario {
    Show show;
    const char* expected;
};

// Episodes played by hand are not the user's; with an episode limit of 1 only episode level 0 is.
const std::vector<Scenario>& scenarios()
{
    // Built once, at the first call, so the shows put in the library and the answers checked later
    // come from the same rows. In serialFinishedTakesNextEvenPlayed the last play is s2a (day 11
    // against 10), so s2b follows by publication although it is played itself. In
    // episodicNewerSinceLastPlay e1b came out on day 6, after the play on day 5, and wins over the
    // half-played e1a; in the next row the newer episode is from day 4 and loses.
    static const std::vector<Scenario> list = {
        // Serial rule (played oldest to newest).
        { { .uuid = "serialResumable",
              .episodes = { { .uuid = "s1a", .pubDay = 1, .playState = 0, .playedDay = 10 }, halfPlayed("s1b", 2, 11),
                  { .uuid = "s1c", .pubDay = 3 } } },
            "s1b" },
        { { .uuid = "serialFinishedTakesNextEvenPlayed",
              .episodes = { { .uuid = "s2a", .pubDay = 1, .playState = 0, .playedDay = 11 },
                  { .uuid = "s2b", .pubDay = 2, .playState = 0, .playedDay = 10 }, { .uuid = "s2c", .pubDay = 3 } } },
            "s2b" },
        { { .uuid = "serialNoNewerUserEpisode",
              .episodes
              = { { .uuid = "s3a", .pubDay = 1 }, { .uuid = "s3b", .pubDay = 2, .playState = 0, .playedDay = 10 },
                  { .uuid = "s3c", .pubDay = 3, .playState = 0, .manual = true } } },
            "s3a" },
        { { .uuid = "serialEverythingPlayed",
              .episodes = { { .uuid = "s4a", .pubDay = 1, .playState = 0 },
                  { .uuid = "s4b", .pubDay = 2, .playState = 0, .playedDay = 10 } } },
            "s4a" },
        { { .uuid = "serialNoUserEpisodes",
              .episodes = { { .uuid = "s5a", .pubDay = 1, .season = 1, .level = 3 },
                  { .uuid = "s5b", .pubDay = 2, .season = 2, .level = 2 },
                  { .uuid = "s5c", .pubDay = 3, .season = 2, .level = 1 },
                  { .uuid = "s5d", .pubDay = 4, .playState = 0, .manual = true, .playedDay = 10, .season = 1 } },
              .episodeLimit = 1 },
            "s5b" },
        { { .uuid = "serialNeverPlayed",
              .episodes = { { .uuid = "s6a", .pubDay = 1, .playState = 0, .manual = true },
                  { .uuid = "s6b", .pubDay = 2 }, { .uuid = "s6c", .pubDay = 3 } } },
            "s6b" },
        // Episodic rule (played newest to oldest).
        { { .uuid = "episodicNewerSinceLastPlay",
              .newestToOldest = true,
              .episodes = { halfPlayed("e1a", 1, 5), { .uuid = "e1b", .pubDay = 6 } } },
            "e1b" },
        { { .uuid = "episodicNewerBeforeLastPlay",
              .newestToOldest = true,
              .episodes = { halfPlayed("e2a", 1, 5), { .uuid = "e2b", .pubDay = 4 } } },
            "e2a" },
        { { .uuid = "episodicNewestFinished",
              .newestToOldest = true,
              .episodes = { { .uuid = "e3a", .pubDay = 1, .playState = 0, .playedDay = 8 },
                  { .uuid = "e3b", .pubDay = 2 }, { .uuid = "e3c", .pubDay = 3, .playState = 0, .playedDay = 9 } } },
            "e3b" },
        { { .uuid = "episodicNothingNewerUnplayed",
              .newestToOldest = true,
              .episodes
              = { { .uuid = "e4a", .pubDay = 1 }, { .uuid = "e4b", .pubDay = 2, .playState = 0, .playedDay = 8 },
                  { .uuid = "e4c", .pubDay = 3, .playState = 0, .playedDay = 9 } } },
            "e4a" },
        { { .uuid = "episodicNoUserEpisodes",
              .newestToOldest = true,
              .episodes = { { .uuid = "e5a", .pubDay = 1, .level = 2 }, { .uuid = "e5b", .pubDay = 2, .level = 1 },
                  { .uuid = "e5c", .pubDay = 3, .playState = 0, .manual = true, .playedDay = 9 } },
              .episodeLimit = 1 },
            "e5b" },
        // Without publication dates the newest episode's import date is compared with the last play.
        { { .uuid = "episodicImportedAfterLastPlay",
              .newestToOldest = true,
              .episodes
              = { { .uuid = "e6a", .playState = 1, .playedDay = 5, .playhead = 100, .duration = 1000, .number = 1 },
                  { .uuid = "e6b", .importDay = 6, .number = 2 } } },
            "e6b" },
        { { .uuid = "episodicImportedBeforeLastPlay",
              .newestToOldest = true,
              .episodes
              = { { .uuid = "e7a", .playState = 1, .playedDay = 5, .playhead = 100, .duration = 1000, .number = 1 },
                  { .uuid = "e7b", .importDay = 4, .number = 2 } } },
            "e7a" },
    };
    return list;
}

// The test parameter is the thread from which the code is called. The whole library is set up
// before each test, so a test may play or mark episodes without putting them back.
class RecencyTest : public NavigationFixture {
protected:
    void SetUp() override
    {
        // The scenario shows do not set the hidden flag to false, which keeps them out of the
        // recently played and listen-now answers; a visible show added here changes what those
        // tests must expect.
        std::vector<Show> shows;
        for (auto& scenario : scenarios())
            shows.push_back(scenario.show);
        // The only visible shows, in order of last play: R1, R2 (watched to the end), R5, R3, R4 (no episodes).
        shows.push_back({ .uuid = "R1",
            .episodes = { { .uuid = "r1a", .pubDay = 1, .userFlag = true } },
            .hidden = false,
            .playedDay = 30 });
        // With one finished episode and nothing after it, the next episode falls back to that same
        // episode.
        shows.push_back({ .uuid = "R2",
            .episodes = { { .uuid = "r2a", .pubDay = 1, .playState = 0, .playedDay = 20 } },
            .hidden = false,
            .playedDay = 20 });
        Ep r3b = halfPlayed("r3b", 2, 10);
        // The helper does not set this flag. Among the visible shows r1a and r3b carry it, and
        // these two are what the listen-now list must return.
        r3b.userFlag = true;
        shows.push_back(
            { .uuid = "R3", .episodes = { { .uuid = "r3a", .pubDay = 1 }, r3b }, .hidden = false, .playedDay = 10 });
        // The play date alone puts this show in the recently played list, but without episodes it
        // has no next one, so it drops out when a next episode is asked for.
        shows.push_back({ .uuid = "R4", .hidden = false, .playedDay = 5 });
        // Everything played: the next episode is the oldest one, played but not the latest.
        shows.push_back({ .uuid = "R5",
            .episodes = { { .uuid = "r5a", .pubDay = 1, .playState = 0, .playedDay = 14 },
                { .uuid = "r5b", .pubDay = 2, .playState = 0, .playedDay = 15 } },
            .hidden = false,
            .playedDay = 15 });
        // The listen-now mark.
        shows.push_back(
            { .uuid = "cursor", .episodes = { { .uuid = "c1", .pubDay = 1 }, { .uuid = "c2", .pubDay = 2 } } });
        // Publication day 50 is far from modified day 10, so a test can tell whether marking m2
        // moved the date.
        shows.push_back({ .uuid = "markOldestFirst",
            .episodes = { { .uuid = "m1", .pubDay = 1 }, { .uuid = "m2", .pubDay = 50 } },
            .modifiedDay = 10 });
        shows.push_back({ .uuid = "markNewestFirstOlderUnplayed",
            .newestToOldest = true,
            .episodes = { { .uuid = "n1", .pubDay = 1 }, { .uuid = "n2", .pubDay = 50 } },
            .modifiedDay = 10 });
        // Differs from the show before it in one point: the older episode is played. That is what
        // lets the mark on the newer one move the date.
        shows.push_back({ .uuid = "markNewestFirstOlderPlayed",
            .newestToOldest = true,
            .episodes = { { .uuid = "p1", .pubDay = 1, .playState = 0 }, { .uuid = "p2", .pubDay = 50 } },
            .modifiedDay = 10 });
        open(shows);
        // Comes after the library is open; the tests that move a cursor through
        // updateCursorPosition depend on it.
        MTRecencyUtil::installCursorUpdater();
    }
    void TearDown() override
    {
        // The updater is static state of MTPodcast and would outlive this test, so it is removed
        // before the base fixture takes the library down.
        MTPodcast::setCursorUpdater(nullptr);
        NavigationFixture::TearDown();
    }

    // A limit of 0 means no limit. With the last argument true, shows without a next episode are
    // left out and those whose next episode is their latest, already played, move to the end.
    std::vector<std::string> recentlyPlayed(int64_t limit, std::vector<pf::String> exclude, bool watchedAtTheEnd)
    {
        auto podcasts = call([&] {
            return MTRecencyUtil::recentlyPlayedPodcastsWithContext(context(), limit, exclude, watchedAtTheEnd);
        });
        return uuids(podcasts);
    }
};

TEST_P(RecencyTest, ChoosesTheNextEpisodeOfEachScenario)
{
    for (auto& scenario : scenarios()) {
        SCOPED_TRACE(scenario.show.uuid);
        // The same answer is asked for twice, by uuid through the utility and then from the
        // podcast object, so the two ways in cannot drift apart.
        auto next = call([&] { return MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(scenario.show.uuid, context()); });
        EXPECT_EQ(uuidOf(next), scenario.expected);
        auto show = podcast(scenario.show.uuid);
        EXPECT_EQ(uuidOf(call([&] { return show->nextEpisodeToPlay(); })), scenario.expected);
    }
}

TEST_P(RecencyTest, MissingShowsHaveNoNextEpisode)
{
    // The first two calls pick the rule from the show; the last two enter the serial and the
    // episodic rule directly, so each has to cope with a show that is not there.
    auto answers = call([&] {
        return std::vector { MTRecencyUtil::nextEpisodeToPlayForPodcastUuid("", context()),
            MTRecencyUtil::nextEpisodeToPlayForPodcastUuid("no such show", context()),
            MTRecencyUtil::nextEpisodeForSerialPodcastUuid("", 0, context()),
            MTRecencyUtil::nextEpisodeForEpisodicPodcastUuid("no such show", 0, context()) };
    });
    // Round brackets select the constructor that takes a count, giving four times "none", the text
    // that stands for a null episode.
    EXPECT_EQ(uuids(answers), (Strings(4, "none")));
}

TEST_P(RecencyTest, OrdersRecentlyPlayedPodcasts)
{
    // Play days 30, 20, 15, 10 and 5 give this order, latest first. The outer parentheses keep the
    // commas of the braced list from splitting the macro's arguments.
    EXPECT_EQ(recentlyPlayed(0, {}, false), (Strings { "R1", "R2", "R5", "R3", "R4" }));
    // Exclusion comes before the limit: without R1 and R5 the list is R2, R3, R4, and two are
    // kept. Cutting to two first would leave R2 alone.
    EXPECT_EQ(recentlyPlayed(2, { "R1", "R5" }, false), (Strings { "R2", "R3" }));
    // R2's next episode is its latest, played: it goes last; R4 has no next episode.
    EXPECT_EQ(recentlyPlayed(0, {}, true), (Strings { "R1", "R5", "R3", "R2" }));
}

TEST_P(RecencyTest, FindsTheEpisodeToResume)
{
    auto r2 = podcast("R2");
    auto r3 = podcast("R3");
    // The third answer is for the whole library. R5 was played later than R3, on day 15, but its
    // last episode is finished with none after it, so R3 supplies the answer.
    auto answers = call([&] {
        return std::vector { r2->episodeToResume(), r3->episodeToResume(),
            MTRecencyUtil::episodeToResumeWithContext(context()) };
    });
    // R2's last episode is finished and no user episode follows it; R1 was never played.
    EXPECT_EQ(uuids(answers), (Strings { "none", "r3b", "r3b" }));
}

TEST_P(RecencyTest, MovesTheCursorAndListsListenNow)
{
    auto show = podcast("cursor");
    // The argument decides about saving: with false the new mark stays an unsaved change, with
    // true it is saved. The result tells whether the cursor moved.
    auto first = call([&] { return show->updateCursorPosition(false); });
    EXPECT_TRUE(first);
    // Reads the four facts in one visit to the context, so they describe the same moment.
    auto state = [&] {
        return onContext([&] {
            auto c1 = ManagedObjectContext_MTEpisode::episodeForUuid(context(), "c1");
            auto c2 = ManagedObjectContext_MTEpisode::episodeForUuid(context(), "c2");
            return Strings { show->nextEpisodeUuid().utf8(), c1->listenNowEpisode() ? "c1 marked" : "c1 not marked",
                c2->listenNowEpisode() ? "c2 marked" : "c2 not marked", context().hasChanges() ? "unsaved" : "saved" };
        });
    };
    EXPECT_EQ(state(), (Strings { "c1", "c1 marked", "c2 not marked", "unsaved" }));
    EXPECT_FALSE(call([&] { return show->updateCursorPosition(true); })) << "already on the next episode";

    // Makes c1 finished and last played, so the serial rule goes on to c2 and the next update has
    // somewhere to move.
    onContext([&] {
        auto c1 = ManagedObjectContext_MTEpisode::episodeForUuid(context(), "c1");
        c1->setValueForKey(pf::Value(int64_t(0)), kEpisodePlayState);
        c1->setValueForKey(dateValue(60), kEpisodeLastDatePlayed);
        return true;
    });
    EXPECT_TRUE(call([&] { return show->updateCursorPosition(true); }));
    EXPECT_EQ(state(), (Strings { "c2", "c1 not marked", "c2 marked", "saved" }));

    // Listen now: marked user episodes of visible shows.
    call([&] { return podcast("R1")->updateCursorPosition(true) && podcast("R3")->updateCursorPosition(true); });
    // c2 is still marked, but its show is not visible and it lacks the user flag, so it must be
    // missing here. The list is sorted because its order is not part of the check; for the same
    // reason the limit of 1 below is checked by size alone.
    auto all = uuids(call([&] { return MTRecencyUtil::episodesForListenNowWithContext(context(), 0); }));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Strings { "r1a", "r3b" }));
    EXPECT_EQ(call([&] { return MTRecencyUtil::episodesForListenNowWithContext(context(), 1); }).size(), 1u);
}

TEST_P(RecencyTest, ListenNowMarkMovesThePodcast)
{
    struct Case {
        const char* show;
        const char* episode;
        double modifiedDay;
    };
    // Marking the latest episode moves modifiedDate to its pubDate, for a show played newest first only once the
    // episode before it is played; an older episode leaves the date alone.
    const Case cases[] = {
        { "markOldestFirst", "m2", 50 },
        { "markOldestFirst", "m1", 10 },
        { "markNewestFirstOlderUnplayed", "n2", 10 },
        { "markNewestFirstOlderPlayed", "p2", 50 },
    };
    // The cases share one library and run in order. After m2 and then m1 both episodes are marked
    // while the show names m1, which the unmarking below starts from.
    for (auto& c : cases) {
        SCOPED_TRACE(c.episode);
        auto answer = onContext([&] {
            auto show = ManagedObjectContext_MTPodcast::podcastForUuid(context(), c.show);
            auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(context(), c.episode);
            // The case before may have moved the date to day 50; without going back to day 10 an
            // older episode could not be seen to leave it alone.
            show->setValueForKey(dateValue(10), kPodcastModifiedDate);
            episode->setListenNowEpisode(true);
            return std::pair { show->nextEpisodeUuid().utf8(), show->modifiedDate() };
        });
        EXPECT_EQ(answer.first, c.episode);
        EXPECT_DOUBLE_EQ(answer.second, baseTime + c.modifiedDay * day);
    }

    // Unmarking clears nextEpisodeUuid only when it names the episode.
    auto after = onContext([&] {
        auto show = ManagedObjectContext_MTPodcast::podcastForUuid(context(), "markOldestFirst");
        auto m1 = ManagedObjectContext_MTEpisode::episodeForUuid(context(), "m1");
        auto m2 = ManagedObjectContext_MTEpisode::episodeForUuid(context(), "m2");
        m2->setListenNowEpisode(false); // still marked, but no longer named
        // Taken between the two steps: m2 has lost its mark, yet the show must still name m1.
        Strings result { show->nextEpisodeUuid().utf8() };
        m1->setListenNowEpisode(false);
        // The null test comes first so that a cleared uuid shows up as "none" rather than as an
        // empty text.
        result.push_back(show->nextEpisodeUuid().isNull() ? "none" : show->nextEpisodeUuid().utf8());
        return result;
    });
    EXPECT_EQ(after, (Strings { "m1", "none" }));
}

// The TEST_P bodies run through this instantiation, once for each caller, with callerName giving
// the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Callers, RecencyTest, ::testing::Values(Caller::MainThread, Caller::WorkerThread), callerName);

} // namespace
