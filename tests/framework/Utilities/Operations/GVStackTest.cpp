/*
 * Checks a last-in, first-out stack of objects, including reads below the top and the null results
 * of an empty one.
 */
#include "framework/Utilities/GVStack.h"

#include <gtest/gtest.h>

TEST(GVStackTest, LastInFirstOutWithPeekDown)
{
    GVStack stack;
    auto a = std::make_shared<pf::Object>();
    auto b = std::make_shared<pf::Object>();
    auto c = std::make_shared<pf::Object>();
    EXPECT_EQ(stack.pop(), nullptr);
    EXPECT_TRUE(stack.isEmpty());
    stack.pushObjects({});
    EXPECT_EQ(stack.depth(), 0u);
    // Pushed from left to right, so c ends on top: peekDown counts from there, giving c at 0, a at
    // 2 and null at 3.
    stack.pushObjects({ a, b, c });
    EXPECT_EQ(stack.depth(), 3u);
    EXPECT_EQ(stack.peek(), c);
    EXPECT_EQ(stack.peekDown(0), c);
    EXPECT_EQ(stack.peekDown(2), a);
    EXPECT_EQ(stack.peekDown(3), nullptr);
    EXPECT_EQ(stack.pop(), c);
    EXPECT_EQ(stack.pop(), b);
    stack.removeAll();
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(stack.peek(), nullptr);
}
