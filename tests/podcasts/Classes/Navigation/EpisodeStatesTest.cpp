/*
 * Holds the answers of MTPodcastEpisodeStates against those of the podcast's own fetches, then
 * checks the recency rules and the playback queues with and without an unsaved change in the
 * context. The library is drawn at random from a fixed seed, with one orderly show added last, and
 * is stored before a context is taken. An answer of the read is an optional: no value leaves the
 * question to the fetch, while a value holding null says that no episode fits. Each test runs once
 * from the main thread and once from a worker.
 */
#include "NavigationFixture.h"
#include "podcasts/Classes/Database/MTPodcastEpisodeStates.h"
#include "podcasts/Classes/Utility/MTPlaybackQueueFactory.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <random>
#include <set>

using namespace navigation;

namespace {

// Counts the random shows alone: the fixture adds one more, so the tests walk 61.
constexpr int showCount = 60;

// Shows drawn from small sets of values, so that equal dates, levels, numbers and even uuids (and with them titles)
// occur, besides missing dates and every play state.
std::vector<Show> randomShows()
{
    // A fixed seed gives every test and both callers the same shows, which the count thresholds
    // below rely on. Adding, removing or moving a draw changes all that is drawn after it.
    std::mt19937 random(17);
    // A value listed twice is drawn twice as often: { 0, 1, 2, 2 } gives 2 half of the time. The
    // list must not be empty, or size() - 1 would wrap around.
    auto pick = [&](std::initializer_list<double> values) {
        return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(random));
    };
    // The argument is in tenths: chance(2) holds for the draws 0 and 1 out of 0 to 9.
    auto chance = [&](int inTen) { return std::uniform_int_distribution<int>(0, 9)(random) < inTen; };
    // Shows and episodes point at their uuids: the deque keeps every one in place.
    static std::deque<std::string> names;
    std::vector<Show> shows;
    for (int s = 0; s < showCount; ++s) {
        names.push_back("show" + std::to_string(s));
        // Mostly played newest first, as the recency rules read them; some in order, for the queue after an episode.
        Show show { .uuid = names.back().c_str(), .newestToOldest = !chance(2), .hidden = false };
        show.episodeLimit = int64_t(pick({ 0, 0, 0, 1, 2, 5, 7 }));
        int count = int(pick({ 0, 1, 3, 6, 9, 12 }));
        // The first episode gets a name of its own in any case, so a shared uuid stays within one
        // show. Repeats can chain: if the second and third draws both hit, three episodes carry
        // the uuid of the first.
        for (int e = 0; e < count; ++e) {
            // Now and then an episode takes the uuid of the one before it.
            if (e == 0 || !chance(1))
                names.push_back("s" + std::to_string(s) + "e" + std::to_string(e));
            Ep ep { .uuid = names.back().c_str() };
            // Day 0 leaves the date unset, the doubled 3 makes ties likely, and 95 stands far from
            // the rest though still before the fixture's clock at day 100.
            ep.pubDay = pick({ 0, 1, 2, 3, 3, 4, 95 });
            ep.playState = int64_t(pick({ 0, 1, 2, 2 }));
            ep.manual = chance(2);
            ep.playedDay = pick({ 0, 0, 5, 6, 6, 7 });
            // A started episode, one tenth of the way in; the others keep a playhead and a
            // duration of zero.
            if (chance(3)) {
                ep.playhead = 100;
                ep.duration = 1000;
            }
            ep.external = chance(1);
            ep.importDay = pick({ 0, 3, 8 });
            ep.level = int64_t(pick({ 0, 1, 2 }));
            ep.number = int64_t(pick({ 0, 1, 2 }));
            ep.userFlag = chance(3);
            show.episodes.push_back(ep);
        }
        shows.push_back(std::move(show));
    }
    return shows;
}

