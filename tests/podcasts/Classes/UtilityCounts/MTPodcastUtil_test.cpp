/*
 * Checks the count and date texts of MTPodcastUtil and its episode queries. The text tests need
 * only a fixed locale, while the query tests build a library of one podcast with three episodes
 * and run on a virtual clock. Calls are repeated from worker threads where the functions have to
 * answer the same off the main thread.
 */
#include "platform/dispatch/Clock.h"
#include "platform/text/DateFormatter.h"
#include "platform/text/Locale.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Utility/MTPodcastUtil.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// The string tables are the host app's; without them every text is its key, with the counts filled in.
class PodcastCountTexts : public ::testing::Test {
protected:
    // Digit grouping and plural forms follow the current locale: "1,234 Episodes" holds for en_US.
    // TearDown undoes the override so that tests run later in the same process do not inherit it.
    void SetUp() override { pf::Locale::setCurrent(pf::Locale("en_US")); }
    void TearDown() override { pf::Locale::resetCurrent(); }
};

// One call with its expected text. The std::function gives operations with an extra title flag the
// same one-argument shape as the rest.
struct TextCase {
    const char* operation;
    std::function<pf::String(int64_t)> text;
    int64_t count;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.operation << "(" << c.count << ")";
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CountTextCases : public PodcastCountTexts, public ::testing::WithParamInterface<TextCase> { };

TEST_P(CountTextCases, WritesTheCountInItsForm)
{
    EXPECT_EQ(GetParam().text(GetParam().count).utf8(), GetParam().expected);
}

using U = MTPodcastUtil;
// Only a count of exactly 1 takes the singular; 0 and -3 take the plural. Test names must be
// unique, and "episodes" occurs five times, so the generator appends the index: the case for 1234
// becomes episodes_3.
INSTANTIATE_TEST_SUITE_P(Texts, CountTextCases,
    ::testing::Values(TextCase { "episodes", [](int64_t n) { return U::stringForEpisodeCount(n); }, 0, "0 Episodes" },
        TextCase { "episodes", [](int64_t n) { return U::stringForEpisodeCount(n); }, 1, "1 Episode" },
        TextCase { "episodes", [](int64_t n) { return U::stringForEpisodeCount(n); }, 2, "2 Episodes" },
        TextCase { "episodes", [](int64_t n) { return U::stringForEpisodeCount(n); }, 1234, "1,234 Episodes" },
        TextCase { "episodes", [](int64_t n) { return U::stringForEpisodeCount(n); }, -3, "-3 Episodes" },
        TextCase { "mostRecent", [](int64_t n) { return U::stringForMostRecentEpisodeCount(n); }, 0,
            "Most Recent 0 Episodes" },
        TextCase {
            "mostRecent", [](int64_t n) { return U::stringForMostRecentEpisodeCount(n); }, 1, "Most Recent 1 Episode" },
        TextCase {
            "unplayed", [](int64_t n) { return U::stringForUnplayedEpisodeCount(n); }, 0, "0 unplayed episodes" },
        TextCase { "unplayedTitle", [](int64_t n) { return U::stringForUnplayedEpisodeCount(n, true); }, 1,
            "1 Unplayed Episode" },
        TextCase { "saved", [](int64_t n) { return U::stringForSavedEpisodeCount(n); }, 3, "3 saved episodes" },
        TextCase { "new", [](int64_t n) { return U::stringForNewEpisodeCount(n); }, 1, "1 new episode" },
        TextCase { "newTitle", [](int64_t n) { return U::stringForNewEpisodeCount(n, true); }, 0, "0 New Episodes" },
        TextCase {
            "inFeed", [](int64_t n) { return U::stringForEpisodesInFeedCount(n); }, 7, "7 episodes in the feed" }),
    [](const auto& info) { return std::string(info.param.operation) + "_" + std::to_string(info.index); });

TEST_F(PodcastCountTexts, UnplayedWithSavedEpisodes)
{
    // The casts select the overload with two counts; the other one takes a title flag as its
    // second argument. With no saved episodes the second part is dropped, otherwise the noun
    // follows the saved count: 1 and 2 give "1 unplayed, 2 saved episodes".
    EXPECT_EQ(U::stringForUnplayedEpisodeCount(uint64_t(5), uint64_t(0)).utf8(), "5 unplayed episodes");
    EXPECT_EQ(U::stringForUnplayedEpisodeCount(uint64_t(5), uint64_t(1)).utf8(), "5 unplayed, 1 saved episode");
    EXPECT_EQ(U::stringForUnplayedEpisodeCount(uint64_t(1), uint64_t(2)).utf8(), "1 unplayed, 2 saved episodes");
}

TEST_F(PodcastCountTexts, FeedChangedText)
{
    // No date gives a null string, which a caller can tell from an empty text.
    EXPECT_TRUE(U::stringForBrelmFeedLastChangedForDate(std::nullopt).isNull());
    const pf::Date date(700000000.0);
    // Each formatter gets just one style, and the two results are joined by " at ". Deriving the
    // expected text this way keeps the rendering of the date out of the test.
    pf::DateFormatter day, time;
    day.setDateStyle(pf::DateFormatterShortStyle);
    time.setTimeStyle(pf::DateFormatterShortStyle);
    const std::string expected = "Updated " + day.string(date).utf8() + " at " + time.string(date).utf8();
    EXPECT_EQ(U::stringForBrelmFeedLastChangedForDate(date).utf8(), expected);
    // From several threads at once: the shared formatters are made once and used in turn.
    std::vector<std::thread> threads;
    // Each thread adds 0 or 1, so the total reaches 4 only if all of them read the complete text.
    std::atomic<int> matches { 0 };
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { matches += U::stringForBrelmFeedLastChangedForDate(date).utf8() == expected; });
    // The threads hold references to locals, so they must end before the total is read and before
    // the locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(matches, 4);
}

class PodcastCountQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual(700000000.0);
        // The callback has to be in place before build() runs below.
        m_library.populate = [](pf::ManagedObjectContext& context) {
            auto podcast = testsupport::insertPodcast(context, "P", "Show");
            podcast->setValueForKey(pf::Value(pf::Date(699000000.0)), kPodcastFeedChangedDate);
            const char* titles[] = { "Oldest", "Middle", "Newest" };
            for (int i = 0; i < 3; ++i) {
                auto episode = testsupport::insertEpisode(context, podcast, pf::String(titles[i]), titles[i]);
                // The dates rise with the index (690000000, 690001000, 690002000), so insertion
                // order is the reverse of the newest-first order expected from the title query.
                episode->setValueForKey(pf::Value(pf::Date(690000000.0 + i * 1000.0)), kEpisodePubDate);
                // Only "Newest" is saved, which gives the predicate for saved episodes exactly one
                // match.
                episode->setValueForKey(pf::Value(i == 2), kEpisodeSaved);
            }
        };
        m_library.build();
    }
    void TearDown() override { pf::Clock::setReal(); }

    // Declared before the library so that it is constructed first and destroyed last.
    testsupport::TemporaryContainer m_container;
    testsupport::LibraryFixture m_library;
};

TEST_F(PodcastCountQueries, CountsAndTitlesOfMatchingEpisodes)
{
    EXPECT_EQ(U::episodeCountForPredicate(Predicate_MTAdditions::truePredicate()), 3u);
    EXPECT_EQ(U::episodeCountForPredicate(MTEpisode::predicateForSaved(true)), 1u);
    auto titles = U::episodeTitlesForPredicate(Predicate_MTAdditions::truePredicate());
    // An assertion rather than an expectation, because the lines below index into the result.
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0].stringValue().utf8(), "Newest");
    EXPECT_EQ(titles[2].stringValue().utf8(), "Oldest");
    // From a worker thread the private-queue context answers the same.
    uint64_t fromWorker = 0;
    // The join below orders the write before the read, so the result needs no atomic.
    std::thread worker([&] { fromWorker = U::episodeCountForPredicate(Predicate_MTAdditions::truePredicate()); });
    worker.join();
    EXPECT_EQ(fromWorker, 3u);
}

TEST_F(PodcastCountQueries, UnplayedCountIsZeroWhileTheProcessorHasNone)
{
    // The podcast has three episodes in the library, yet 0 is expected: this count is not a plain
    // count of its episodes. An empty identifier gives 0 as well.
    EXPECT_EQ(U::countOfUnplayedEpisodesForPodcastUuid("P"), 0u);
    EXPECT_EQ(U::countOfUnplayedEpisodesForPodcastUuid(""), 0u);
}

TEST_F(PodcastCountQueries, FeedChangedTextOfAPodcast)
{
    auto context = MTDB::sharedInstance()->mainQueueContext();
    auto podcast
        = std::dynamic_pointer_cast<MTPodcast>(testsupport::insertPodcast(*context, "NEW", "No feed change yet"));
    EXPECT_TRUE(U::stringForBrelmFeedLastChangedForPodcast(*podcast).isNull());
    // Once the date is set, the podcast variant has to give the same text as the date variant, so
    // a change of wording need only be made in one expectation above.
    podcast->setFeedChangedDate(699000000.0);
    EXPECT_EQ(U::stringForBrelmFeedLastChangedForPodcast(*podcast),
        U::stringForBrelmFeedLastChangedForDate(pf::Date(699000000.0)));
}

} // namespace
