/*
 * Lets the derived-property processor count a library and prints the result only after comparing
 * it with counts made straight from the store. The run collects the visible shows, registers a
 * change handler, starts the processor and then keeps the main queue running until both sides
 * agree and no more change reports arrive. processorCounts and storeCounts put the two sides into
 * the same Counts form, so that agreement is a plain comparison. The totals, the lines per show
 * and the detail sections are read afterwards, when the numbers have stopped moving.
 */
#include "tools/library-processors/DerivedCountsReport.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Database/Updater/MTPodcastDerivedPropertyObserver.h"
#include "podcasts/Classes/Utility/MTPodcastUtil.h"
#include "podcasts/Classes/View Controllers/MTPodcastDetailDataSource.h"

#include <atomic>
#include <functional>
#include <memory>

namespace {

using Observer = MTPodcastDerivedPropertyObserver;
using MOC = pf::ManagedObjectContext;

// Runs the main queue until done() holds (checked every 20 ms) or the time-out passes.
bool runMainUntil(const std::function<bool()>& done, double timeout)
{
    bool reached = false;
    const double deadline = pf::Clock::monotonic() + timeout;
    // The function holds a shared pointer to itself so that it can queue itself again. That is a
    // reference cycle, which clearing the function after the loop breaks.
    auto check = std::make_shared<std::function<void()>>();
    *check = [&, check] {
        // The condition is tested again after the deadline, so work that finishes at the last
        // moment still counts as reached. This branch does not requeue, so no check that refers to
        // this call's locals stays behind in the queue.
        if (done() || pf::Clock::monotonic() > deadline) {
            reached = done();
            pf::dispatch::RunLoop::stopMain();
            return;
        }
        pf::dispatch::Queue::main()->after(0.02, *check);
    };
    pf::dispatch::Queue::main()->async(*check);
    pf::dispatch::RunLoop::runMain();
    *check = nullptr;
    return reached;
}

// The flag tells a show without counts from one whose counts are all zero. Equality includes it,
// so {0, 0, 0, false} differs from {0, 0, 0, true} and a show still waiting for its first count is
// not taken as agreeing.
struct Counts {
    uint64_t newCount { 0 };
    uint64_t unplayed { 0 };
    uint64_t myMedia { 0 };
    bool counted { false };
    bool operator==(const Counts&) const = default;
};

Counts processorCounts(const pf::String& uuid)
{
    auto observer = Observer::sharedInstance();
    pf::Value unplayed = observer->countOfUnplayedEpisodesForPodcast(uuid);
    // No value for the unplayed count is read as a show the processor has no counts for, which
    // gives the uncounted result.
    if (unplayed.isNone())
        return {};
    return { observer->derivedPropertyValueForKey(kCountOfNewEpisodesKey, uuid).uint64Value(), unplayed.uint64Value(),
        observer->countOfMyMediaEpisodesForPodcast(uuid).uint64Value(), true };
}

// The same counts as the store counts them with SQL, from the same predicates.
Counts storeCounts(MOC& context, const pf::String& uuid)
{
    auto count = [&](const pf::PredicateRef& predicate) {
        return ManagedObjectContext_MTAdditions::countOfObjectsInEntity(context, kMTEpisodeEntityName,
            Predicate_MTAdditions::AND(MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid), predicate));
    };
    // A show without episodes is uncounted here too. It then matches a processor that has no value
    // for it, and the wait does not hang on an empty show.
    if (count(Predicate_MTAdditions::truePredicate()) == 0)
        return {};
    auto tab = MTEpisode::predicateForEpisodesOnUnplayedTabOnPodcastUuid(uuid, context);
    // The new count covers all of the show's episodes, while the other two are limited to those on
    // the unplayed tab. The order must follow the fields of Counts, since the values are assigned
    // by position.
    return { count(MTEpisode::predicateForIsNew(true)),
        count(Predicate_MTAdditions::AND(tab, MTEpisode::predicateForPlayed(false))),
        count(Predicate_MTAdditions::AND(tab, MTEpisode::predicateForExternalType(false))), true };
}

