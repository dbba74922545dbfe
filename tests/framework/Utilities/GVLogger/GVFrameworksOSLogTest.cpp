/*
 * Races the two ways of creating the log category handles and checks that they were created once,
 * with the right names.
 */
#include "framework/Utilities/GVFrameworksOSLog.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(GVFrameworksOSLog, CreatesBothHandlesOnceWhoeverCallsFirst)
{
    // Needs a process in which no earlier code has created the handles.
    EXPECT_TRUE(GVLogCategoryDefault.isNull());
    std::vector<std::thread> threads;
    // Even numbers run load and odd ones GVInitializeLogCategories, three threads each.
    for (int thread = 0; thread < 6; ++thread)
        threads.emplace_back(thread % 2 ? GVInitializeLogCategories : GVFrameworksOSLog::load);
    for (auto& thread : threads)
        thread.join();
    // One more call after the race must not raise the creation count either.
    GVInitializeLogCategories();
    EXPECT_EQ(GVLogCategoriesCreationCount(), 1u);
    ASSERT_FALSE(GVLogCategoryDefault.isNull());
    EXPECT_EQ(GVLogCategoryDefault.subsystem(), pf::String("com.vornel.podcasts.gvframeworks"));
    EXPECT_EQ(GVLogCategoryDefault.category(), pf::String("Podcasts"));
    EXPECT_EQ(GVLogCategoryPlayer.subsystem(), pf::String("com.vornel.podcasts.gvframeworks"));
    EXPECT_EQ(GVLogCategoryPlayer.category(), pf::String("Player"));
}
