/*
 * Exercises managed object contexts against a store on disk: which queue their blocks run on, what
 * a save announces, how another context takes that save in, and what happens when two contexts
 * change the same row. The fixture supplies model, store and coordinators. Contexts given the same
 * coordinator share it, while those made without one get their own on the same file, so what they
 * see of each other passes through the store or a merged notification. Work on private contexts
 * goes through performBlock or performBlockAndWait, and an empty waited block serves as the
 * barrier before results are read.
 */
#include "PersistenceFixture.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <thread>

using namespace pf;
using persistence_test::StoreFixture;

namespace {

// A context that refuses work off its own queue, the way a library's subclass can guard the platform context.
class GuardedContext : public ManagedObjectContext {
public:
    using ManagedObjectContext::ManagedObjectContext;

    std::optional<Array> executeFetchRequest(const FetchRequest& request, ErrorRef* error = nullptr) override
    {
        validate();
        return ManagedObjectContext::executeFetchRequest(request, error);
    }
    // The test below expects insertNewObjectForEntityForName to throw off the queue although that
    // method is not overridden here, so it relies on the base class creating objects by way of
    // this virtual call.
    void insertObject(const ManagedObjectRef& object) override
    {
        validate();
        ManagedObjectContext::insertObject(object);
    }

private:
    void validate() const
    {
        // Both parts must hold for a refusal: a main-queue context fails the first part and passes
        // from any thread, and a private one passes only while one of its own blocks is running. A
        // block of another context does not count, because the owner is compared with this very
        // object.
        if (concurrencyType() == ConcurrencyType::PrivateQueue && currentQueueOwner() != this)
            Exception::raise(InternalInconsistencyException, "Fetch request is not being run within a performBlock!");
    }
};

class PersistenceContextTest : public StoreFixture {
protected:
    // Without an argument the context gets a coordinator of its own; pass one to let several
    // contexts share it.
    ManagedObjectContextRef makePrivateContext(PersistentStoreCoordinatorRef coordinator = nullptr)
    {
        auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::PrivateQueue);
        context->setPersistentStoreCoordinator(coordinator ? coordinator : makeCoordinator());
        return context;
    }

    // Records the did-save notifications of one sender.
    struct SaveRecorder {
        // The observer block holds this recorder's address, so a recorder must stay where it was
        // built and not be copied or moved. The destructor body removes the observer before the
        // notifications vector is destroyed, so no late call can write into a dead vector.
        SaveRecorder(const ObjectRef& sender)
        {
            token = NotificationCenter::defaultCenter()->addObserver(ManagedObjectContextDidSaveNotification, sender,
                nullptr, [this](const Notification& notification) { notifications.push_back(notification); });
        }
        ~SaveRecorder() { NotificationCenter::defaultCenter()->removeObserver(token); }
        NotificationCenter::Token token;
        std::vector<Notification> notifications;
    };
};

TEST_F(PersistenceContextTest, NameUserInfoAndMergePolicy)
{
    auto context = makeContext();
    EXPECT_EQ(context->concurrencyType(), ConcurrencyType::MainQueue);
    EXPECT_EQ(context->mergePolicy(), MergePolicy::Error);
    context->setName("main queue context");
    context->setMergePolicy(MergePolicy::MergeByPropertyObjectTrump);
    context->userInfo().set("uuidCache", Dictionary { { "k", "v" } });
    EXPECT_EQ(context->name(), String("main queue context"));
    EXPECT_EQ(context->mergePolicy(), MergePolicy::MergeByPropertyObjectTrump);
    EXPECT_TRUE(context->userInfo()["uuidCache"].isDictionary());
}