class EpisodeStatesTest : public NavigationFixture {
protected:
    // Does the work of open() itself, because the flags set below need a second pass over the
    // inserted episodes. The shows must be complete before build(), as the populate block reads
    // m_shows through this.
    void SetUp() override
    {
        m_shows = randomShows();
        // Last, a show whose episodes all differ in date: the read decides the whole queue after its newest one.
        Show queue { .uuid = "queue", .newestToOldest = true, .hidden = false };
        static const char* const queueUuids[] = { "q0", "q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9" };
        // Days 1 to 10, since day 0 would mean no date; q9 is the newest.
        for (int i = 0; i < 10; ++i)
            queue.episodes.push_back({ .uuid = queueUuids[i], .pubDay = double(1 + i), .userFlag = true });
        m_shows.push_back(queue);
        pf::Clock::setVirtual(baseTime + 100 * day);
        m_library.populate = [this](pf::ManagedObjectContext& context) {
            insertShows(context, m_shows);
            // Saved and store episodes are the user's whatever their state.
            std::mt19937 random(29);
            // A generator of its own keeps these flags from shifting the draws of the shows. Which
            // episode gets which flag follows the order in which insertedObjects lists them;
            // podcasts fail the cast and use up no draw.
            for (auto& object : context.insertedObjects()) {
                if (auto episode = std::dynamic_pointer_cast<MTEpisode>(object)) {
                    episode->setValueForKey(pf::Value(random() % 8 == 0), kEpisodeSaved);
                    episode->setValueForKey(pf::Value(random() % 10 == 0), kEpisodeFromMelvik);
                    episode->setValueForKey(pf::Value(random() % 4 == 0), kEpisodeBackCatalog);
                }
            }
        };
        m_library.build();
        m_context = GetParam() == Caller::MainThread ? MTDB::sharedInstance()->mainQueueContext()
                                                     : MTDB::sharedInstance()->privateQueueContext();
        ASSERT_TRUE(m_context);
    }

    // The layout stays at hand after the store is built: tests take uuids from it and find the
    // orderly show at its end.
    std::vector<Show> m_shows;
};

// What a test learns of the answers: how many the read gave and how many it left to the fetch.
struct Tally {
    int answered { 0 };
    int leftToFetch { 0 };
    void count(bool answeredHere) { ++(answeredHere ? answered : leftToFetch); }
};

// Puts every question to the read and to the fetch in the same block of the same context, for each
// show, with each of its episodes as the one excluded or the one to start from.
TEST_P(EpisodeStatesTest, EveryAnswerIsTheFetchsAnswer)
{
    Tally tally;
    for (auto& show : m_shows) {
        SCOPED_TRACE(show.uuid);
        onContext([&] {
            auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context(), show.uuid);
            EXPECT_TRUE(podcast);
            // An ASSERT needs a function returning void, and this block returns a value for
            // onContext, so a missing object is reported by the EXPECT and the block left by hand.
            if (!podcast)
                return 0;
            auto states = MTPodcastEpisodeStates::read(*podcast, context());
            EXPECT_TRUE(states);
            if (!states)
                return 0;
            auto same = [&](const std::optional<std::shared_ptr<MTEpisode>>& answer,
                            const std::shared_ptr<MTEpisode>& fetched, const std::string& question) {
                // A value holding null counts as answered too. The objects are compared by pointer
                // and not by uuid, because two episodes of a show may share a uuid and choosing
                // the wrong one would pass unseen.
                tally.count(answer.has_value());
                if (answer)
                    EXPECT_EQ(answer->get(), fetched.get())
                        << question << ": read " << (*answer ? (*answer)->uuid().utf8() : "none") << ", fetched "
                        << (fetched ? fetched->uuid().utf8() : "none");
            };
            // The null string comes first and stands for excluding nothing.
            std::vector<pf::String> excluded { pf::String() };
            for (auto& ep : show.episodes)
                excluded.push_back(ep.uuid);
            for (auto& uuid : excluded)
                same(states->mostRecentlyPlayedEpisodeExcludingEpisodeUuid(uuid),
                    podcast->mostRecentlyPlayedEpisodeExcludingEpisodeUuid(uuid, false, 0),
                    "last played but " + uuid.utf8());
            // The first flag narrows the choice to user episodes, the second to those not played;
            // the four calls cover each pairing.
            same(states->newestEpisode(false, false), podcast->newestEpisodeExcludingUuid(pf::String(), 0), "newest");
            same(states->newestEpisode(true, false), podcast->newestUserEpisodeExcludingExplicit(0), "newest user");
            same(states->newestEpisode(false, true), podcast->newestEpisodeNotPlayedExcludingExplicit(0),
                "newest unplayed");
            same(states->newestEpisode(true, true), podcast->newestUserEpisodeNotPlayedExcludingExplicit(0),
                "newest unplayed user");
            // Episodes without a date serve as references as well, so the read has to agree with
            // the fetch, or decline, on those too.
            for (auto& object : podcast->episodes()) {
                for (bool excludePlayed : { false, true })
                    same(states->userEpisodeNewerThanEpisode(object, excludePlayed),
                        podcast->userEpisodeNewerThanEpisode(object, excludePlayed, 0),
                        "newer than " + object->uuid().utf8() + (excludePlayed ? " unplayed" : ""));
                for (bool userEpisodes : { false, true }) {
                    // Here a whole list is decided or declined at once, and the comparison covers
                    // its order as well as its members.
                    auto read = states->episodesAfterEpisode(object, userEpisodes);
                    tally.count(read.has_value());
                    if (read)
                        EXPECT_EQ(*read, podcast->episodesAfterEpisode(object, userEpisodes))
                            << "after " << object->uuid().utf8() << (userEpisodes ? " user" : "");
                }
            }
            return 0;
        });
    }
    // Both ways are taken: most questions are answered by the read, and ties are left to the fetch.
    EXPECT_GT(tally.answered, 10 * tally.leftToFetch);
    // Fails if the drawn library no longer holds a case that the read declines, which would leave
    // that way untested. The ratio above is strict: with 20 questions left to the fetch, 201 must
    // be answered.
    EXPECT_GT(tally.leftToFetch, 0);
}

