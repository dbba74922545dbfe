/*
 * Checks what two kinds of query observer report to their handlers while podcasts in a library
 * database change. A test opens the database first, then makes an observer, adds handlers and
 * starts observing, which delivers a first report. Later changes come through the main-queue
 * context, through a save of the private-queue context, or through a new predicate. The uuid
 * observer hands over the uuids that left and entered since its last report, while the other
 * observer hands over the podcasts themselves. In many of the uuid tests the reports gather in one
 * fixture list, so their number and order can be checked.
 */
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/Updater/MTAllPropertyChangesQueryObserver.h"
#include "podcasts/Classes/Database/Updater/MTUuidQueryObserver.h"
#include "tests/podcasts/Classes/Database/Updater/UpdaterFixture.h"

#include <atomic>
#include <thread>

namespace {

using updater::sorted;

// One uuid report as the handler saw it.
struct Report {
    std::vector<std::string> deleted;
    std::vector<std::string> inserted;
    // Compares both lists element by element. The lists are sorted before they are stored, so the
    // iteration order of a set cannot fail a test.
    bool operator==(const Report&) const = default;
};

// GoogleTest finds this function through the namespace of Report, so the two must stay in the same
// one. Without it a failed comparison would print raw bytes instead of uuids.
void PrintTo(const Report& report, std::ostream* out)
{
    *out << "deleted " << ::testing::PrintToString(report.deleted) << " inserted "
         << ::testing::PrintToString(report.inserted);
}

class QueryObserverTest : public updater::LibraryTest {
protected:
    std::shared_ptr<MTUuidQueryObserver> uuidObserver(bool sortedByTitle = true)
    {
        // The predicate lets a test push a podcast out of the results by hiding it, and the title
        // order lets a test move one without changing which podcasts match.
        auto observer
            = MTUuidQueryObserver::initWithEntityName(kMTPodcastEntityName, pf::Predicate::withFormat("hidden == NO"),
                sortedByTitle ? std::vector<pf::SortDescriptor> { { kPodcastTitle, true } }
                              : std::vector<pf::SortDescriptor> {});
        // The handler captures the fixture, so the observer must not report after the test object
        // is gone. An absent deleted set is kept as "none", which differs from an empty list.
        observer->addResultsChangedHandler([this](const std::optional<pf::Set>& deleted, const pf::Set& inserted) {
            m_reports.push_back({ sorted(deleted), sorted(inserted) });
        });
        return observer;
    }
    std::vector<Report> m_reports;
};

TEST_F(QueryObserverTest, FirstReportOverEmptyResultsHasNoDeletedSet)
{
    open({});
    auto observer = uuidObserver();
    EXPECT_FALSE(observer->isObserving());
    observer->startObserving();
    EXPECT_TRUE(observer->isObserving());
    // "none" stands for the absent set: nothing was reported before, so nothing can have been
    // deleted. The inserted set is present but empty.
    EXPECT_EQ(m_reports, (std::vector<Report> { { { "none" }, {} } }));
}

TEST_F(QueryObserverTest, ReportsOnlyWhatChanged)
{
    open({ { "P1", "a" }, { "P2", "b" }, { "P3", "c" } });
    auto observer = uuidObserver();
    observer->startObserving();
    ASSERT_EQ(m_reports, (std::vector<Report> { { { "none" }, { "P1", "P2", "P3" } } }));

    // Same uuids, same order: nobody is called.
    observer->notifyObservers();
    EXPECT_EQ(m_reports.size(), 1u);

    // Same uuids in another order: two empty sets.
    changeMain([&](pf::ManagedObjectContext& context) { podcast(context, "P1")->setTitle("z"); });
    // The title of P1 goes from a to z, so the order P1, P2, P3 becomes P2, P3, P1 while the
    // members stay the same. Handlers are still called, since the order counts as a change.
    EXPECT_EQ(m_reports.back(), (Report { {}, {} }));
    EXPECT_EQ(*observer->uuidOrder(), (std::vector<pf::String> { "P2", "P3", "P1" }));

    // One leaves and one enters in the same change: one call with one uuid in each set.
    changeMain([&](pf::ManagedObjectContext& context) {
        // Both edits are made before changeMain processes the pending changes, which is why they
        // arrive as a single report, the third after the first one and the reordering.
        podcast(context, "P2")->setHidden(true);
        testsupport::insertPodcast(context, "P4", "d");
    });
    ASSERT_EQ(m_reports.size(), 3u);
    EXPECT_EQ(m_reports.back(), (Report { { "P2" }, { "P4" } }));
}

TEST_F(QueryObserverTest, ReportsSavesOfOtherContexts)
{
    open({ { "P1", "a" } });
    auto observer = uuidObserver();
    observer->startObserving();
    saveInBackground([](pf::ManagedObjectContext& context) { testsupport::insertPodcast(context, "P2", "b"); });
    // saveInBackground drains the main queue before it returns, so the merged save has been
    // reported by now and no waiting is needed.
    ASSERT_EQ(m_reports.size(), 2u);
    EXPECT_EQ(m_reports.back(), (Report { {}, { "P2" } }));
}

TEST_F(QueryObserverTest, PredicateChangeReportsOnlyWhileObserving)
{
    open({ { "P1", "a" }, { "P2", "b" } });
    auto observer = uuidObserver();
    observer->setPredicate(pf::Predicate::withFormat("uuid == 'P1'"));
    // Before observing starts, a new predicate is just stored. It takes effect in the first fetch,
    // which therefore finds P1 alone.
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(observer->predicate()->predicateFormat(), pf::Predicate::withFormat("uuid == 'P1'")->predicateFormat());

    observer->startObserving();
    observer->setPredicate(pf::Predicate::withFormat("uuid == 'P2'"));
    // The second report is the difference between two fetches: P1 matched the old predicate and P2
    // matches the new one.
    EXPECT_EQ(m_reports, (std::vector<Report> { { { "none" }, { "P1" } }, { { "P1" }, { "P2" } } }));
}

TEST_F(QueryObserverTest, HandlerRegistry)
{
    open({ { "P1", "a" } });
    auto observer = MTUuidQueryObserver::initWithEntityName(kMTPodcastEntityName, nullptr, false);
    int calls = 0;
    MTUuidQueryObserver::ResultsChangedHandler handler
        = [&](const std::optional<pf::Set>&, const pf::Set&) { ++calls; };
    auto first = observer->addResultsChangedHandler(handler);
    // The same handler added twice counts as two registrations with separate tokens, so one report
    // calls it twice.
    auto second = observer->addResultsChangedHandler(handler);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.length(), 36u);
    // An unknown token removes nothing and raises nothing.
    observer->removeResultsChangedHandler("not-a-token");
    EXPECT_EQ(observer->handlers().size(), 2u);
    observer->startObserving();
    EXPECT_EQ(calls, 2);
    observer->removeResultsChangedHandler(first);
    changeMain([](pf::ManagedObjectContext& context) { testsupport::insertPodcast(context, "P2", "b"); });
    // Two calls came from the first report and one from the insertion, since a single registration
    // is left.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(observer->uuids(), updater::uuidSet({ "P1", "P2" }));
}