TEST_F(PersistenceContextTest, PerformRunsOnTheContextQueueAndANestedWaitRunsAtOnce)
{
    auto context = makePrivateContext();
    // The test thread owns no context queue before the wait, and the same check after it shows
    // that the owner is cleared again once the block has returned.
    EXPECT_EQ(ManagedObjectContext::currentQueueOwner(), nullptr);
    std::thread::id outerThread;
    bool nestedRan = false;
    context->performBlockAndWait([&] {
        EXPECT_EQ(ManagedObjectContext::currentQueueOwner(), context.get());
        EXPECT_TRUE(context->queue()->isCurrent());
        outerThread = std::this_thread::get_id();
        // If this nested wait were queued, it would deadlock: the outer block would wait for a
        // block that cannot start until the outer one ends.
        context->performBlockAndWait([&] {
            nestedRan = true;
            EXPECT_EQ(std::this_thread::get_id(), outerThread);
        });
        EXPECT_TRUE(nestedRan); // ran inline, not queued behind the outer block
    });
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(ManagedObjectContext::currentQueueOwner(), nullptr);

    // Asynchronous blocks run in order on the private queue.
    std::atomic<int> done { 0 };
    // A plain vector is enough here because the private queue runs its blocks one at a time, and
    // the test thread reads it only after the barrier below.
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value, since the block may run after the loop has moved on; the
        // other captures refer to locals that outlive the barrier.
        context->performBlock([&, i] {
            EXPECT_EQ(ManagedObjectContext::currentQueueOwner(), context.get());
            order.push_back(i);
            ++done;
        });
    }
    // An empty block queued behind the three others returns only when they are done, which is what
    // allows the checks that follow to read their results.
    context->performBlockAndWait([] {});
    EXPECT_EQ(done.load(), 3);
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));

    // Exceptions of a waited block reach the caller.
    EXPECT_THROW(context->performBlockAndWait([] { Exception::raise(GenericException, "boom"); }), Exception);

    // A main-queue context waited on from the main thread runs inline; its async blocks wait for the main queue.
    auto main = makeContext();
    bool inline_ = false;
    main->performBlockAndWait([&] {
        inline_ = true;
        EXPECT_EQ(ManagedObjectContext::currentQueueOwner(), main.get());
    });
    EXPECT_TRUE(inline_);
    bool later = false;
    // Unlike the waited block, this one is only queued, even though the caller is already on the
    // main thread. The flag stays false until runMainUntil lets the main queue work.
    main->performBlock([&] { later = true; });
    EXPECT_FALSE(later);
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return later; }, 5));
}

TEST_F(PersistenceContextTest, ThePlatformContextDoesNotGuardButASubclassCan)
{
    auto coordinator = makeCoordinator();
    {
        // The seeding context ends with this scope, so the later contexts have to get the show
        // through the shared coordinator and not from a live object of the seed.
        auto seed = makeContext(coordinator);
        insertShow(*seed, "s1", "One");
        saveOrFail(*seed);
    }
    FetchRequest request("Show");

    // The platform's private context answers from any thread.
    auto plain = makePrivateContext(coordinator);
    std::optional<Array> offQueue;
    std::thread([&] { offQueue = plain->executeFetchRequest(request); }).join();
    ASSERT_TRUE(offQueue);
    EXPECT_EQ(offQueue->size(), 1u);

    auto guarded = std::make_shared<GuardedContext>(ConcurrencyType::PrivateQueue);
    guarded->setPersistentStoreCoordinator(coordinator);
    std::string reason;
    // The exception has to be caught inside the thread function, because one that escapes it ends
    // the process through std::terminate. Joining before the check makes the reason readable here.
    std::thread([&] {
        try {
            guarded->executeFetchRequest(request);
        } catch (const Exception& exception) {
            reason = exception.reason().utf8();
        }
    }).join();
    EXPECT_EQ(reason, "Fetch request is not being run within a performBlock!");
    EXPECT_THROW(guarded->insertNewObjectForEntityForName("Show"), Exception);

    std::optional<Array> inside;
    // Inside the block the queue owner is the guarded context itself, so the same fetch that threw
    // on the bare thread now goes through.
    guarded->performBlockAndWait([&] { inside = guarded->executeFetchRequest(request); });
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->size(), 1u);

    // A guarded main-queue context is not guarded at all.
    auto main = std::make_shared<GuardedContext>(ConcurrencyType::MainQueue);
    main->setPersistentStoreCoordinator(coordinator);
    EXPECT_EQ(main->executeFetchRequest(request)->size(), 1u);
}

