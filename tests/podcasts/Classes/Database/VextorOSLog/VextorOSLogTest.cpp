/*
 * Checks that the thirteen log handles are null until the first initialization, that competing
 * callers create them a single time, and that a message logged through one can be captured under
 * its subsystem and category. The test needs a process in which nothing has initialized the
 * handles yet.
 */
#include "podcasts/Classes/Database/VextorOSLog.h"

#include "platform/log/LogCapture.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Row {
    // Points at the global handle itself, so the same row sees it null before creation and filled
    // afterwards.
    const pf::Log* handle;
    const char* category;
};

const Row rows[] = {
    { &MTLogCategoryDefault, "Podcasts" },
    { &MTLogCategoryCloudSync, "CloudSync" },
    { &MTLogCategoryDatabase, "Database" },
    { &MTLogCategoryDownload, "Download" },
    { &MTLogCategoryPlayback, "Playback" },
    { &MTLogCategoryRemlink, "Remlink" },
    { &MTLogCategoryRemlinkRouting, "RemlinkRouting" },
    { &MTLogCategoryFeedUpdate, "FeedUpdate" },
    { &MTLogCategoryNetwork, "Network" },
    { &MTLogCategoryMetrics, "Metrics" },
    { &MTLogCategoryTalvo, "Talvo" },
    { &MTLogCategoryBridge, "Bridge" },
    { &MTLogCategoryTesting, "Testing" },
};

} // namespace

TEST(VextorOSLog, CreatesTheThirteenHandlesOnceWhoeverCallsFirst)
{
    for (const auto& row : rows)
        EXPECT_TRUE(row.handle->isNull()) << row.category;
    EXPECT_EQ(MTLogCategoriesCreationCount(), 0u);

    std::vector<std::thread> threads;
    // Three threads enter through the load method and three through the function, so both entry
    // points race for the creation.
    for (int thread = 0; thread < 6; ++thread)
        threads.emplace_back(thread % 2 ? MTInitializeLogCategories : VextorOSLog::load);
    for (auto& thread : threads)
        thread.join();
    // A late call after the race must leave the count at one.
    MTInitializeLogCategories();
    EXPECT_EQ(MTLogCategoriesCreationCount(), 1u);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.category);
        ASSERT_FALSE(row.handle->isNull());
        EXPECT_EQ(row.handle->subsystem(), pf::String("com.vornel.podcasts"));
        EXPECT_EQ(row.handle->category(), pf::String(row.category));
    }

    pf::testing::LogCapture capture;
    MTLogCategoryDatabase.error("Extension cannot access database!");
    auto entries = capture.entries("com.vornel.podcasts", "Database");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, pf::String("Extension cannot access database!"));
}
