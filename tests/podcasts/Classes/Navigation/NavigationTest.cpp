/*
 * Checks which episode a podcast gives for each navigation question: after, newer, oldest, last
 * played, by season and so on. One layout of seven episodes is stored twice, in a show played
 * oldest first and in one played newest first, beside small shows for the season edges. The
 * questions stand in a table of calls and expected uuids; each is asked from the caller under test
 * and its answer turned into uuids for comparison. Seasons and the latest-uuid look-up have tests
 * of their own.
 */
#include "NavigationFixture.h"

#include <functional>

using namespace navigation;

namespace {

using EpisodeRef = std::shared_ptr<MTEpisode>;
using EpisodeList = std::vector<EpisodeRef>;
using Strings = std::vector<std::string>;

// The same episodes in a show played oldest first ("asc") and one played newest first ("desc"). Played by hand
// means outside the user's episodes (no episode limit, played episodes kept).
std::vector<Ep> layout(const std::string& prefix, std::vector<std::string>& names)
{
    // All seven names are added before a pointer to any is taken: a growing vector moves its
    // strings, and earlier c_str() pointers would dangle. The vector must come in empty, since the
    // entries below index it from 0, and must outlive the layout.
    for (const char* letter : { "a", "b", "c", "d", "e", "f", "x" })
        names.push_back(prefix + letter);
    // Each episode is there for a case: b is marked by hand, c and d share a date, f is a trailer,
    // and x is external while being both the newest and the last played. By play date the order is
    // x (12), b (11), a (10), e (9), so leaving out x gives b, and leaving out b as well gives a.
    // The trailer and the external episode have no season.
    return {
        { .uuid = names[0].c_str(), .pubDay = 1, .playState = 0, .playedDay = 10, .season = 1, .userFlag = true },
        { .uuid = names[1].c_str(), .pubDay = 2, .playState = 0, .manual = true, .playedDay = 11, .season = 1 },
        { .uuid = names[2].c_str(), .pubDay = 3, .season = 2 },
        { .uuid = names[3].c_str(), .pubDay = 3, .season = 2 },
        { .uuid = names[4].c_str(), .pubDay = 4, .playState = 0, .playedDay = 9, .season = 2, .userFlag = true },
        { .uuid = names[5].c_str(), .pubDay = 5, .type = "trailer" },
        { .uuid = names[6].c_str(), .pubDay = 6, .playState = 0, .playedDay = 12, .external = true },
    };
}

// One question to one show. It names its objects by uuid, because the table outlives the database
// of any single test.
struct Row {
    const char* what;
    const char* show;
    // Null for a question that takes no reference episode, and for the row that asks what follows
    // no episode.
    const char* reference;
    std::function<EpisodeList(const MTPodcast&, const EpisodeRef&)> ask;
    // Uuids in the order of the answer. A single answer of null reads { "none" }, while a list
    // without episodes is {}.
    Strings expected;
};

// Wraps a question with a single answer so that it returns a list of one, which lets every row be
// compared in the same way. A null answer stays in the list as a null entry.
template <typename Single> std::function<EpisodeList(const MTPodcast&, const EpisodeRef&)> one(Single single)
{
    return [single](const MTPodcast& podcast, const EpisodeRef& reference) {
        return EpisodeList { single(podcast, reference) };
    };
}

// Where user episodes are asked for, b drops out: after asca (day 1) comes ascc (day 3) and not
// ascb (day 2), and in the show played newest first descc is followed by desca. Season 2 holds c,
// d and e; newest first it reads e, c, d, so the two that share day 3 keep the order c, d in both
// directions.
const std::vector<Row>& rows()
{
    using P = const MTPodcast&;
    using E = const EpisodeRef&;
    // Built on first use and shared by both callers' runs, so a row's function must keep nothing
    // from the podcast it was asked about. For the strict dates, take ascc on day 3: the next date
    // is day 4, so asce follows and ascd, also on day 3, is passed over. Going back from ascd
    // likewise skips ascc and lands on ascb, day 2.
    static const std::vector<Row> table = {
        // Direction: "after" in play order follows the show's direction; by date "newer" is always newer.
        { "after in play order, oldest first", "asc", "ascb", one([](P p, E e) { return p.episodeAfterEpisode(e); }),
            { "ascc" } },
        { "after in play order, newest first", "desc", "descb", one([](P p, E e) { return p.episodeAfterEpisode(e); }),
            { "desca" } },
        { "newer by date, newest first", "desc", "descb", one([](P p, E e) { return p.episodeNewerThanEpisode(e); }),
            { "descc" } },
        { "older by date, oldest first", "asc", "asce", one([](P p, E e) { return p.episodeOlderThanEpisode(e); }),
            { "ascc" } },
        // Strict dates: the episode published with the reference is neither after nor before it.
        { "same pubDate is not after", "asc", "ascc", one([](P p, E e) { return p.episodeAfterEpisode(e); }),
            { "asce" } },
        { "same pubDate is not before", "asc", "ascd", one([](P p, E e) { return p.episodeOlderThanEpisode(e); }),
            { "ascb" } },
        { "newer unplayed skips played", "asc", "ascd",
            one([](P p, E e) { return p.episodeNewerThanEpisode(e, true); }), { "ascf" } },
        { "no reference episode", "asc", nullptr, one([](P p, E e) { return p.episodeAfterEpisode(e); }), { "none" } },
        // User episodes leave out the episode played by hand.
        { "user episode after, oldest first", "asc", "asca", one([](P p, E e) { return p.userEpisodeAfterEpisode(e); }),
            { "ascc" } },
        { "user episode after, newest first", "desc", "descc",
            one([](P p, E e) { return p.userEpisodeAfterEpisode(e); }), { "desca" } },
        { "user episode newer, played or not", "desc", "desca",
            one([](P p, E e) { return p.userEpisodeNewerThanEpisode(e, false, 0); }), { "descc" } },
        { "all after, in play order", "asc", "asca", [](P p, E e) { return p.episodesAfterEpisode(e, false); },
            { "ascb", "ascc", "ascd", "asce", "ascf" } },
        { "user episodes after", "asc", "asca", [](P p, E e) { return p.userEpisodesAfterEpisode(e); },
            { "ascc", "ascd", "asce", "ascf" } },
        { "all after the newest, oldest first", "asc", "ascf",
            [](P p, E e) { return p.episodesAfterEpisode(e, false); }, {} },
        { "all after the oldest, newest first", "desc", "desca",
            [](P p, E e) { return p.episodesAfterEpisode(e, false); }, {} },
        // Newest and oldest: the external episode never counts, the trailer only when types are not filtered.
        { "newest", "asc", nullptr, one([](P p, E) { return p.newestEpisode(); }), { "ascf" } },
        { "newest full", "asc", nullptr, one([](P p, E) { return p.newestFullEpisode(); }), { "asce" } },
        { "newest excluding the newest", "asc", nullptr,
            one([](P p, E) { return p.newestEpisodeExcludingUuid("ascf", 0); }), { "asce" } },
        { "newest excluding an empty uuid", "asc", nullptr,
            one([](P p, E) { return p.newestEpisodeExcludingUuid("", 0); }), { "ascf" } },
        { "oldest", "asc", nullptr, one([](P p, E) { return p.oldestEpisode(); }), { "asca" } },
        { "oldest full", "asc", nullptr, one([](P p, E) { return p.oldestFullEpisode(); }), { "asca" } },
        { "oldest not played", "asc", nullptr, one([](P p, E) { return p.oldestEpisodeNotPlayed(); }), { "ascc" } },
        { "newest not played", "asc", nullptr, one([](P p, E) { return p.newestEpisodeNotPlayedExcludingExplicit(0); }),
            { "ascf" } },
        { "oldest user", "asc", nullptr, one([](P p, E) { return p.oldestUserEpisode(); }), { "asca" } },
        { "oldest user not played", "asc", nullptr,
            one([](P p, E) { return p.oldestUserEpisodeNotPlayedExcludingExplicit(0); }), { "ascc" } },
        { "newest user", "asc", nullptr, one([](P p, E) { return p.newestUserEpisodeExcludingExplicit(0); }),
            { "ascf" } },
        { "first user episode not played, oldest first", "asc", nullptr,
            one([](P p, E) { return p.firstUserEpisodeNotPlayed(); }), { "ascc" } },
        { "first user episode not played, newest first", "desc", nullptr,
            one([](P p, E) { return p.firstUserEpisodeNotPlayed(); }), { "descf" } },
        // Most recently played: the external episode was played last but never counts.
        { "most recently played", "asc", nullptr, one([](P p, E) { return p.mostRecentlyPlayedEpisode(); }),
            { "ascb" } },
        { "most recently played in the library", "asc", nullptr,
            one([](P p, E) { return p.mostRecentlyPlayedEpisodeRestrictedToLibrary(true); }), { "asca" } },
        { "most recently played excluding one", "asc", nullptr,
            one([](P p, E) { return p.mostRecentlyPlayedEpisodeExcludingEpisodeUuid("ascb"); }), { "asca" } },
        { "most recently played excluding an empty uuid", "asc", nullptr,
            one([](P p, E) { return p.mostRecentlyPlayedEpisodeExcludingEpisodeUuid(""); }), { "ascb" } },
        { "most recently marked by hand", "asc", nullptr,
            one([](P p, E) { return p.mostRecentlyManuallyAddedEpisode(); }), { "ascb" } },
        // Seasons.
        { "episodes of season 2, oldest first", "asc", nullptr,
            [](P p, E) { return p.episodesInSeasonNumber(2, true).value_or(EpisodeList {}); },
            { "ascc", "ascd", "asce" } },
        { "episodes of season 2, newest first", "asc", nullptr,
            [](P p, E) { return p.episodesInSeasonNumber(2, false).value_or(EpisodeList {}); },
            { "asce", "ascc", "ascd" } },
        { "oldest unplayed of the latest season", "asc", nullptr,
            one([](P p, E) { return p.oldestEpisodeInLatestSeasonOrShowExcludingPlayed(true, 0); }), { "ascc" } },
        { "oldest of the latest season", "asc", nullptr,
            one([](P p, E) { return p.oldestEpisodeInLatestSeasonOrShow(); }), { "ascc" } },
    };
    return table;
}

class NavigationTableTest : public navigation::NavigationFixture {
protected:
    // Besides the two main shows, each small one isolates a season case: one numbered episode
    // beside an unnumbered one, two episodes in the same season, no season at all, and a latest
    // season whose only episode is played.
    void SetUp() override
    {
        auto asc = layout("asc", m_ascNames);
        auto desc = layout("desc", m_descNames);
        open({ { .uuid = "asc", .episodes = asc }, { .uuid = "desc", .newestToOldest = true, .episodes = desc },
            { .uuid = "oneSeason",
                .episodes = { { .uuid = "o1", .pubDay = 1, .season = 1 }, { .uuid = "o2", .pubDay = 2 } } },
            { .uuid = "sameSeason",
                .episodes
                = { { .uuid = "s1", .pubDay = 1, .season = 3 }, { .uuid = "s2", .pubDay = 2, .season = 3 } } },
            { .uuid = "noSeasons", .episodes = { { .uuid = "n1", .pubDay = 1 } } },
            { .uuid = "playedSeason",
                .episodes = { { .uuid = "p1", .pubDay = 1, .season = 1 }, { .uuid = "p2", .pubDay = 2, .season = 1 },
                    { .uuid = "p3", .pubDay = 3, .playState = 0, .season = 2 } } } });
    }

