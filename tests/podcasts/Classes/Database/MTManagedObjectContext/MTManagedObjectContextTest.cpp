/*
 * Tests what MTManagedObjectContext adds around context operations: refusal of work off a private
 * context's queue, the process exit on error code 259, the upkeep of the uuid cache and a log
 * entry for waits that block the main thread. SetUp stores one podcast, P1, and fetches it inside
 * a block of the private context, which also puts its entry in the cache that later tests start
 * from. Helpers turn drastic outcomes into values a test can compare: an exception on another
 * thread becomes its reason, and an exit becomes a recorded status.
 */
#include "podcasts/Classes/Database/MTManagedObjectContext.h"

#include "platform/foundation/Exception.h"
#include "platform/log/LogCapture.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace ManagedObjectContext_MTAdditions;

namespace {

constexpr const char* offQueueReason = "Fetch request is not being run within a performBlock!";

class MTManagedObjectContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LibraryFixture {
            .populate = [](auto& context) { testsupport::insertPodcast(context, "P1", "Show"); },
        }
            .build();
        m_context = MTDB::sharedInstance()->privateQueueContext();
        ASSERT_TRUE(m_context);
        m_context->performBlockAndWait([&] { m_podcast = objectForUuid(*m_context, "P1", kMTPodcastEntityName); });
        ASSERT_TRUE(m_podcast);
    }

    // Runs the operation on a plain thread, outside any block of the context; answers the exception's reason.
    static std::string reasonOffQueue(const std::function<void()>& operation)
    {
        // Stays empty if nothing is thrown, so an empty answer means the operation was allowed.
        std::string reason;
        std::thread([&] {
            // Caught inside the thread, because an exception that leaves a thread's function ends
            // the process.
            try {
                operation();
            } catch (const pf::Exception& exception) {
                EXPECT_EQ(exception.name(), pf::InternalInconsistencyException);
                EXPECT_TRUE(exception.userInfo().isEmpty());
                reason = exception.reason().utf8();
            }
        }).join();
        return reason;
    }

    testsupport::TemporaryContainer m_container;
    MTManagedObjectContextRef m_context;
    pf::ManagedObjectRef m_podcast;
};

TEST_F(MTManagedObjectContextTest, PrivateContextRefusesEveryGuardedOperationOffItsQueue)
{
    auto& context = *m_context;
    auto podcast = m_podcast;
    pf::FetchRequest request(kMTPodcastEntityName);
    // The lambdas are only built here. They capture by reference and run one at a time on the
    // helper's thread, which is joined before the next one starts.
    const std::pair<const char*, std::function<void()>> operations[] = {
        { "fetch", [&] { context.executeFetchRequest(request); } },
        { "count", [&] { context.countForFetchRequest(request); } },
        { "existing object", [&] { context.existingObjectWithID(podcast->objectID()); } },
        { "registered object", [&] { context.objectRegisteredForID(podcast->objectID()); } },
        { "object with id", [&] { context.objectWithID(podcast->objectID()); } },
        { "insert", [&] { context.insertNewObjectForEntityForName(kMTPodcastEntityName); } },
        { "delete", [&] { context.deleteObject(podcast); } },
        { "reset", [&] { context.reset(); } },
    };
    for (auto& [name, operation] : operations)
        EXPECT_EQ(reasonOffQueue(operation), offQueueReason) << name;

    // Nothing changed, and inside a block the same operations are fine.
    context.performBlockAndWait([&] {
        EXPECT_FALSE(context.hasChanges());
        EXPECT_EQ(context.countForFetchRequest(request), 1u);
        EXPECT_EQ(context.existingObjectWithID(podcast->objectID()), podcast);
        EXPECT_EQ(context.objectRegisteredForID(podcast->objectID()), podcast);
        context.insertNewObjectForEntityForName(kMTPodcastEntityName);
        context.deleteObject(podcast);
        EXPECT_TRUE(context.hasChanges());
        context.reset();
    });
}

TEST_F(MTManagedObjectContextTest, MainQueueContextIsNotGuarded)
{
    auto main = MTDB::sharedInstance()->mainQueueContext();
    pf::FetchRequest request(kMTPodcastEntityName);
    // The inner check runs on the other thread, and the empty reason shows that the count went
    // through without a refusal.
    EXPECT_EQ(reasonOffQueue([&] { EXPECT_EQ(main->countForFetchRequest(request), 1u); }), "");
}

// Starts at -1 because 0 is the status expected from a real exit.
std::atomic<int> exitStatus { -1 };
struct ExitCalled { };
void recordExit(int status)
{
    exitStatus = status;
    // Throwing stands in for an exit that never returns: control goes back to the test, and the
    // rest of handleError is skipped.
    throw ExitCalled {};
}

