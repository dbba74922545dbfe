/*
 * Exercises a notification centre from outside: observers are added and removed by token or by
 * owner, posts are made, and the handlers that ran are compared with expected lists or counts.
 * Observers given no queue are expected to run inside the post, so results are compared straight
 * after it; those with a queue need a semaphore or a drained main queue first. The last three
 * tests use the process-wide default centre, whose lifetime depends on resetSharedInstances, and
 * the others create a private one.
 */
#include "platform/notifications/NotificationCenter.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using pf::Notification;
using pf::NotificationCenter;
using pf::dispatch::Queue;

namespace {

class Sender : public pf::Object { };

// Collects handler names in call order, so one vector comparison checks both which observers ran
// and in what sequence.
struct Recorder {
    std::vector<std::string> calls;
    NotificationCenter::Handler handler(std::string name)
    {
        // The handler owns its copy of the name but holds the recorder by raw pointer, so the
        // recorder must stay in place and outlive every post that can reach the handler.
        return [this, name](const Notification&) { calls.push_back(name); };
    }
};

} // namespace

TEST(NotificationCenterTest, ObserversMatchByNameAndSender)
{
    auto center = NotificationCenter::create();
    auto first = std::make_shared<Sender>();
    auto second = std::make_shared<Sender>();
    Recorder recorder;
    // A null sender, or an empty or null name, acts as a wildcard. "Changed" from first therefore
    // reaches all four observers, while "Other" from first reaches only the last two. Calls are
    // expected in registration order.
    center->addObserver("Changed", nullptr, nullptr, recorder.handler("name, any sender"));
    center->addObserver("Changed", first, nullptr, recorder.handler("name, first"));
    center->addObserver("", first, nullptr, recorder.handler("any name, first"));
    center->addObserver(pf::String(), nullptr, nullptr, recorder.handler("anything"));

    struct Case {
        const char* name;
        std::shared_ptr<Sender> sender;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases {
        { "Changed", first, { "name, any sender", "name, first", "any name, first", "anything" } },
        { "Changed", second, { "name, any sender", "anything" } },
        { "Changed", nullptr, { "name, any sender", "anything" } },
        { "Other", first, { "any name, first", "anything" } },
        { "changed", nullptr, { "anything" } }, // names are case-sensitive
    };
    for (auto& testCase : cases) {
        // The recorder accumulates across posts, so each case has to start from an empty list.
        recorder.calls.clear();
        center->post(testCase.name, testCase.sender);
        EXPECT_EQ(recorder.calls, testCase.expected) << testCase.name;
    }
}

TEST(NotificationCenterTest, DeliversNameSenderAndUserInfo)
{
    auto center = NotificationCenter::create();
    auto sender = std::make_shared<Sender>();
    std::optional<Notification> received;
    // The notification is copied out of the handler, so it can be inspected after the post has
    // returned.
    center->addObserver("Saved", nullptr, nullptr, [&](const Notification& notification) { received = notification; });
    center->post("Saved", sender, pf::Dictionary { { "count", 3 } });
    ASSERT_TRUE(received);
    EXPECT_EQ(received->name(), pf::String("Saved"));
    EXPECT_EQ(received->object(), sender);
    EXPECT_EQ(received->userInfo(), (pf::Dictionary { { "count", 3 } }));
}

TEST(NotificationCenterTest, ObserversChangedDuringAPostAreSafe)
{
    auto center = NotificationCenter::create();
    Recorder recorder;
    // Both tokens are declared ahead of the handlers, which capture them by reference and read
    // them only when a post runs, by which time they have been assigned.
    NotificationCenter::Token second;
    NotificationCenter::Token self;
    bool addedLate = false;
    center->addObserver("Tick", nullptr, nullptr, [&](const Notification&) {
        recorder.calls.push_back("first");
        // In the first post this removal comes before the second observer's turn, so that observer
        // must not run at all. The next post removes the same token again, which must leave the
        // remaining observers untouched.
        center->removeObserver(second);
        if (!addedLate) {
            addedLate = true;
            // An observer added during a post has to wait for the next one: "late" is absent from
            // the first list and present in the second.
            center->addObserver("Tick", nullptr, nullptr, recorder.handler("late"));
        }
    });
    second = center->addObserver("Tick", nullptr, nullptr, recorder.handler("second"));
    self = center->addObserver("Tick", nullptr, nullptr, [&](const Notification&) {
        recorder.calls.push_back("self");
        center->removeObserver(self);
    });

    center->post("Tick");
    EXPECT_EQ(recorder.calls, (std::vector<std::string> { "first", "self" }));
    recorder.calls.clear();
    center->post("Tick");
    EXPECT_EQ(recorder.calls, (std::vector<std::string> { "first", "late" }));
}

TEST(NotificationCenterTest, RemovalByTokenAndByOwner)
{
    auto center = NotificationCenter::create();
    auto sender = std::make_shared<Sender>();
    Recorder recorder;
    // Only the addresses of these two integers matter, as owner identities; their values play no
    // part.
    int owner = 0;
    int otherOwner = 0;
    auto token = center->addObserver("A", nullptr, nullptr, recorder.handler("token"));
    center->addObserver(&owner, recorder.handler("owner A"), "A", nullptr);
    center->addObserver(&owner, recorder.handler("owner B"), "B", nullptr);
    center->addObserver(&owner, recorder.handler("owner B sender"), "B", sender);
    center->addObserver(&otherOwner, recorder.handler("other owner"), "A", nullptr);

    center->removeObserver(token);
    // Name and sender narrow the removal to the "owner B sender" registration. "owner B" was added
    // for any sender, so it stays and still answers the post of "B" below.
    center->removeObserver(&owner, "B", sender);
    center->post("A");
    center->post("B", sender);
    EXPECT_EQ(recorder.calls, (std::vector<std::string> { "owner A", "other owner", "owner B" }));

    recorder.calls.clear();
    // Without a name this takes off all that the owner has left, "owner A" and "owner B", but
    // nothing of the other owner.
    center->removeObserver(&owner);
    center->post("A");
    center->post("B");
    EXPECT_EQ(recorder.calls, (std::vector<std::string> { "other owner" }));
}

TEST(NotificationCenterTest, QueueObserversGetPostsAsynchronouslyOnTheirQueue)
{
    auto center = NotificationCenter::create();
    auto queue = Queue::create("notifications.observer");
    std::string label;
    pf::dispatch::Semaphore delivered;
    center->addObserver("Q", nullptr, queue, [&](const Notification&) {
        label = Queue::currentLabel();
        // Signalled after the label is written, so the waiting test thread reads a finished
        // string.
        delivered.signal();
    });
    int onMain = 0;
    center->addObserver("Q", nullptr, Queue::main(), [&](const Notification&) { ++onMain; });
    auto removedBeforeDelivery
        = center->addObserver("Q", nullptr, Queue::main(), [&](const Notification&) { ++onMain; });

    center->post("Q");
    EXPECT_EQ(onMain, 0);
    // The post has already been made, yet removing the observer before the main queue runs must
    // suppress its delivery: the counter ends at 1, not 2.
    center->removeObserver(removedBeforeDelivery);
    ASSERT_TRUE(delivered.wait(10));
    EXPECT_EQ(label, "notifications.observer");
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(onMain, 1);
}

TEST(NotificationCenterTest, ObservedSenderIsNotKeptAlive)
{
    auto center = NotificationCenter::create();
    auto sender = std::make_shared<Sender>();
    std::weak_ptr<Sender> weak = sender;
    int calls = 0;
    center->addObserver("X", sender, nullptr, [&](const Notification&) { ++calls; });
    sender.reset();
    // Registering must not add a strong reference, so resetting the only owner destroys the sender
    // at once.
    EXPECT_TRUE(weak.expired());
    // An observer whose sender has died must not turn into one that matches any sender.
    center->post("X", std::make_shared<Sender>());
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, ConcurrentPostsAndObserverChanges)
{
    auto center = NotificationCenter::create();
    // Atomic because the handler runs on whichever of the four threads is posting.
    std::atomic<int> calls { 0 };
    center->addObserver("Busy", nullptr, nullptr, [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Each round's own short-lived observer changes the list while other threads post.
                // Their posts may reach it too, so it does nothing and leaves the count alone.
                auto token = center->addObserver("Busy", nullptr, nullptr, [](const Notification&) {});
                center->post("Busy");
                center->removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Four threads with 200 posts each give exactly 800 calls of the permanent observer, none lost
    // or doubled.
    EXPECT_EQ(calls, 800);
}

TEST(NotificationCenterTest, DefaultCenterIsSharedUntilReset)
{
    auto center = NotificationCenter::defaultCenter();
    EXPECT_EQ(center, NotificationCenter::defaultCenter());
    int calls = 0;
    center->addObserver("D", nullptr, nullptr, [&](const Notification&) { ++calls; });
    pf::testing::resetSharedInstances();
    auto fresh = NotificationCenter::defaultCenter();
    // The old centre is still held here, so the new one cannot have been given its address.
    EXPECT_NE(fresh, center);
    fresh->post("D");
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, DefaultCenterReferenceFollowsResetsAndStaysSafeToPostTo)
{
    pf::testing::resetSharedInstances();
    auto& before = NotificationCenter::defaultCenterReference();
    EXPECT_EQ(&before, NotificationCenter::defaultCenter().get());
    int calls = 0;
    // The handler shares ownership of this integer. Once the local pointer is cleared, the weak
    // pointer shows whether the handler still exists.
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    before.addObserver("R", nullptr, nullptr, [&calls, captured](const Notification&) { ++calls; });
    captured = nullptr;
    before.post("R");
    EXPECT_EQ(calls, 1);

    // Nobody else holds the replaced centre: its observers go with the reset, as they would with the centre.
    pf::testing::resetSharedInstances();
    EXPECT_TRUE(watch.expired());
    // The old reference must still accept a post after the reset, though no observer is left to
    // answer it.
    before.post("R");
    EXPECT_EQ(calls, 1);
    auto& after = NotificationCenter::defaultCenterReference();
    EXPECT_NE(&after, &before);
    EXPECT_EQ(&after, NotificationCenter::defaultCenter().get());
}

TEST(NotificationCenterTest, AHeldCentreKeepsItsObserversUntilAResetFindsItReleased)
{
    pf::testing::resetSharedInstances();
    auto held = NotificationCenter::defaultCenter();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    held->addObserver("H", nullptr, nullptr, [captured](const Notification&) {});
    captured = nullptr;

    // Still held at two resets: its observers stay, however many other centres come and go meanwhile.
    pf::testing::resetSharedInstances();
    // Creates another default centre, so the second reset has one to replace besides the centre
    // still held.
    NotificationCenter::defaultCenter();
    pf::testing::resetSharedInstances();
    EXPECT_FALSE(watch.expired());

    // Observers are expected to be gone only after the reset that follows this release, so nothing
    // is checked in between.
    held = nullptr;
    NotificationCenter::defaultCenter();
    pf::testing::resetSharedInstances();
    EXPECT_TRUE(watch.expired());
}
