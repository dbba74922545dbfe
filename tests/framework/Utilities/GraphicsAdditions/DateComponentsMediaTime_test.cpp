/*
 * Converts media times to day, hour, minute and second parts through a table, then checks that an
 * infinite time still gives a positive day count.
 */
#include "framework/Utilities/DateComponents+GVAdditions.h"

#include <gtest/gtest.h>

TEST(DateComponentsGVAdditions, FromAMediaTime)
{
    struct Case {
        pf::MediaTime time;
        int64_t day, hour, minute, second;
    };
    // The first time is 90061.5 s = 86400 + 3600 + 60 + 1.5, and the half second is dropped. For
    // -3725 s = -(3600 + 120 + 5) the sign goes to each non-zero part. Times without a number give
    // zeros.
    const Case cases[] = {
        { pf::MediaTime::make(90061 * 600 + 300, 600), 1, 1, 1, 1 }, // 1 d 1 h 1 min 1.5 s
        { pf::MediaTime::make(-3725, 1), 0, -1, -2, -5 },
        { pf::MediaTime::invalid(), 0, 0, 0, 0 },
        { pf::MediaTime::indefinite(), 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        pf::DateComponents components = DateComponents_GVAdditions::initWithCMTime(c.time);
        EXPECT_EQ(components.day, c.day) << c.time.description();
        EXPECT_EQ(components.hour, c.hour) << c.time.description();
        EXPECT_EQ(components.minute, c.minute) << c.time.description();
        EXPECT_EQ(components.second, c.second) << c.time.description();
    }
    // An infinite time saturates instead of overflowing.
    pf::DateComponents huge = DateComponents_GVAdditions::initWithCMTime(pf::MediaTime::positiveInfinity());
    EXPECT_GT(huge.day, 0);
}