    // Own the characters of the uuids in the layouts. As members they last until after tear-down,
    // longer than the copies of the layouts that the library's populate block holds.
    std::vector<std::string> m_ascNames;
    std::vector<std::string> m_descNames;
};

// Runs the table row by row. A wrong answer lets the next row go on, but a show or a named
// reference that cannot be found ends the test.
TEST_P(NavigationTableTest, AnswersEachNavigationQuestion)
{
    for (auto& row : rows()) {
        SCOPED_TRACE(row.what);
        auto show = podcast(row.show);
        ASSERT_TRUE(show);
        auto reference = episode(row.reference);
        // A null reference is right for rows that name none, so only a named one has to exist.
        if (row.reference)
            ASSERT_TRUE(reference);
        // Asked from the caller's thread but not inside a block of the context, so the podcast's
        // methods are tried as outside code would call them.
        auto answer = call([&] { return row.ask(*show, reference); });
        EXPECT_EQ(uuids(answer), row.expected);
    }
}

// Compares four season answers for each show; they need not agree, as a season may be listed
// without counting as one.
TEST_P(NavigationTableTest, CountsSeasons)
{
    struct Case {
        const char* show;
        bool atLeastOne;
        bool multiple;
        Strings seasons;
        int64_t latest;
    };
    // oneSeason has one numbered episode and one without a number: the list is { 1 } and the
    // latest is 1, yet it does not count as having a season. sameSeason has two episodes in season
    // 3 and does count, though not as having several.
    const Case cases[] = {
        { "asc", true, true, { "1", "2" }, 2 },
        { "oneSeason", false, false, { "1" }, 1 }, // a single numbered episode is not enough
        { "sameSeason", true, false, { "3" }, 3 },
        { "noSeasons", false, false, {}, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.show);
        auto show = podcast(c.show);
        struct Answer {
            bool atLeastOne, multiple;
            std::optional<std::vector<int64_t>> seasons;
            int64_t latest;
        };
        // All four answers come from one visit to the caller's thread, and the checks follow on
        // the test's own. call() default-constructs the struct first, which an aggregate like this
        // allows.
        auto answer = call([&] {
            return Answer { show->hasAtLeastOneSeason(), show->hasMultipleSeasons(), show->seasonNumbers(),
                show->latestSeasonNumber() };
        });
        EXPECT_EQ(answer.atLeastOne, c.atLeastOne);
        EXPECT_EQ(answer.multiple, c.multiple);
        // A show without seasons must still give a list, an empty one; no value at all would be a
        // failure.
        ASSERT_TRUE(answer.seasons);
        Strings seasons;
        for (auto number : *answer.seasons)
            seasons.push_back(std::to_string(number));
        EXPECT_EQ(seasons, c.seasons);
        EXPECT_EQ(answer.latest, c.latest);
    }
}

// Covers the ends of the season questions: a show with no season, season number 0, and a latest
// season with nothing left to play.
TEST_P(NavigationTableTest, SeasonEdgesAndFallbacks)
{
    auto noSeasons = podcast("noSeasons");
    auto played = podcast("playedSeason");
    auto asc = podcast("asc");
    struct Answer {
        bool noLatestSeason, seasonZeroIsNone;
        EpisodeRef fallback;
        EpisodeList latestSeason;
    };
    // has_value() tells a missing answer from an empty list. Season 0 gives no value even though
    // asc has two episodes without a season, so 0 cannot be used to ask for those. In playedSeason
    // the latest season is 2, and its one episode, p3, is played; the choice then widens to the
    // whole show, where p1 (day 1) comes before p2 (day 2).
    auto answer = call([&] {
        return Answer { !noSeasons->episodesInLatestSeason().has_value(), !asc->episodesInSeasonNumber(0).has_value(),
            played->oldestEpisodeInLatestSeasonOrShowExcludingPlayed(true, 0),
            asc->episodesInLatestSeason().value_or(EpisodeList {}) };
    });
    EXPECT_TRUE(answer.noLatestSeason);
    EXPECT_TRUE(answer.seasonZeroIsNone);
    // Every episode of the latest season is played: the oldest unplayed episode of the whole show.
    EXPECT_EQ(uuidOf(answer.fallback), "p1");
    // The show's own sort order (newest first here) orders its latest season.
    EXPECT_EQ(uuids(answer.latestSeason), (Strings { "asce", "ascc", "ascd" }));
}

// Looks at the newest episode by uuid, where the external ascx of day 6 counts and the trailer
// ascf of day 5 comes second.
TEST_P(NavigationTableTest, LatestEpisodeUuidCountsEveryEpisode)
{
    auto asc = podcast("asc");
    auto external = episode("ascx");
    auto trailer = episode("ascf");
    struct Answer {
        std::string newestUuid;
        bool externalIsLatest, trailerIsLatest;
        std::string missing;
    };
    // An unknown show gives a null string, noted here as "none" so that it can be told from a uuid
    // that was found.
    auto answer = call([&] {
        return Answer { asc->newestEpisodeUuid().utf8(), external->isLatestEpisodeInPodcast(),
            trailer->isLatestEpisodeInPodcast(),
            MTPodcast::latestEpisodeUuidForPodcastUuid("no such show", context()).isNull() ? "none" : "some" };
    });
    // Unlike newestEpisode, the uuid look-up has no external-type term.
    EXPECT_EQ(answer.newestUuid, "ascx");
    EXPECT_TRUE(answer.externalIsLatest);
    // The table has newestEpisode answer ascf for this same show, so the two notions of newest
    // must not be swapped for one another.
    EXPECT_FALSE(answer.trailerIsLatest);
    EXPECT_EQ(answer.missing, "none");
}

// Both test threads share the expected values: the context and the thread may differ, the answers
// may not.
INSTANTIATE_TEST_SUITE_P(
    Callers, NavigationTableTest, ::testing::Values(Caller::MainThread, Caller::WorkerThread), navigation::callerName);

} // namespace
