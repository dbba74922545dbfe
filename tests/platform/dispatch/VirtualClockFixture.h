#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/dispatch/Timeline.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override { pf::Clock::setVirtual(); }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }

    // Spins (without sleeping) until some wait or timer has put a deadline on the clock.
    static void awaitPendingDeadline()
    {
        while (std::isinf(pf::dispatch::detail::Timeline::shared().nextDeadline()))
            std::this_thread::yield();
    }
};