TEST_F(QueryObserverTest, StoppedObserverReportsNoMore)
{
    open({ { "P1", "a" } });
    auto observer = uuidObserver();
    observer->startObserving();
    observer->stop();
    EXPECT_FALSE(observer->isObserving());
    EXPECT_TRUE(observer->handlers().empty());
    pf::testing::runMainUntilIdle();
    int late = 0;
    // Stopping empties the handler list, so silence from the old handler alone would prove little.
    // A handler added afterwards shows that changes no longer reach the observer at all.
    observer->addResultsChangedHandler([&](const std::optional<pf::Set>&, const pf::Set&) { ++late; });
    saveInBackground([](pf::ManagedObjectContext& context) { testsupport::insertPodcast(context, "P2", "b"); });
    EXPECT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(late, 0) << "the controller's delegate was cleared";
}

// A fetch that fails raises the library error and reports nothing: the observer still counts as observing and
// keeps the uuids it last reported, so the next good fetch reports the real difference.
TEST_F(QueryObserverTest, FailedFetchIsNotReportedAsResults)
{
    open({ { "P1", "a" }, { "P2", "b" } });
    auto observer = uuidObserver();
    // The observer fetches through this same request object, so a wrong entity name set here makes
    // its next fetch fail.
    auto request = observer->_frc()->fetchRequest();

    request->setEntityName("MTNoSuchEntity");
    EXPECT_THROW(observer->startObserving(), pf::Exception);
    EXPECT_TRUE(observer->isObserving());
    EXPECT_TRUE(m_reports.empty());
    EXPECT_FALSE(observer->uuidSet());

    request->setEntityName(kMTPodcastEntityName);
    // Because the observer still counts as observing, setting a predicate fetches again. No
    // earlier fetch succeeded, so this is a first report without a deleted set.
    observer->setPredicate(pf::Predicate::withFormat("hidden == NO"));
    ASSERT_EQ(m_reports, (std::vector<Report> { { { "none" }, { "P1", "P2" } } }));

    request->setEntityName("MTNoSuchEntity");
    // A try block is used instead of EXPECT_THROW because the name of the exception is checked
    // too.
    try {
        observer->setPredicate(pf::Predicate::withFormat("uuid == 'P2'"));
        ADD_FAILURE() << "the failed fetch was not raised";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.name(), pf::String(kMTLibraryErrorException));
    }
    EXPECT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(observer->uuidSet(), updater::uuidSet({ "P1", "P2" }));

    request->setEntityName(kMTPodcastEntityName);
    observer->setPredicate(pf::Predicate::withFormat("uuid == 'P2'"));
    // The comparison is with P1 and P2, the uuids kept through the failure, so P1 is reported as
    // deleted and P2 is not reported as new.
    EXPECT_EQ(m_reports.back(), (Report { { "P1" }, {} }));
}

