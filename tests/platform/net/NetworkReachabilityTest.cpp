/*
 * Drives reachability references against simulated network conditions: a test changes the flags of
 * a host or of the default route, which goes by the empty name, and reads them back through
 * flags() or a callback. The conditions are one shared object, so the fixture resets them around
 * each test, under a virtual clock. Callbacks are delivered asynchronously on the chosen queue, so
 * a test runs the main queue until idle, or syncs on its own queue, before it looks at what was
 * heard.
 */
#include "platform/net/NetworkReachability.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/net/NetworkConditions.h"
#include "platform/net/ReachabilityFlags.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

using namespace pf;
using namespace pf::net;

namespace {

// Filled in by record through the callback's info pointer. The reference is given its bare
// address, so it must stay alive as long as a callback can still come.
struct Heard {
    std::vector<uint32_t> flags;
    bool unscheduleInside { false };
};

void record(NetworkReachability& reference, uint32_t flags, void* info)
{
    auto* heard = static_cast<Heard*>(info);
    heard->flags.push_back(flags);
    // Unscheduling from inside the callback lets a test check that a change queued behind this one
    // is dropped.
    if (heard->unscheduleInside)
        reference.unschedule();
}

sockaddr_in ipv4(const char* text)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

class NetworkReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        NetworkConditions::shared().reset();
    }
    void TearDown() override
    {
        // Leftover main-queue work runs while the virtual clock and the test's conditions still
        // stand, so it does not spill into the next test.
        pf::testing::runMainUntilIdle();
        NetworkConditions::shared().reset();
        Clock::setReal();
    }
};

} // namespace

TEST_F(NetworkReachabilityTest, CreationAcceptsHostsAndInternetAddressesOnly)
{
    // Host names are matched without regard to case, so this rejection also covers
    // "blocked.EXAMPLE" below.
    NetworkConditions::shared().rejectHostName("Blocked.example");
    EXPECT_TRUE(NetworkReachability::createWithName("example.com"));
    EXPECT_FALSE(NetworkReachability::createWithName(""));
    EXPECT_FALSE(NetworkReachability::createWithName(String()));
    EXPECT_FALSE(NetworkReachability::createWithName("bad host"));
    EXPECT_FALSE(NetworkReachability::createWithName("blocked.EXAMPLE"));

    // The zero address of either family is accepted and has an empty target, the name under which
    // the conditions keep the default route.
    sockaddr_in zero = ipv4("0.0.0.0");
    auto route = NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero));
    ASSERT_TRUE(route);
    EXPECT_EQ(route->target(), String(""));
    sockaddr_in6 zero6 {};
    zero6.sin6_family = AF_INET6;
    auto route6 = NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero6));
    ASSERT_TRUE(route6);
    EXPECT_EQ(route6->target(), String(""));
    sockaddr_in some = ipv4("10.1.2.3");
    EXPECT_EQ(NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&some))->target(), String("10.1.2.3"));

    // An address of another family, or a null pointer, yields no reference.
    sockaddr_un local {};
    local.sun_family = AF_UNIX;
    EXPECT_FALSE(NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&local)));
    EXPECT_FALSE(NetworkReachability::createWithAddress(nullptr));
}

TEST_F(NetworkReachabilityTest, TargetsFollowTheDefaultRouteUntilGivenTheirOwnFlags)
{
    NetworkConditions& network = NetworkConditions::shared();
    auto host = NetworkReachability::createWithName("Example.com");
    // With nothing set the flags read as 0, which is distinct from the nullopt of an unreadable
    // target.
    EXPECT_EQ(host->flags(), 0u);
    network.setFlags("", ReachabilityFlagReachable);
    EXPECT_EQ(host->flags(), uint32_t(ReachabilityFlagReachable));
    // Flags of the host's own now override the default route, again whatever the case of the name.
    network.setFlags("example.COM", ReachabilityFlagReachable | ReachabilityFlagIsWWAN);
    EXPECT_EQ(host->flags(), uint32_t(ReachabilityFlagReachable | ReachabilityFlagIsWWAN));
    network.setUnreadable("example.com");
    EXPECT_EQ(host->flags(), std::nullopt);
    // Dropping the host's own entry makes it follow the default route again, which still holds
    // Reachable.
    network.clearTarget("example.com");
    EXPECT_EQ(host->flags(), uint32_t(ReachabilityFlagReachable));

    // The same settings given as one dictionary: 0x2 | 0x4 is 0x6, which other.example takes from
    // the default route, while a null target is unreadable, as after setUnreadable.
    network.apply(Dictionary {
        { "defaultRoute", Value(0x2 | 0x4) },
        { "targets", Value(Dictionary { { "example.com", Value::null() } }) },
        { "rejectedHostNames", Value(Array { Value("nope.example") }) },
    });
    EXPECT_EQ(NetworkReachability::createWithName("other.example")->flags(), 0x6u);
    EXPECT_EQ(host->flags(), std::nullopt);
    EXPECT_FALSE(NetworkReachability::createWithName("nope.example"));
}

