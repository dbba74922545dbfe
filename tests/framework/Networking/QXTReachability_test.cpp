/*
 * Drives reachability objects from a simulated network: a test stores a flag word under a target
 * name in NetworkConditions, then reads the status back or waits for a notifier to post the
 * change. The internet-wide object reads the flags stored under the empty name, and a host object
 * reads those under its own. Network state and clock are shared by the whole process, so the
 * fixture resets both around each test. Notifications arrive on the queue that started the
 * notifier, which has to be drained before a count means anything.
 */
#include "framework/Networking/QXTReachability.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/net/NetworkConditions.h"
#include "platform/notifications/NotificationCenter.h"

#include <gtest/gtest.h>
#include <thread>

using pf::net::NetworkConditions;

namespace {

class QXTReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        NetworkConditions::shared().reset();
    }
    void TearDown() override
    {
        // Drained before the reset, so that a block still queued by this test runs under its own
        // network state and virtual clock, not in the next test.
        pf::testing::runMainUntilIdle();
        NetworkConditions::shared().reset();
        pf::Clock::setReal();
    }
};

// Counts the reachability notifications whose object is the given one.
struct NotificationCounter {
    // The observer block captures this, so a counter must not be copied or moved while registered.
    // The destructor removes the token before the fields go.
    explicit NotificationCounter(const std::shared_ptr<QXTReachability>& object)
    {
        token = pf::NotificationCenter::defaultCenter()->addObserver(
            kReachabilityChangedNotification, object, nullptr, [this](const pf::Notification& notification) {
                count++;
                status = std::static_pointer_cast<QXTReachability>(notification.object())->currentReachabilityStatus();
            });
    }
    ~NotificationCounter() { pf::NotificationCenter::defaultCenter()->removeObserver(token); }
    pf::NotificationCenter::Token token;
    int count { 0 };
    int64_t status { -1 };
};

} // namespace

TEST_F(QXTReachabilityTest, FlagsMapToNetworkStatus)
{
    struct Case {
        uint32_t flags;
        int64_t status;
    };
    // In these rows nothing is reachable without 0x2. With it, 0x40000 gives WWAN even beside 0x4.
    // Otherwise 0x4 blocks unless 0x20 or 0x8 is set and 0x10 is clear: 0x2 | 0x4 | 0x20 is WiFi,
    // and adding 0x10 makes it NotReachable. Without 0x4, 0x10 changes nothing.
    const Case cases[] = {
        { 0x0, NotReachable },
        { 0x2, ReachableViaWiFi },
        { 0x2 | 0x40000, ReachableViaWWAN },
        { 0x2 | 0x4 | 0x40000, ReachableViaWWAN },
        { 0x2 | 0x4, NotReachable },
        { 0x2 | 0x4 | 0x20, ReachableViaWiFi },
        { 0x2 | 0x4 | 0x8, ReachableViaWiFi },
        { 0x2 | 0x4 | 0x20 | 0x10, NotReachable },
        { 0x2 | 0x4 | 0x8 | 0x10, NotReachable },
        { 0x2 | 0x10, ReachableViaWiFi },
        { 0x40000, NotReachable },
        { 0x4 | 0x20, NotReachable },
    };
    auto reachability = QXTReachability::reachabilityForInternetConnection();
    ASSERT_TRUE(reachability);
    for (const Case& c : cases) {
        EXPECT_EQ(reachability->networkStatusForFlags(c.flags), c.status) << std::hex << c.flags;
        // The same word now goes through the live read, which must agree with the direct mapping.
        // connectionRequired follows bit 0x4 alone, so it can be true while the status is
        // reachable, as with 0x2 | 0x4 | 0x40000.
        NetworkConditions::shared().setFlags("", c.flags);
        EXPECT_EQ(reachability->currentReachabilityStatus(), c.status) << std::hex << c.flags;
        EXPECT_EQ(reachability->connectionRequired(), (c.flags & 0x4) != 0) << std::hex << c.flags;
    }
}