TEST_F(PersistenceContextTest, DidSaveNotificationListsInsertedUpdatedAndDeletedObjects)
{
    auto context = makeContext();
    auto keep = insertShow(*context, "s1", "Keep");
    auto drop = insertShow(*context, "s2", "Drop");
    {
        // Recording starts after the inserts and ends with this scope, so the single notification
        // belongs to this save and the next recorder starts empty.
        SaveRecorder recorder(context);
        saveOrFail(*context);
        ASSERT_EQ(recorder.notifications.size(), 1u);
        auto& info = recorder.notifications[0].userInfo();
        EXPECT_EQ(info[InsertedObjectsKey].setValue(), (Set { Value(keep), Value(drop) }));
        EXPECT_TRUE(info[UpdatedObjectsKey].setValue().isEmpty());
        EXPECT_EQ(recorder.notifications[0].object(), context);
    }
    // Both objects are stored by now, so this change counts as an update and the next line as a
    // deletion; neither shows up among the inserted objects again.
    keep->setString("title", "Kept");
    context->deleteObject(drop);
    SaveRecorder recorder(context);
    saveOrFail(*context);
    saveOrFail(*context); // nothing to save: no notification
    ASSERT_EQ(recorder.notifications.size(), 1u);
    auto& info = recorder.notifications[0].userInfo();
    EXPECT_TRUE(info[InsertedObjectsKey].setValue().isEmpty());
    EXPECT_EQ(info[UpdatedObjectsKey].setValue(), Set { Value(keep) });
    EXPECT_EQ(info[DeletedObjectsKey].setValue(), Set { Value(drop) });
}

TEST_F(PersistenceContextTest, MergingASaveMakesItVisibleInAContextOnAnotherCoordinator)
{
    // Writer and reader have separate coordinators, so nothing the writer saves reaches objects
    // the reader has registered until the notification is merged.
    auto writer = makePrivateContext();
    auto reader = makeContext(); // its own coordinator on the same file
    ManagedObjectRef original, doomed;
    writer->performBlockAndWait([&] {
        original = insertShow(*writer, "s1", "Before");
        doomed = insertShow(*writer, "s2", "Doomed");
        saveOrFail(*writer);
    });
    // Fetching registers the reader's own copies of both shows. The sort by uuid fixes their
    // places: s1 is shows[0] and s2, the one to be deleted, is shows[1].
    auto shows = fetch(*reader, "Show", nullptr, { SortDescriptor("uuid") });
    ASSERT_EQ(shows.size(), 2u);
    auto readerCopy = shows[0];
    auto readerDoomed = shows[1];
    EXPECT_EQ(readerCopy->stringForKey("title"), String("Before"));
    readerCopy->setInteger("sortOrder", 7); // a local change the merge must keep

    std::vector<Notification> saves;
    auto token = NotificationCenter::defaultCenter()->addObserver(ManagedObjectContextDidSaveNotification, writer,
        nullptr, [&](const Notification& notification) { saves.push_back(notification); });
    ManagedObjectRef added;
    // One save carries all three kinds of change: s1 updated, s2 deleted and s3 inserted. The
    // merge must handle them together.
    writer->performBlockAndWait([&] {
        original->setString("title", "After");
        writer->deleteObject(doomed);
        added = insertShow(*writer, "s3", "Added");
        saveOrFail(*writer);
    });
    NotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_EQ(saves.size(), 1u);

    std::vector<Notification> changes;
    auto changeToken
        = NotificationCenter::defaultCenter()->addObserver(ManagedObjectContextObjectsDidChangeNotification, reader,
            nullptr, [&](const Notification& notification) { changes.push_back(notification); });
    // Without the merge the registered object keeps what it read.
    EXPECT_EQ(readerCopy->stringForKey("title"), String("Before"));
    // The merge runs on the reader's queue, though the notification came from the writer's. It
    // takes the new title, leaves the locally changed sortOrder alone, and detaches the deleted
    // show from the reader.
    reader->performBlockAndWait([&] { reader->mergeChangesFromContextDidSaveNotification(saves[0]); });
    NotificationCenter::defaultCenter()->removeObserver(changeToken);

    EXPECT_EQ(readerCopy->stringForKey("title"), String("After"));
    EXPECT_EQ(readerCopy->integerForKey("sortOrder"), 7);
    EXPECT_TRUE(readerCopy->isUpdated());
    EXPECT_EQ(readerDoomed->managedObjectContext(), nullptr);
    EXPECT_EQ(titles(fetch(*reader, "Show", nullptr, { SortDescriptor("uuid") })),
        (std::vector<std::string> { "After", "Added" }));
    // The whole merge is announced once, with the reader's own objects in the sets. For the
    // insertion only the size is compared, because the object called added belongs to the writer.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].userInfo()[UpdatedObjectsKey].setValue(), Set { Value(readerCopy) });
    EXPECT_EQ(changes[0].userInfo()[DeletedObjectsKey].setValue(), Set { Value(readerDoomed) });
    EXPECT_EQ(changes[0].userInfo()[InsertedObjectsKey].setValue().size(), 1u);

    // The local change then saves over the merged values, property by property.
    reader->setMergePolicy(MergePolicy::MergeByPropertyObjectTrump);
    saveOrFail(*reader);
    // A new context with its own coordinator reads the file, so the values checked are the stored
    // ones and not those held by the reader.
    auto check = makeContext();
    auto stored = fetch(*check, "Show", Predicate::comparison("uuid", PredicateOperatorType::EqualTo, "s1")).front();
    EXPECT_EQ(stored->stringForKey("title"), String("After"));
    EXPECT_EQ(stored->integerForKey("sortOrder"), 7);
}

