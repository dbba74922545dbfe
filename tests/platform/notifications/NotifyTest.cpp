/*
 * Checks notifications that are registered by name and identified by integer tokens. A successful
 * registration gives a positive token and a refused one gives 0. Posting only schedules the
 * handlers on their queue, so the tests run the main queue before looking at what was delivered.
 */
#include "platform/notifications/Notify.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"

#include <gtest/gtest.h>
#include <vector>

using pf::dispatch::Queue;
namespace notify = pf::notify;

TEST(NotifyTest, PostReachesEveryRegistrationUntilCancelled)
{
    std::vector<int> delivered;
    // One handler serves all three registrations; the token it receives tells which of them was
    // called.
    auto handler = [&](int token) { delivered.push_back(token); };
    int first = notify::registerDispatch("com.example.changed", Queue::main(), handler);
    int second = notify::registerDispatch("com.example.changed", Queue::main(), handler);
    int other = notify::registerDispatch("com.example.other", Queue::main(), handler);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);

    EXPECT_EQ(notify::post("com.example.changed"), notify::StatusOK);
    EXPECT_TRUE(delivered.empty()); // delivered on the queue, not inside post
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(delivered, (std::vector<int> { first, second }));

    // A cancellation also stops a delivery that is already on its way.
    delivered.clear();
    notify::post("com.example.changed");
    EXPECT_EQ(notify::cancel(first), notify::StatusOK);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(delivered, (std::vector<int> { second }));

    // A token can be cancelled once; after that it counts as unknown.
    EXPECT_EQ(notify::cancel(first), notify::StatusInvalidToken);
    // The handler refers to a local vector, so no registration may outlive the test.
    notify::cancel(second);
    notify::cancel(other);
}

TEST(NotifyTest, RejectsWhatCannotBeRegistered)
{
    EXPECT_EQ(notify::registerDispatch("", Queue::main(), [](int) {}), 0);
    EXPECT_EQ(notify::registerDispatch("com.example.x", nullptr, [](int) {}), 0);
    EXPECT_EQ(notify::post(""), notify::StatusInvalidName);
    EXPECT_EQ(notify::cancel(-5), notify::StatusInvalidToken);
}