TEST_F(QXTReachabilityTest, MadeForHostsAddressesAndTheDefaultRoute)
{
    NetworkConditions& network = NetworkConditions::shared();
    network.rejectHostName("rejected.example");
    EXPECT_FALSE(QXTReachability::reachabilityWithHostName("rejected.example"));
    EXPECT_FALSE(QXTReachability::reachabilityWithHostName(""));
    EXPECT_FALSE(QXTReachability::reachabilityWithAddress(nullptr));

    auto internet = QXTReachability::reachabilityForInternetConnection();
    EXPECT_EQ(internet->reachabilityRef()->target(), pf::String(""));
    auto host = QXTReachability::reachabilityWithHostName("bag.example");
    ASSERT_TRUE(host);
    network.setFlags("", 0x2);
    network.setFlags("bag.example", 0x2 | 0x40000);
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_EQ(host->currentReachabilityStatus(), ReachableViaWWAN);

    network.setUnreadable("bag.example");
    EXPECT_EQ(host->currentReachabilityStatus(), NotReachable);
    // The 0x4 bit is stored first, so that the false below has to come from the failed read and
    // not from a clear bit.
    network.setFlags("bag.example", 0x4);
    network.setUnreadable("bag.example");
    EXPECT_FALSE(host->connectionRequired());
}

TEST_F(QXTReachabilityTest, NotifierPostsForItsOwnObjectOnTheStartingQueueUntilStopped)
{
    EXPECT_STREQ(kReachabilityChangedNotification, "kNetworkReachabilityChangedNotification");
    NetworkConditions& network = NetworkConditions::shared();
    auto internet = QXTReachability::reachabilityForInternetConnection();
    auto host = QXTReachability::reachabilityWithHostName("bag.example");
    NotificationCounter internetHeard(internet), hostHeard(host);
    ASSERT_TRUE(internet->startNotifier());
    ASSERT_TRUE(host->startNotifier());

    network.setFlags("bag.example", 0x2);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(hostHeard.count, 1);
    EXPECT_EQ(internetHeard.count, 0);

    network.setFlags("", 0x2 | 0x40000);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(internetHeard.count, 1);
    EXPECT_EQ(internetHeard.status, ReachableViaWWAN);
    EXPECT_EQ(hostHeard.count, 1);

    internet->stopNotifier();
    // This differs from the last flags, 0x2 | 0x40000, so a running notifier would have something
    // to post. The count staying at 1 shows the stop took effect.
    network.setFlags("", 0);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(internetHeard.count, 1);

    // Let go with a change on its way: nothing is posted and nothing is touched.
    network.setFlags("bag.example", 0);
    host.reset();
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(hostHeard.count, 1);
}

TEST_F(QXTReachabilityTest, NotifierNeedsAQueueToRunOn)
{
    auto internet = QXTReachability::reachabilityForInternetConnection();
    bool started = true;
    // A bare std::thread runs on no dispatch queue, so there is nowhere to deliver and the start
    // is refused. The flag begins as true, so false proves the call's answer was stored, and join
    // makes it readable here.
    std::thread([&] { started = internet->startNotifier(); }).join();
    EXPECT_FALSE(started);

    auto queue = pf::dispatch::Queue::create("reachability.test");
    queue->sync([&] { started = internet->startNotifier(); });
    EXPECT_TRUE(started);
    std::atomic<bool> onQueue { false };
    auto token = pf::NotificationCenter::defaultCenter()->addObserver(kReachabilityChangedNotification, internet,
        nullptr, [&](const pf::Notification&) { onQueue = queue->isCurrent(); });
    NetworkConditions::shared().setFlags("", 0x2);
    // An empty synchronous block waits its turn behind the notification already queued by
    // setFlags, so onQueue is settled when it returns.
    queue->sync([] {});
    EXPECT_TRUE(onQueue);
    // Stopped on its own queue so that it cannot overlap a delivery there. The observer is removed
    // before onQueue and queue, which its block holds by reference, go out of scope.
    queue->sync([&] { internet->stopNotifier(); });
    pf::NotificationCenter::defaultCenter()->removeObserver(token);
}
