/*
 * Checks how a save in one context of the library database reaches the other contexts and the
 * registered change notifiers. The tests load P1 into a target context so that it holds a copy,
 * save from another context and then read the title back. Merges are queued on the targets, so a
 * target must get the chance to run its queue before its title is read. The last two tests call
 * the merge function directly with a save notification, one with the target queues held and one
 * with the monitor stopped.
 */
#include "podcasts/Classes/Database/MTLibraryMerge.h"

#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTLibraryChangeMonitor.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace ManagedObjectContext_MTAdditions;

namespace {

// Overrides the insert callback alone, so updates and deletes in a save leave no trace in the
// recorded calls. The lock is there because a save may report from its context's queue while the
// test thread reads.
class RecordingNotifier : public MTLibraryChangeNotifier {
public:
    void contextDidInsertObjects(pf::ManagedObjectContext& context, const pf::Set& objects) override
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back({ &context, objects.size() });
    }
    struct Call {
        const pf::ManagedObjectContext* context;
        size_t count;
    };
    std::vector<Call> calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
};

pf::String titleOf(pf::ManagedObjectContext& context, const pf::ManagedObjectRef& object)
{
    pf::String title;
    // Reading inside the context's own block also makes the call wait behind blocks queued there
    // earlier, which is how a pending merge gets finished before the title is read.
    context.performBlockAndWait([&] { title = object->stringForKey(kPodcastTitle); });
    return title;
}

class MTLibraryMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LibraryFixture {
            .populate =
                [](auto& context) {
                    testsupport::insertPodcast(context, "P1", "Old title");
                    testsupport::insertPodcast(context, "P2", "Doomed");
                },
        }
            .build();
        m_db = MTDB::sharedInstance();
    }

    // Loads the podcast into the context, so that a merge has a registered object to refresh.
    pf::ManagedObjectRef load(pf::ManagedObjectContext& context, const char* uuid)
    {
        pf::ManagedObjectRef object;
        context.performBlockAndWait([&] { object = objectForUuid(context, uuid, kMTPodcastEntityName); });
        return object;
    }

    // Declared before m_db, so it is constructed first and destroyed last; the fixture lets go of
    // its database handle while the container still exists.
    testsupport::TemporaryContainer m_container;
    std::shared_ptr<MTDB> m_db;
};

TEST_F(MTLibraryMergeTest, ASaveIsMergedIntoTheOtherExistingContexts)
{
    auto main = m_db->mainQueueContext();
    auto background = m_db->privateQueueContext();
    auto import = m_db->importContext();
    ASSERT_TRUE(main && background && import);
    auto inMain = load(*main, "P1");
    auto inBackground = load(*background, "P1");
    ASSERT_TRUE(inMain && inBackground);

    auto notifier = std::make_shared<RecordingNotifier>();
    MTLibraryChangeMonitor::sharedInstance()->addChangeNotifier(notifier);

    import->performBlockAndWait([&] {
        auto podcast = objectForUuid(*import, "P1", kMTPodcastEntityName);
    // One save carries an update, a delete and an insert, so the count of 1 below shows that only
    // P3 was reported as inserted.
    podcast->setString(kPodcastTitle, "New title");
    import->deleteObject(objectForUuid(*import, "P2", kMTPodcastEntityName));
    testsupport::insertPodcast(*import, "P3", "Fresh");
    ASSERT_TRUE(saveInCurrentBlock(*import));
});

// The merges run later, each on its own context's queue.
EXPECT_EQ(titleOf(*background, inBackground), "New title");
// The merge for the main context waits on the main queue, and the test itself occupies that
// thread, so the queue has to be run by hand before reading.
pf::testing::runMainUntilIdle();
EXPECT_EQ(titleOf(*main, inMain), "New title");

// The notifier that only wants inserts heard of the one insert, from the saving context.
auto calls = notifier->calls();
ASSERT_EQ(calls.size(), 1u);
EXPECT_EQ(calls[0].context, import.get());
EXPECT_EQ(calls[0].count, 1u);
}