TEST_P(EpisodeStatesTest, TheQueueAfterAnEpisodeLoadsWhatTheContextDoesNotHold)
{
    const Show* show = &m_shows.back();
    // Only strings leave the block: the episodes belong to the test's context, while the second
    // reading happens on another one.
    auto uuids = onContext([&] {
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context(), show->uuid);
        auto newest = podcast->newestEpisodeExcludingUuid(pf::String(), 0);
        auto expected = podcast->episodesAfterEpisode(newest, false);
        std::vector<std::string> names;
        for (auto& episode : expected)
            names.push_back(episode->uuid().utf8());
        return names;
    });
    // On a context of its own that holds only the show and its newest episode.
    auto fresh = MTDB::sharedInstance()->importContext();
    ASSERT_TRUE(fresh);
    std::vector<std::string> read;
    bool decided = false;
    fresh->performBlockAndWait([&] {
        auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*fresh, show->uuid);
        auto newest = podcast->newestEpisodeExcludingUuid(pf::String(), 0);
        auto states = MTPodcastEpisodeStates::read(*podcast, *fresh);
        // A failure here leaves the block and not the test; decided then stays false and the check
        // after the block fails as well.
        ASSERT_TRUE(states);
        auto after = states->episodesAfterEpisode(newest, false);
        decided = after.has_value();
        for (auto& episode : after.value_or(std::vector<std::shared_ptr<MTEpisode>>())) {
            // insertShows gives every episode a title, so a null one would mean an object without
            // its stored values.
            EXPECT_FALSE(episode->title().isNull());
            read.push_back(episode->uuid().utf8());
        }
    });
    EXPECT_TRUE(decided);
    EXPECT_EQ(read, uuids);
    // Ten episodes less the newest, from q8 down to q0. The count keeps two empty lists from
    // passing as equal.
    EXPECT_EQ(read.size(), 9u);
}

// Asks for the next episode of each show twice, before and after a change that makes the read
// decline, and expects the same choices.
TEST_P(EpisodeStatesTest, TheRulesChooseAsWithoutTheRead)
{
    auto nextEpisodes = [&] {
        std::vector<std::shared_ptr<MTEpisode>> next;
        for (auto& show : m_shows)
            next.push_back(call([&] { return MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(show.uuid, context()); }));
        return uuids(next);
    };
    // Taken before the change below, while the context has nothing unsaved.
    auto withTheRead = nextEpisodes();
    // An unsaved change anywhere sends the rules to their fetches.
    onContext([&] {
        auto other = ManagedObjectContext_MTPodcast::podcastForUuid(context(), m_shows.front().uuid);
        other->setValueForKey(pf::Value("renamed"), kPodcastTitle);
        // The read gives nothing for a context with unsaved changes. The new title is never saved,
        // so the second round of questions meets the same state.
        EXPECT_FALSE(MTPodcastEpisodeStates::read(*other, context()));
        return 0;
    });
    EXPECT_EQ(nextEpisodes(), withTheRead);
    EXPECT_GT(std::count(withTheRead.begin(), withTheRead.end(), "none"), 0);
    // Some shows must have nothing to play, but fewer than 30 of them; otherwise the equality
    // above would compare little more than "none" with "none".
    EXPECT_LT(std::count(withTheRead.begin(), withTheRead.end(), "none"), showCount / 2);
}

