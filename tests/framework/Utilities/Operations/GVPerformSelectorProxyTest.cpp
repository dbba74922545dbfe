/*
 * Checks a proxy that performs functions on a target, either later or at once, without keeping
 * that target alive. Delayed performs need two steps to arrive: the virtual clock has to reach the
 * due time and the main thread has to be drained.
 */
#include "framework/Utilities/GVPerformSelectorProxy.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"

#include <gtest/gtest.h>

namespace {

struct Receiver {
    int calls = 0;
    int answer() const { return 42; }
};

} // namespace

class GVPerformSelectorProxyTest : public ::testing::Test {
protected:
    void SetUp() override { pf::Clock::setVirtual(); }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
};

TEST_F(GVPerformSelectorProxyTest, DelayedPerformReachesALiveTarget)
{
    auto receiver = std::make_shared<Receiver>();
    auto proxy = std::make_shared<GVPerformSelectorProxy<Receiver>>(receiver);
    // Due after 2 s; the first second must leave the count at 0 even with the main thread drained.
    proxy->performSelector([](Receiver& target) { ++target.calls; }, 2);
    pf::Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(receiver->calls, 0);
    pf::Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(receiver->calls, 1);
    // The result comes back as an optional: 42 from a live target, and no value once the target is
    // gone.
    EXPECT_EQ(proxy->forward([](Receiver& target) { return target.answer(); }), 42);
}

TEST_F(GVPerformSelectorProxyTest, PerformAfterTheTargetHasGoneIsDropped)
{
    auto receiver = std::make_shared<Receiver>();
    auto proxy = std::make_shared<GVPerformSelectorProxy<Receiver>>(receiver);
    bool called = false;
    proxy->performSelector([&](Receiver&) { called = true; }, 1);
    // This was the last owning reference. The pending perform does not extend the target's life,
    // so it finds nothing to call when it comes due.
    receiver.reset();
    pf::Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_EQ(proxy->target(), nullptr);
    EXPECT_EQ(proxy->forward([](Receiver& target) { return target.answer(); }), std::nullopt);
}

TEST_F(GVPerformSelectorProxyTest, TeardownCancelsPendingPerforms)
{
    auto receiver = std::make_shared<Receiver>();
    auto proxy = std::make_shared<GVPerformSelectorProxy<Receiver>>(receiver);
    proxy->performSelector([](Receiver& target) { ++target.calls; }, 1);
    // The receiver stays alive throughout, so the count of 0 is owed to the teardown and not to a
    // lost target.
    proxy->teardown();
    pf::Clock::advance(2);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(receiver->calls, 0);
    EXPECT_EQ(proxy->target(), nullptr);
}