TEST_F(MTManagedObjectContextTest, ErrorCode259EndsTheProcessWhateverTheDomain)
{
    // The hook is set on the class, not on one context, so the earlier one is kept and put back at
    // the end.
    auto previous = MTManagedObjectContext::setProcessExitHook(recordExit);
    auto report = [](int64_t code, const char* domain) {
        // Captures by value, since the parameters are gone by the time handleError calls the
        // returned function.
        return [=](pf::ErrorRef* slot) { *slot = pf::Error::make(domain, code); };
    };

    exitStatus = -1;
    pf::ErrorRef error;
    EXPECT_THROW(m_context->handleError(&error, report(259, "SomeOtherDomain")), ExitCalled);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_FALSE(error) << "nothing is reported before the exit";

    exitStatus = -1;
    m_context->handleError(&error, report(4301, "PersistenceErrorDomain"));
    EXPECT_EQ(exitStatus, -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4301);
    m_context->handleError(nullptr, report(4301, "PersistenceErrorDomain")); // no slot: dropped

    // A real failed fetch (unknown entity) is handed back, not fatal.
    m_context->performBlockAndWait([&] {
        pf::ErrorRef fetchError;
        EXPECT_FALSE(m_context->executeFetchRequest(pf::FetchRequest("NoSuchEntity"), &fetchError));
        EXPECT_TRUE(fetchError);
    });
    EXPECT_EQ(exitStatus, -1);
    MTManagedObjectContext::setProcessExitHook(previous);
}

TEST_F(MTManagedObjectContextTest, DefaultExitIsImmediateWithStatusZero)
{
    // In this style the child process runs the test program afresh up to the death statement,
    // instead of carrying on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MTManagedObjectContext::setProcessExitHook(nullptr);
    auto context = m_context;
    EXPECT_EXIT(
        {
            // An exit handler that ran would leave this line on standard error.
            std::atexit([] { std::fputs("exit handlers ran\n", stderr); });
            context->handleError(nullptr, [](pf::ErrorRef* slot) { *slot = pf::Error::make("X", 259); });
            std::fputs("returned\n", stderr);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::Not(::testing::HasSubstr("exit handlers ran")),
            ::testing::Not(::testing::HasSubstr("returned"))));
}

TEST_F(MTManagedObjectContextTest, DeletesAndResetsKeepTheUuidCacheInStep)
{
    auto& context = *m_context;
    context.performBlockAndWait([&] {
        auto cache = uuidCache(context);
        ASSERT_TRUE(cache->objectForKey("P1")) << "a fetch without faults fills the cache";
        context.deleteObject(nullptr); // nothing at all
        EXPECT_FALSE(context.hasChanges());

        // m_podcast was fetched with its values, so its uuid can be read and the matching entry
        // removed.
        context.deleteObject(m_podcast);
        EXPECT_FALSE(cache->objectForKey("P1"));
        // Drops the pending delete, so that P1 can be fetched again below.
        context.reset();

        // A fault is deleted without reading its uuid, so its entry stays.
        auto ids = objectIdsInEntity(context, kMTPodcastEntityName, nullptr, {});
        ASSERT_EQ(ids.size(), 1u);
        // Set by hand, so there is an entry whose survival can be checked after the fault is
        // deleted.
        cache->setObject(ids.front(), "P1");
        auto fault = context.objectWithID(ids.front());
        ASSERT_TRUE(fault->isFault());
        context.deleteObject(fault);
        EXPECT_TRUE(cache->objectForKey("P1"));

        context.reset();
        EXPECT_EQ(cache->count(), 0u);
    });
}

TEST_F(MTManagedObjectContextTest, SeedingFillsTheCacheFromTheStore)
{
    auto& context = *m_context;
    context.performBlockAndWait([&] {
        // Removes the entry left by SetUp, so the one found after seeding can only come from the
        // seeding.
        context.reset();
        context.seedCacheWithObjectsInEntityPredicateFormat(kMTPodcastEntityName, "%K == %@", { "title", "Show" });
        auto cached = uuidCache(context)->objectForKey("P1");
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->URIRepresentation(), m_podcast->objectID()->URIRepresentation());
        context.reset();
        context.seedCacheWithObjectsInEntity(kMTPodcastEntityName, pf::Predicate::withFormat("title == 'Other'"));
        EXPECT_EQ(uuidCache(context)->count(), 0u);
    });
}

TEST_F(MTManagedObjectContextTest, MainThreadWaitOnAPrivateContextIsLogged)
{
    pf::testing::LogCapture log;
    // The test body runs on the main thread, so this wait blocks it on a private queue and is
    // logged. The same wait on the main context is not, which leaves one entry.
    m_context->performBlockAndWait([] {});
    auto main = MTDB::sharedInstance()->mainQueueContext();
    main->performBlockAndWait([] {});
    auto entries = log.entries("com.vornel.podcasts", "Database");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, pf::LogLevel::Error);
    // A search limited to position 0 is a starts-with check; what follows the prefix in the
    // message is left open.
    EXPECT_EQ(
        entries[0].message.utf8().rfind("Blocking the main thread on a background queue is errorprone:\n ", 0), 0u);

    log.clear();
    // The context is the same as before; only the waiting thread differs, and off the main thread
    // nothing is logged.
    std::thread([&] { m_context->performBlockAndWait([] {}); }).join();
    EXPECT_TRUE(log.entries("com.vornel.podcasts", "Database").empty());
}

} // namespace