TEST_F(MTLibraryMergeTest, ReleasedNotifiersAndForeignSavesAreLeftOut)
{
    auto main = m_db->mainQueueContext();
    ASSERT_TRUE(main);
    auto inMain = load(*main, "P1");
    auto kept = std::make_shared<RecordingNotifier>();
    auto released = std::make_shared<RecordingNotifier>();
    // Watches the object without owning it: once the local pointer is reset, expiry shows that the
    // monitor holds no strong reference.
    std::weak_ptr<RecordingNotifier> releasedWatch = released;
    MTLibraryChangeMonitor::sharedInstance()->addChangeNotifier(kept);
    MTLibraryChangeMonitor::sharedInstance()->addChangeNotifier(released);
    released.reset();
    ASSERT_TRUE(releasedWatch.expired()) << "the monitor must not keep a notifier alive";

    // A context of the same database that MTDB does not own.
    auto foreign = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
    foreign->setPersistentStoreCoordinator(m_db->_createPersistentStoreCoordinator());
    foreign->performBlockAndWait([&] {
        objectForUuid(*foreign, "P1", kMTPodcastEntityName)->setString(kPodcastTitle, "Foreign title");
        testsupport::insertPodcast(*foreign, "P4", "Foreign");
        ASSERT_TRUE(saveInCurrentBlock(*foreign));
    });
    // Gives a wrongly queued merge the chance to run, so the unchanged title is not just a matter
    // of timing.
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(titleOf(*main, inMain), "Old title") << "a foreign save is not merged";
    EXPECT_TRUE(kept->calls().empty());

    // Counterpart to the foreign save: one insert from a context that MTDB owns brings the count
    // from 0 to 1, which proves that kept was registered and listening.
    auto drivlo = m_db->drivloContext();
    drivlo->performBlockAndWait([&] {
        testsupport::insertPodcast(*drivlo, "P5", "Owned");
        ASSERT_TRUE(saveInCurrentBlock(*drivlo));
    });
    EXPECT_EQ(kept->calls().size(), 1u);
}

TEST_F(MTLibraryMergeTest, MergesRunOnEachTargetsQueueAfterReturning)
{
    auto saver = m_db->importContext();
    auto first = m_db->privateQueueContext();
    auto second = m_db->storeContext();
    auto inFirst = load(*first, "P1");
    auto inSecond = load(*second, "P1");

    // Hold both targets' queues so that the merges cannot run before mergeFromNotification returns.
    first->queue()->suspend();
    second->queue()->suspend();
    std::shared_ptr<pf::NotificationCenter::Observer> observer;
    // Becomes true only if the merge call comes back while both queues are suspended; a merge that
    // waited on a target would hang here.
    bool returned = false;
    observer = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::ManagedObjectContextDidSaveNotification, saver, nullptr, [&](const pf::Notification& notification) {
            MTLibraryMerge::mergeFromNotification(notification, { first, second });
            returned = true;
        });
    saver->performBlockAndWait([&] {
        objectForUuid(*saver, "P1", kMTPodcastEntityName)->setString(kPodcastTitle, "Queued title");
        ASSERT_TRUE(saveInCurrentBlock(*saver));
    });
    // The observer captures locals by reference, so it is removed before they go out of scope.
    pf::NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_TRUE(returned);
    first->queue()->resume();
    second->queue()->resume();
    EXPECT_EQ(titleOf(*first, inFirst), "Queued title");
    EXPECT_EQ(titleOf(*second, inSecond), "Queued title");
}

TEST_F(MTLibraryMergeTest, WithoutClassNamesOtherCoordinatorsGetNothing)
{
    auto saver = m_db->importContext();
    auto target = m_db->privateQueueContext();
    auto inTarget = load(*target, "P1");
    pf::Notification captured("none");
    auto observer = pf::NotificationCenter::defaultCenter()->addObserver(pf::ManagedObjectContextDidSaveNotification,
        saver, nullptr, [&](const pf::Notification& notification) { captured = notification; });
    // With the monitor stopped, the direct call below is the only thing that could change the
    // target's title.
    MTDB::sharedInstance()->stopObservingLibraryChanges();
    saver->performBlockAndWait([&] {
        objectForUuid(*saver, "P1", kMTPodcastEntityName)->setString(kPodcastTitle, "Unmerged");
        ASSERT_TRUE(saveInCurrentBlock(*saver));
    });
    pf::NotificationCenter::defaultCenter()->removeObserver(observer);
    // The name differs from the initial "none" only if the observer ran, so a missed notification
    // cannot pass as an unmerged save.
    ASSERT_EQ(captured.name(), pf::ManagedObjectContextDidSaveNotification);
    // The empty third argument is what is tested: the notification comes from a save that changed
    // P1, yet the target keeps the old title.
    MTLibraryMerge::mergeFromNotification(captured, { target }, {});
    EXPECT_EQ(titleOf(*target, inTarget), "Old title");
}

} // namespace