TEST_F(PersistenceContextTest, ConflictingSavesFollowTheMergePolicy)
{
    struct Case {
        MergePolicy policy;
        bool saves;
        const char* title; // stored afterwards
        int64_t sortOrder;
    };
    // Before the last save the store holds title Theirs and sortOrder 0, while mine still has
    // title Mine and a pending sortOrder of 5. Letting the object win by property writes only the
    // changed 5, overwriting writes the whole object, and the two remaining policies that succeed
    // keep the stored row, so the 5 is lost.
    const Case cases[] = {
        { MergePolicy::Error, false, "Theirs", 0 },
        { MergePolicy::MergeByPropertyObjectTrump, true, "Theirs", 5 },
        { MergePolicy::Overwrite, true, "Mine", 5 },
        { MergePolicy::MergeByPropertyStoreTrump, true, "Theirs", 0 },
        { MergePolicy::Rollback, true, "Theirs", 0 },
    };
    for (auto& testCase : cases) {
        // Each case gets a store file of its own, so no row carries over. The folder is declared
        // before the contexts and is therefore destroyed after them.
        persistence_test::TemporaryFolder where;
        storeURL = where.fileURL("conflict.sqlite");
        auto mine = makeContext();
        auto theirs = makeContext();
        insertShow(*mine, "s1", "Mine");
        saveOrFail(*mine);
        // This read must come before the other context saves; it leaves mine with the old title,
        // which is what turns the later save into a conflict.
        auto myShow = fetch(*mine, "Show").front();
        auto theirShow = fetch(*theirs, "Show").front();
        theirShow->setString("title", "Theirs");
        saveOrFail(*theirs);

        mine->setMergePolicy(testCase.policy);
        myShow->setInteger("sortOrder", 5);
        ErrorRef error;
        EXPECT_EQ(mine->save(&error), testCase.saves) << static_cast<int>(testCase.policy);
        if (!testCase.saves) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), PersistentStoreSaveConflictError);
            // A refused save keeps the pending change, so the caller can still pick another policy
            // or discard it.
            EXPECT_TRUE(mine->hasChanges());
        }
        auto check = makeContext();
        auto stored = fetch(*check, "Show").front();
        EXPECT_EQ(stored->stringForKey("title").utf8(), testCase.title) << static_cast<int>(testCase.policy);
        EXPECT_EQ(stored->integerForKey("sortOrder"), testCase.sortOrder) << static_cast<int>(testCase.policy);
    }
}

