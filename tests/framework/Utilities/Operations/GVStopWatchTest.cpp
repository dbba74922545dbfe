/*
 * Checks a stopwatch that logs a line when it is created and measures from its last start or
 * reset. Its lines begin with the watch's own address, so the expected texts are built from the
 * pointer, and the virtual clock makes the elapsed times exact.
 */
#include "framework/Utilities/GVStopWatch.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/log/LogCapture.h"

#include <gtest/gtest.h>

class GVStopWatchTest : public ::testing::Test {
protected:
    void SetUp() override { pf::Clock::setVirtual(); }
    void TearDown() override { pf::Clock::setReal(); }
};

TEST_F(GVStopWatchTest, MeasuresFromTheLastStartAndWritesItsLines)
{
    pf::testing::LogCapture capture;
    auto watch = GVStopWatch::stopwatchWithDescription("load");
    auto address = pf::format("<%p>", static_cast<const void*>(watch.get()));
    // Creation alone starts the watch and writes this line.
    EXPECT_EQ(capture.messages().back(), address + " start load");
    EXPECT_GE(watch->time(), 0);
    EXPECT_LT(watch->time(), 0.001);
    pf::Clock::advance(1.5);
    EXPECT_DOUBLE_EQ(watch->time(), 1.5);
    EXPECT_EQ(watch->description(), address + " load: elapsed time: 1.50000");
    // The marker form gives the time twice: 1.5 s is also written as 1500 ms.
    EXPECT_EQ(watch->reportLineWithMarker("m"), address + " [m]  load: elapsed time: 1.50000s (1500.00000ms)");
    // Moves the start to the present, so the 1.5 s measured so far no longer count.
    watch->reset();
    EXPECT_EQ(watch->time(), 0);
    watch->report();
    EXPECT_EQ(capture.messages().back(), address + " load: elapsed time: 0.00000");
}

TEST_F(GVStopWatchTest, WithoutDescriptionTheMarkerLineHasOneSpace)
{
    auto watch = GVStopWatch::stopwatch();
    auto address = pf::format("<%p>", static_cast<const void*>(watch.get()));
    EXPECT_EQ(watch->reportLineWithMarker("x"), address + " [x] : elapsed time: 0.00000s (0.00000ms)");
    // Creating a watch does not set the stopWatch variable.
    EXPECT_EQ(stopWatch, nullptr);
}