// The text helpers take signed counts. A value above INT64_MAX is held at that limit, where a
// plain cast would turn 2^63 into a negative number.
int64_t signedCount(uint64_t count)
{
    return count > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(count);
}

} // namespace

// Nothing goes to the stream before the counts have settled, so a false return leaves it untouched
// and the reason is in the error string.
bool DerivedCountsReport::run(std::ostream& out, std::string* error)
{
    auto context = MTLibrary::sharedInstance()->mainQueueContext();
    if (!context) {
        *error = "the container holds no library database that can be opened";
        return false;
    }
    struct Show {
        pf::String uuid;
        pf::String title;
        std::shared_ptr<MTPodcast> podcast;
    };
    std::vector<Show> shows;
    for (auto& object : ManagedObjectContext_MTAdditions::objectsInEntity(*context, kMTPodcastEntityName,
             MTPodcast::predicateForAllPodcasts(), { { kPodcastSortOrder, true }, { kPodcastTitle, true } })) {
        auto podcast = std::dynamic_pointer_cast<MTPodcast>(object);
        shows.push_back({ podcast->uuid(), podcast->title(), podcast });
    }
    // Unlike the list above, this includes shows that the predicate for visible podcasts leaves
    // out, so it can exceed shows.size().
    const uint64_t allShows = ManagedObjectContext_MTAdditions::countOfObjectsInEntity(
        *context, kMTPodcastEntityName, Predicate_MTAdditions::truePredicate());

    auto observer = Observer::sharedInstance();
    std::atomic<uint64_t> reports { 0 };
    // Registered before the processor starts, so that its first reports are counted. The handler
    // refers to a local counter and must be removed before this function returns.
    auto token
        = observer->addDerivedPropertyChangeHandler([&](const pf::String&, const pf::Dictionary&) { ++reports; });
    const double started = pf::Clock::monotonic();
    observer->start();

    // Counted: every show with episodes has its counts, and the store agrees with them (the episode flags the
    // processor writes feed back into its own counts until nothing is stale any more).
    auto settled = [&] {
        // One differing show is enough to keep waiting. Both sides are read afresh on each call,
        // because the store's flags change while the processor works.
        for (auto& show : shows) {
            if (processorCounts(show.uuid) != storeCounts(*context, show.uuid))
                return false;
        }
        return true;
    };
    // Quiet: a pass through the work queue and the private context brings no further report.
    auto quiet = [&] {
        std::atomic<int> passes { 0 };
        observer->enqueueWorkBlock([&] { ++passes; });
        MTLibrary::sharedInstance()->privateQueueContext()->performBlock([&] { ++passes; });
        // Taken before the main queue runs again: a report delivered while the two blocks are
        // awaited raises the counter and makes this round not quiet.
        const uint64_t before = reports;
        return runMainUntil([&] { return passes == 2; }, timeout) && reports == before;
    };
    bool done = runMainUntil(settled, timeout);
    // The counts can agree for a moment while flag changes are still on their way. Up to 20 rounds
    // are tried, and the loop ends early at the first one that is quiet and still in agreement.
    for (int round = 0; done && round < 20 && !(quiet() && settled()); ++round) { }
    const double seconds = pf::Clock::monotonic() - started;
    observer->removeDerivedPropertyChangeHandler(token);
    // Checked once more because the rounds may have run out, or a late change may have moved the
    // counts, after the first agreement.
    if (!done || !settled()) {
        *error = "the derived-property processor did not settle within the time-out";
        return false;
    }

    Counts total;
    uint64_t counted = 0;
    for (auto& show : shows) {
        auto counts = processorCounts(show.uuid);
        // The flag adds 1 for a counted show and 0 otherwise; an uncounted show also adds zeros to
        // the totals below.
        counted += counts.counted;
        total.newCount += counts.newCount;
        total.unplayed += counts.unplayed;
        total.myMedia += counts.myMedia;
    }
    // This count and the next are not tied to a show, so they can include episodes outside the
    // visible list and need not equal the totals.
    const uint64_t onTab = ManagedObjectContext_MTAdditions::countOfObjectsInEntity(
        *context, kMTEpisodeEntityName, MTEpisode::predicateForUnplayedTabFlag(true));
    const uint64_t userEpisodes = ManagedObjectContext_MTAdditions::countOfObjectsInEntity(
        *context, kMTEpisodeEntityName, MTEpisode::predicateForUserEpisode(true));

    // Adding 0.5 before the cast rounds to the nearest millisecond: 1.2346 seconds gives 1235.
    out << "derived-property processor: " << counted << " of " << shows.size() << " visible shows counted (" << allShows
        << " in the library) in " << static_cast<int64_t>(seconds * 1000 + 0.5) << " ms, " << reports.load()
        << " change reports on the main queue\n";
    out << "totals: " << MTPodcastUtil::stringForNewEpisodeCount(signedCount(total.newCount)).utf8() << ", "
        << MTPodcastUtil::stringForUnplayedEpisodeCount(signedCount(total.unplayed)).utf8() << ", " << total.myMedia
        << " on the unplayed tabs; store flags: " << onTab << " unplayed-tab, " << userEpisodes << " user episodes\n";
    // The answer can be fixed text because a disagreement has already returned false above.
    out << "agrees with the store's own counting for every show: yes\n";

    // A negative request is raised to 0 before the cast, which would otherwise make it a huge
    // unsigned number. The list's length is the upper limit: 5 requested with 3 shows lists 3.
    const size_t listed = std::min<size_t>(shows.size(), static_cast<size_t>(std::max<int64_t>(m_showsToList, 0)));
    for (size_t i = 0; i < listed; ++i) {
        auto& show = shows[i];
        const uint64_t saved = ManagedObjectContext_MTAdditions::countOfObjectsInEntity(
            *context, kMTEpisodeEntityName, MTEpisode::predicateForSavedEpisodesOnPodcastUuid(show.uuid));
        const uint64_t all = ManagedObjectContext_MTAdditions::countOfObjectsInEntity(
            *context, kMTEpisodeEntityName, MTEpisode::predicateForAllEpisodesOnPodcastUuid(show.uuid));
        auto counts = processorCounts(show.uuid);
        pf::String changed = MTPodcastUtil::stringForBrelmFeedLastChangedForPodcast(*show.podcast);
        // The unplayed number comes from the utility's own lookup and is joined with the saved
        // count in one text; the new and my-media numbers come from the processor's counts. The
        // feed-change text is left out when it is null.
        out << "  " << show.title.utf8() << ": "
            << MTPodcastUtil::stringForUnplayedEpisodeCount(
                   MTPodcastUtil::countOfUnplayedEpisodesForPodcastUuid(show.uuid), saved)
                   .utf8()
            << "; " << MTPodcastUtil::stringForNewEpisodeCount(signedCount(counts.newCount), true).utf8() << "; "
            << MTPodcastUtil::stringForEpisodeCount(signedCount(all)).utf8() << "; my media " << counts.myMedia
            << (changed.isNull() ? "" : "; " + changed.utf8()) << '\n';
    }

    // The detail page needs a first show, so an empty library ends the report here.
    if (!shows.empty()) {
        auto dataSource = MTPodcastDetailDataSource::initWithPodcastUuid(shows.front().uuid);
        // One data source serves all three tabs. The tab has to be selected before the sections
        // are read, as they are fetched again for each.
        for (uint64_t tab : { 0, 1, 2 }) {
            dataSource->setSelectedTab(tab);
            out << (tab == 0   ? "detail page of " + shows.front().title.utf8() + ": unplayed tab:"
                    : tab == 1 ? "  feed tab:"
                               : "  saved tab:");
            for (auto& section : *dataSource->sections()) {
                pf::String title = section->title();
                out << " [" << section->description().utf8() << (title.isNull() ? "" : " \"" + title.utf8() + "\"")
                    << "]";
            }
            out << '\n';
        }
    }
    return true;
}