TEST_P(EpisodeStatesTest, ContinuousQueuesAreTheFetchedOnes)
{
    auto queues = [&] {
        return call([&] {
            std::vector<std::vector<std::string>> all;
            for (auto& show : m_shows) {
                // Which of two episodes sharing a uuid the queue continues from is the uuid look-up's choice,
                // which unsaved changes sway; such shows are left out.
                std::set<std::string> seen;
                bool repeated = false;
                // Once set, the flag stays set: for the uuids a, a, b the second insert fails, and
                // the third succeeds without clearing it.
                for (auto& ep : show.episodes)
                    repeated = !seen.insert(ep.uuid).second || repeated;
                if (repeated)
                    continue;
                auto uuids = MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid(
                    show.uuid, 0, std::numeric_limits<int64_t>::max());
                std::vector<std::string> names;
                // A show without a queue adds an empty list instead of being skipped, so that both
                // rounds have the same number of entries.
                for (auto& uuid : uuids.value_or(std::vector<pf::String>()))
                    names.push_back(uuid.utf8());
                all.push_back(std::move(names));
            }
            return all;
        });
    };
    auto withTheRead = queues();
    call([&] {
        // The factory is handed no context, so the change goes into the one that
        // mainOrPrivateContext gives this caller. Asking for it inside call() makes the worker's
        // run ask on the worker thread.
        auto library = MTDB::sharedInstance()->mainOrPrivateContext();
        library->performBlockAndWait([&] {
            auto other = ManagedObjectContext_MTPodcast::podcastForUuid(*library, m_shows.front().uuid);
            other->setValueForKey(pf::Value("renamed"), kPodcastTitle);
        });
        return 0;
    });
    EXPECT_EQ(queues(), withTheRead);
    // Enough queues of more than one episode to compare.
    EXPECT_GE(std::count_if(withTheRead.begin(), withTheRead.end(),
                  [](const std::vector<std::string>& queue) { return queue.size() > 1; }),
        10);
    // The orderly show has no repeated uuid and is therefore never left out, which keeps it last.
    // Its queue starts with the newest episode itself, unlike the list of episodes after it.
    EXPECT_EQ(
        withTheRead.back(), (std::vector<std::string> { "q9", "q8", "q7", "q6", "q5", "q4", "q3", "q2", "q1", "q0" }));
}

// Adds an episode that exists only in the context and expects the rule to choose it, which an
// answer drawn from stored rows alone could not do.
TEST_P(EpisodeStatesTest, UnsavedEpisodesReachTheRules)
{
    const char* uuid = "unsavedNewest";
    auto next = onContext([&] {
        auto show = ManagedObjectContext_MTPodcast::podcastForUuid(context(), m_shows[1].uuid);
        auto episode
            = std::dynamic_pointer_cast<MTEpisode>(context().insertNewObjectForEntityForName(kMTEpisodeEntityName));
        episode->setValueForKey(pf::Value(uuid), kEpisodeUuid);
        episode->setPodcast(show);
        // Later than any drawn date, the latest being 95, and still before the clock's day 100.
        episode->setValueForKey(dateValue(99), kEpisodePubDate);
        episode->setValueForKey(pf::Value(int64_t(2)), kEpisodePlayState);
        episode->setValueForKey(pf::Value(false), kEpisodeExternalType);
        // Being saved makes it a user episode whatever the limit and the state of its show.
        episode->setValueForKey(pf::Value(true), kEpisodeSaved);
        return MTRecencyUtil::nextEpisodeToPlayForPodcastUuid(m_shows[1].uuid, context());
    });
    EXPECT_EQ(uuidOf(next), uuid);
}

// callerName ends each test's name with the caller, so a failure tells which context was in use.
INSTANTIATE_TEST_SUITE_P(
    Callers, EpisodeStatesTest, ::testing::Values(Caller::MainThread, Caller::WorkerThread), callerName);

} // namespace