TEST_F(PersistenceContextTest, MandatoryAttributesAreCheckedAtSave)
{
    auto strict = persistence_test::makeLibraryModel();
    // The lookup returns a pointer to const, hence the cast. The model is altered before the
    // fixture hands it to a context, so the context works with the stricter rule from the start.
    const_cast<AttributeDescription*>(strict->entity("Show")->attribute("uuid"))->setOptional(false);
    model = strict;
    auto context = makeContext();
    auto show = context->insertNewObjectForEntityForName("Show");
    ErrorRef error;
    EXPECT_FALSE(context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ValidationMissingMandatoryPropertyError);
    // The failed save left the show inserted, so supplying the missing value is enough for the
    // next save to succeed.
    show->setString("uuid", "s1");
    saveOrFail(*context);
}

TEST_F(PersistenceContextTest, ResetForgetsEveryObject)
{
    auto context = makeContext();
    auto show = insertShow(*context, "s1", "One");
    saveOrFail(*context);
    // One pending update and one pending insert are set up so that reset has both to drop. The
    // final fetch gives the saved title One, and s2 never reached the store.
    show->setString("title", "Unsaved");
    insertShow(*context, "s2", "Unsaved too");
    context->reset();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(context->registeredObjects().empty());
    EXPECT_EQ(show->managedObjectContext(), nullptr);
    EXPECT_EQ(titles(fetch(*context, "Show")), std::vector<std::string> { "One" });
}

TEST_F(PersistenceContextTest, ContextsOnQueuesSaveAndReadConcurrently)
{
    auto coordinator = makeCoordinator();
    std::vector<ManagedObjectContextRef> writers;
    // Writer 0 uses the coordinator made above and the other two get their own, so the saves
    // compete through the file rather than through one shared coordinator.
    for (int i = 0; i < 3; ++i)
        writers.push_back(makePrivateContext(i == 0 ? coordinator : nullptr));
    std::atomic<int> finished { 0 };
    for (size_t w = 0; w < writers.size(); ++w) {
        auto context = writers[w];
        // The context and its number are captured by value because both loop locals are gone when
        // the block runs; the counter is shared and therefore atomic.
        context->performBlock([&, context, w] {
            for (int i = 0; i < 20; ++i) {
                insertShow(*context, ("w" + std::to_string(w) + "-" + std::to_string(i)).c_str(), "T", i);
                ErrorRef error;
                EXPECT_TRUE(context->save(&error)) << (error ? error->description() : String());
                FetchRequest request("Show");
                // Other writers may have saved in between, so only a lower bound is known: after
                // its third save, with i at 2, a writer must count at least 3 shows.
                EXPECT_GE(context->countForFetchRequest(request), static_cast<uint64_t>(i + 1));
            }
            ++finished;
        });
    }
    for (auto& context : writers)
        context->performBlockAndWait([] {});
    EXPECT_EQ(finished.load(), 3);
    auto check = makeContext();
    // Three writers with 20 saves of one show each leave 60 rows, so a lost save would show here.
    EXPECT_EQ(fetch(*check, "Show").size(), 60u);
}

TEST_F(PersistenceContextTest, ContextsSharingACoordinatorFollowRelationshipsConcurrently)
{
    auto coordinator = makeCoordinator();
    {
        auto seed = makeContext(coordinator);
        // Ten shows with ten episodes each make 100 episodes. Only the to-one side is set, and the
        // readers count through the to-many side.
        for (int s = 0; s < 10; ++s) {
            auto show = insertShow(*seed, ("s" + std::to_string(s)).c_str(), "Show");
            for (int e = 0; e < 10; ++e)
                seed->insertNewObjectForEntityForName("Episode")->setObjectForKey(show, "show");
        }
        saveOrFail(*seed);
    }
    std::vector<ManagedObjectContextRef> readers { makePrivateContext(coordinator), makePrivateContext(coordinator) };
    std::atomic<size_t> members { 0 };
    for (auto& reader : readers) {
        reader->performBlock([&, reader] {
            for (auto& episode : fetch(*reader, "Episode")) {
                // Both readers follow the relationship there and back at the same time over one
                // coordinator. Each of the 100 episodes adds the 10 episodes of its show, so a
                // reader contributes 1000 and the two together 2000.
                auto show = episode->objectForKey("show");
                members += show ? show->objectsForKey("episodes").size() : 0;
            }
        });
    }
    for (auto& reader : readers)
        reader->performBlockAndWait([] {});
    EXPECT_EQ(members.load(), 2u * 100 * 10);
}

} // namespace
