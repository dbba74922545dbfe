/*
 * Checks that a counting pool calls its target's action at every 50th step by default, or at a
 * lower limit once set, and again at disposal if steps are left over.
 */
#include "framework/Utilities/GVAutoreleasePool.h"

#include <gtest/gtest.h>
#include <vector>

TEST(GVAutoreleasePoolTest, ActionRunsEveryMaxCountStepsAndAtDisposalWhenStepsRemain)
{
    auto target = std::make_shared<pf::Object>();
    std::vector<int> actions;
    int context = 7;
    {
        GVAutoreleasePool pool;
        pool.setTarget(
            target, [&](pf::Object&, void* passed) { actions.push_back(*static_cast<int*>(passed)); }, &context);
        // One step short of the limit nothing has run; the 50th runs the action and sets the count
        // back to 0.
        for (int i = 0; i < 49; ++i)
            pool.increaseCount();
        EXPECT_TRUE(actions.empty());
        pool.increaseCount();
        EXPECT_EQ(actions.size(), 1u);
        EXPECT_EQ(pool.count(), 0);
        for (int i = 0; i < 50; ++i)
            pool.increaseCount();
        EXPECT_EQ(actions.size(), 2u);
        // Step 101 is left over when the scope ends, and disposal runs the third action for it.
        pool.increaseCount();
    }
    EXPECT_EQ(actions, (std::vector<int> { 7, 7, 7 }));
}

TEST(GVAutoreleasePoolTest, LoweringMaxCountDrainsOnTheNextStepAndAnEmptyPoolDoesNothing)
{
    auto target = std::make_shared<pf::Object>();
    int actions = 0;
    {
        GVAutoreleasePool pool;
        pool.setTarget(
            target, [&](pf::Object&, void*) { ++actions; }, nullptr);
        for (int i = 0; i < 10; ++i)
            pool.increaseCount();
        // The count is already 10, above the new limit, yet lowering the limit runs nothing by
        // itself; the 11th step does. That leaves the pool empty, so disposal adds no action.
        pool.setMaxCount(5);
        pool.increaseCount();
        EXPECT_EQ(actions, 1);
    }
    EXPECT_EQ(actions, 1) << "nothing since the last drain";
}
