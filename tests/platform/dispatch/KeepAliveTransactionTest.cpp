/*
 * Checks that a transaction counts as open from its creation until its object is destroyed, while
 * a separate list of opened names keeps what has closed. Both lists are static, so the test clears
 * the record before and after itself.
 */
#include "platform/dispatch/KeepAliveTransaction.h"

#include <gtest/gtest.h>
#include <thread>

using pf::KeepAliveTransaction;

TEST(KeepAliveTransaction, IsOpenForTheLifeOfTheObjectAndRecorded)
{
    KeepAliveTransaction::clearRecord();
    auto first = KeepAliveTransaction::create("first");
    auto second = KeepAliveTransaction::create("second");
    EXPECT_EQ(first->name(), "first");
    EXPECT_EQ(KeepAliveTransaction::openNames(), (std::vector<std::string> { "first", "second" }));
    first.reset();
    EXPECT_EQ(KeepAliveTransaction::openNames(), std::vector<std::string> { "second" });
    // The last owner lets go on another thread, so closing must not depend on the creating one.
    std::thread([held = std::move(second)]() mutable { held.reset(); }).join();
    EXPECT_TRUE(KeepAliveTransaction::openNames().empty());
    EXPECT_EQ(KeepAliveTransaction::openedNames(), (std::vector<std::string> { "first", "second" }));
    KeepAliveTransaction::clearRecord();
    EXPECT_TRUE(KeepAliveTransaction::openedNames().empty());
}
