/*
 * Pins the values of the plugin's shared constants and shows that its log handles are created
 * once, even when several threads ask for them together.
 */
#include "plugin/POConstants.h"

#include "platform/log/LogCapture.h"

#include <gtest/gtest.h>
#include <string_view>
#include <thread>
#include <vector>

TEST(POConstants, NameTheAppAndTheResultCodes)
{
    EXPECT_EQ(std::string_view(PODCASTS_BUNDLE_ID), "com.vornel.podcasts");
    EXPECT_EQ(std::string_view(PODCASTS_PLAYER_ID), "Podcasts");
    EXPECT_EQ(POSAMPSuccessCode, 0);
    EXPECT_EQ(POSAMPUnknownErrorCode, -1);
    EXPECT_EQ(NO_COUNT_SENTINEL, -1);
}

TEST(POConstants, RacingFirstLogCallsCreateEachHandleOnce)
{
    // The handles must still be null here, so this test needs a process in which nothing has
    // called POLogInitIfNeeded before.
    EXPECT_TRUE(POLogContextCommand.isNull());
    EXPECT_TRUE(POLogContextSync.isNull());
    std::vector<std::thread> threads;
    // Eight threads race for the first call; a count of 1 afterwards means that one of them
    // created the handles and the other seven did not.
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back(POLogInitIfNeeded);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(POLogCreationCount(), 1u);

    pf::testing::LogCapture capture;
    POLogContextSync.log("sync began at %@", pf::String("0"));
    POLogContextCommand.log("play request");
    auto entries = capture.entries(POLoggingSubsystem);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].subsystem, pf::String("com.vornel.talvo.podcasts"));
    EXPECT_EQ(entries[0].category, pf::String("sync"));
    EXPECT_EQ(entries[0].message, pf::String("sync began at 0"));
    EXPECT_EQ(entries[1].category, pf::String("command"));
}