TEST_F(QueryObserverTest, FullReportHandsEveryHandlerTheResults)
{
    open({ { "P1", "a" }, { "P2", "b" } });
    auto observer = MTAllPropertyChangesQueryObserver::initWithEntityName(
        kMTPodcastEntityName, nullptr, std::vector<pf::SortDescriptor> { { kPodcastTitle, false } });
    std::vector<std::vector<std::string>> seen;
    for (int i = 0; i < 2; ++i) {
        observer->addResultsChangedHandler([&](const std::vector<pf::ManagedObjectRef>& podcasts) {
            // The flag is up while handlers run and down again once startObserving returns.
            EXPECT_TRUE(observer->inCallback());
            std::vector<std::string> uuids;
            for (auto& podcast : podcasts)
                uuids.push_back(podcast->stringForKey(kPodcastUuid).utf8());
            seen.push_back(uuids);
        });
    }
    observer->startObserving();
    EXPECT_FALSE(observer->inCallback());
    // Titles sort in descending order, so P2 with title b comes before P1 with title a. The list
    // appears twice because two handlers are registered.
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>> { { "P2", "P1" }, { "P2", "P1" } }));

    changeMain([&](pf::ManagedObjectContext& context) { podcast(context, "P1")->setTitle("c"); });
    // No podcast entered or left, yet both handlers ran again: two calls from the start plus two
    // from the title change.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back(), (std::vector<std::string> { "P1", "P2" }));
}

TEST_F(QueryObserverTest, NestedFullReportIsDropped)
{
    open({ { "P1", "a" } });
    auto observer = MTAllPropertyChangesQueryObserver::initWithEntityName(kMTPodcastEntityName, nullptr, false);
    int calls = 0;
    observer->addResultsChangedHandler([&](const std::vector<pf::ManagedObjectRef>&) {
        // Stops the handler from changing the podcast again if a nested report were delivered,
        // which would otherwise recurse.
        if (++calls > 1)
            return;
        // A change made by the handler on the same queue: its report starts while this one runs.
        changeMain([&](pf::ManagedObjectContext& context) { podcast(context, "P1")->setTitle("changed"); });
    });
    observer->startObserving();
    // The nested report is dropped, not postponed: the count is still one after the outer report
    // has ended. The next change made outside a handler is reported as usual.
    EXPECT_EQ(calls, 1);
    changeMain([&](pf::ManagedObjectContext& context) { podcast(context, "P1")->setTitle("again"); });
    EXPECT_EQ(calls, 2);
}

// Reports of store changes run on the private context's queue while a caller refetches from another thread; the
// uuid bookkeeping takes turns inside the context's perform, so what the observer holds matches its results.
TEST_F(QueryObserverTest, StoreChangesAndRefetchesFromAnotherThreadTakeTurns)
{
    open({ { "P0", "p" } });
    auto observer = MTUuidQueryObserver::initWithEntityName(kMTPodcastEntityName, nullptr, true);
    // Atomic because reports can run on the refetching thread as well as on the context's queue.
    std::atomic<int> reports { 0 };
    observer->addResultsChangedHandler([&](const std::optional<pf::Set>&, const pf::Set&) { ++reports; });
    observer->startObserving();

    std::atomic<bool> done { false };
    std::thread refetcher([&] {
        // Even rounds clear the predicate and odd rounds ask for podcasts that are not hidden.
        // Both match the same podcasts here, so the final result does not depend on which round
        // came last.
        for (int i = 0; !done; ++i)
            observer->setPredicate(i % 2 ? pf::Predicate::withFormat("hidden == NO") : nullptr);
    });
    for (int i = 1; i <= 20; ++i) {
        saveInBackground(
            [&](pf::ManagedObjectContext& context) { testsupport::insertPodcast(context, pf::format("P%d", i), "t"); });
    }
    done = true;
    // The thread must have ended before the last refetch, so that nothing else changes the
    // observer while the results are compared.
    refetcher.join();
    observer->setPredicate(nullptr);
    EXPECT_EQ(observer->uuidSet(), observer->uuids());
    // P0 from the start plus P1 to P20 from the loop.
    EXPECT_EQ(observer->uuids().size(), 21u);
    // How many reports arrive depends on how saves and refetches interleave, so just a lower bound
    // is checked.
    EXPECT_GE(reports.load(), 2);
}

} // namespace
