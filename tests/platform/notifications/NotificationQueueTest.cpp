/*
 * Checks when a notification queue passes its entries to a centre, and how it merges or drops
 * them. Tests enqueue with a posting style and sometimes a coalescing mask, then run the main
 * queue until it is idle. Waiting entries reach the centre during that run, whereas the Now style
 * posts inside enqueue.
 */
#include "platform/notifications/NotificationQueue.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/String.h"

#include <gtest/gtest.h>
#include <vector>

using pf::Notification;
using pf::NotificationCenter;
using pf::NotificationQueue;

namespace {

struct Recorder {
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::vector<std::string> names;
    // The token must be declared after the centre and the names, since members are initialised in
    // declaration order. The null name makes the observer hear every notification. Its handler
    // captures this, so a copied recorder would still report to the original.
    NotificationCenter::Token token = center->addObserver(
        pf::String(), nullptr, nullptr, [this](const Notification& note) { names.push_back(note.name().utf8()); });
};

} // namespace

TEST(NotificationQueueTest, AsapPostsOnTheNextTurnAndWhenIdleAfterWhatWasWaiting)
{
    Recorder recorder;
    NotificationQueue queue(recorder.center);
    queue.enqueue(Notification("idle"), NotificationQueue::PostingStyle::WhenIdle);
    queue.enqueue(Notification("soon"), NotificationQueue::PostingStyle::ASAP);
    // Placed between the two kinds of waiting entry: "soon" was enqueued earlier and runs before
    // this block, while "idle", enqueued first of all, must wait until the block has run.
    pf::dispatch::Queue::main()->async([&] { recorder.names.push_back("block"); });
    queue.enqueue(Notification("now"), NotificationQueue::PostingStyle::Now);
    EXPECT_EQ(recorder.names, (std::vector<std::string> { "now" }));
    EXPECT_EQ(queue.pendingCount(), 2u);

    pf::testing::runMainUntilIdle();
    EXPECT_EQ(recorder.names, (std::vector<std::string> { "now", "soon", "block", "idle" }));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(NotificationQueueTest, CoalescingKeepsTheFirstOfABurst)
{
    struct Case {
        unsigned mask;
        size_t posted;
    };
    auto sender = std::make_shared<pf::Object>();
    auto otherSender = std::make_shared<pf::Object>();
    // The sends are changed/sender twice, changed/otherSender and moved/sender. Matching on name
    // leaves changed and moved, 2; on sender, one per sender, 2; on both, three distinct pairs, 3.
    for (const Case& c : { Case { NotificationQueue::NoCoalescing, 4 }, Case { NotificationQueue::CoalesceOnName, 2 },
             Case { NotificationQueue::CoalesceOnSender, 2 },
             Case { NotificationQueue::CoalesceOnName | NotificationQueue::CoalesceOnSender, 3 } }) {
        Recorder recorder;
        NotificationQueue queue(recorder.center);
        queue.enqueue(Notification("changed", sender), NotificationQueue::PostingStyle::ASAP, c.mask);
        queue.enqueue(Notification("changed", sender), NotificationQueue::PostingStyle::ASAP, c.mask);
        queue.enqueue(Notification("changed", otherSender), NotificationQueue::PostingStyle::ASAP, c.mask);
        queue.enqueue(Notification("moved", sender), NotificationQueue::PostingStyle::ASAP, c.mask);
        pf::testing::runMainUntilIdle();
        EXPECT_EQ(recorder.names.size(), c.posted) << "mask " << c.mask;
        EXPECT_EQ(recorder.names.front(), "changed");
    }
}

TEST(NotificationQueueTest, DequeueAndPostingNowDropWhatMatches)
{
    Recorder recorder;
    NotificationQueue queue(recorder.center);
    queue.enqueue(Notification("a"), NotificationQueue::PostingStyle::WhenIdle);
    queue.enqueue(Notification("b"), NotificationQueue::PostingStyle::WhenIdle);
    queue.dequeueNotificationsMatching(Notification("a"), NotificationQueue::CoalesceOnName);
    // Posting now with a mask also removes the waiting "b", so the name arrives once instead of
    // twice.
    queue.enqueue(Notification("b"), NotificationQueue::PostingStyle::Now, NotificationQueue::CoalesceOnName);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(recorder.names, (std::vector<std::string> { "b" }));
}