TEST_F(NetworkReachabilityTest, ScheduledCallbackHearsEachRealChangeOnItsQueue)
{
    NetworkConditions& network = NetworkConditions::shared();
    auto host = NetworkReachability::createWithName("example.com");
    auto other = NetworkReachability::createWithName("other.example");
    Heard heard, otherHeard;
    host->setCallback(record, &heard);
    other->setCallback(record, &otherHeard);
    // Scheduling is refused without a queue, and also while the reference is already scheduled.
    EXPECT_FALSE(host->scheduleWithQueue(nullptr));
    ASSERT_TRUE(host->scheduleWithQueue(dispatch::Queue::main()));
    EXPECT_FALSE(host->scheduleWithQueue(dispatch::Queue::main()));
    ASSERT_TRUE(other->scheduleWithQueue(dispatch::Queue::main()));

    network.setFlags("example.com", 0x2);
    EXPECT_TRUE(heard.flags.empty()) << "delivered asynchronously";
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(heard.flags, std::vector<uint32_t> { 0x2 });
    EXPECT_TRUE(otherHeard.flags.empty());

    network.setFlags("example.com", 0x2); // no change
    network.setFlags("", 0x2); // the host has flags of its own
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(heard.flags, std::vector<uint32_t> { 0x2 });
    // This reference has no flags of its own, so the change of the default route reaches it and
    // not the host.
    EXPECT_EQ(otherHeard.flags, std::vector<uint32_t> { 0x2 });

    network.setUnreadable("example.com");
    pf::testing::runMainUntilIdle();
    // The callback's flags are a plain integer that cannot express nullopt, so an unreadable
    // target is heard as 0.
    EXPECT_EQ(heard.flags, (std::vector<uint32_t> { 0x2, 0 }));
}

TEST_F(NetworkReachabilityTest, UnschedulingDropsChangesAlreadyQueued)
{
    NetworkConditions& network = NetworkConditions::shared();
    auto host = NetworkReachability::createWithName("example.com");
    Heard heard;
    host->setCallback(record, &heard);
    host->scheduleWithQueue(dispatch::Queue::main());
    network.setFlags("example.com", 0x2);
    // The change is queued but has not run when the reference is unscheduled, so it is never
    // heard. The second call returns false because nothing is scheduled any more.
    EXPECT_TRUE(host->unschedule());
    EXPECT_FALSE(host->unschedule());
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(heard.flags.empty());

    // Scheduled anew, and unscheduled from inside its own callback.
    heard.unscheduleInside = true;
    host->scheduleWithQueue(dispatch::Queue::main());
    // The host still stands at 0x2, so 0x6 and then 0x2 are two real changes. The callback for 0x6
    // unschedules, and the 0x2 behind it is dropped.
    network.setFlags("example.com", 0x6);
    network.setFlags("example.com", 0x2);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(heard.flags, std::vector<uint32_t> { 0x6 });
    EXPECT_FALSE(host->isScheduled());

    // A reference let go with a change queued is not called.
    Heard lost;
    auto gone = NetworkReachability::createWithName("gone.example");
    gone->setCallback(record, &lost);
    gone->scheduleWithQueue(dispatch::Queue::main());
    network.setFlags("gone.example", 0x2);
    // Here lost outlives the reference, so a late callback would show up in it as an entry.
    gone.reset();
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(lost.flags.empty());
}

TEST_F(NetworkReachabilityTest, CallbacksComeOnTheQueueTheyWereScheduledOn)
{
    auto queue = dispatch::Queue::create("net.test");
    auto host = NetworkReachability::createWithName("example.com");
    // The callback writes from the queue while the test thread reads, hence the atomics. The queue
    // pointer is set before scheduling and not changed after.
    struct Seen {
        std::shared_ptr<dispatch::Queue> queue;
        std::atomic<bool> onQueue { false };
        std::atomic<bool> called { false };
    } seen;
    seen.queue = queue;
    // The lambda captures nothing and reaches seen through the info pointer, as record does with
    // Heard.
    host->setCallback(
        [](NetworkReachability&, uint32_t, void* info) {
            auto* seen = static_cast<Seen*>(info);
            seen->onQueue = seen->queue->isCurrent();
            seen->called = true;
        },
        &seen);
    host->scheduleWithQueue(queue);
    NetworkConditions::shared().setFlags("example.com", 0x2);
    // The empty block waits its turn behind the callback that setFlags queued, so seen is filled
    // in by the time sync returns.
    queue->sync([] {});
    EXPECT_TRUE(seen.called);
    EXPECT_TRUE(seen.onQueue);
    // Declared after host, seen is destroyed first, so the callback holding its address is
    // unscheduled before that.
    host->unschedule();
}

TEST_F(NetworkReachabilityTest, RecordsWhatItIsAsked)
{
    NetworkConditions& network = NetworkConditions::shared();
    // Starting from an empty record lets the whole list be compared, with the calls in order and
    // each followed by its target.
    network.clearRecord();
    auto host = NetworkReachability::createWithName("example.com");
    host->flags();
    host->scheduleWithQueue(dispatch::Queue::main());
    host->unschedule();
    EXPECT_EQ(network.record(),
        (std::vector<String> {
            "createWithName example.com", "flags example.com", "schedule example.com", "unschedule example.com" }));
}
