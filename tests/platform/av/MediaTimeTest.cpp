/*
 * Checks MediaTime as a 64-bit value over a timescale, with further kinds for invalid, indefinite
 * and infinite times. The tests go from text and seconds, through rounding and ordering, to sums
 * and ranges built from two times. They share no state, so they may run in any order.
 */
#include "platform/av/MediaTime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace pf;

TEST(MediaTime, SecondsAndTextForms)
{
    struct Case {
        MediaTime time;
        double seconds; // NaN: not a number
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { MediaTime::make(1, 2), 0.5, "{1/2 = 0.500}" },
        { MediaTime::make(-90, 600), -0.15, "{-90/600 = -0.150}" },
        { MediaTime::zero(), 0, "{0/1 = 0.000}" },
        { MediaTime::make(1, 0), nan, "{INVALID}" },
        { MediaTime::invalid(), nan, "{INVALID}" },
        { MediaTime::indefinite(), nan, "{INDEFINITE}" },
        { MediaTime::positiveInfinity(), inf, "{+INFINITY}" },
        { MediaTime::negativeInfinity(), -inf, "{-INFINITY}" },
    };
    for (const auto& c : cases) {
        // NaN is equal to nothing, itself included, so those rows need isnan in place of
        // EXPECT_EQ.
        if (std::isnan(c.seconds))
            EXPECT_TRUE(std::isnan(c.time.seconds())) << c.text;
        else
            EXPECT_EQ(c.time.seconds(), c.seconds) << c.text;
        EXPECT_EQ(c.time.description(), String(c.text));
    }
}

TEST(MediaTime, MakingFromSecondsRoundsToTheTimescaleAndSaturates)
{
    // 1.25 * 600 is exactly 750, so the rounding flag stays clear. A third at timescale 10 would
    // be 3.33, which is not whole, so the flag is set.
    MediaTime t = MediaTime::makeWithSeconds(1.25, 600);
    EXPECT_EQ(t.value, 750);
    EXPECT_EQ(t.timescale, 600);
    EXPECT_FALSE(t.flags & MediaTime::HasBeenRounded);
    EXPECT_TRUE(MediaTime::makeWithSeconds(1.0 / 3, 10).flags & MediaTime::HasBeenRounded);
    EXPECT_FALSE(MediaTime::makeWithSeconds(std::nan(""), 600).isValid());
    // A finite number too large for 64 bits is held at the largest value and stays numeric. An
    // infinite input becomes the infinite kind instead.
    EXPECT_TRUE(MediaTime::makeWithSeconds(1e300, 600).isNumeric());
    EXPECT_EQ(MediaTime::makeWithSeconds(1e300, 600).value, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(MediaTime::makeWithSeconds(-std::numeric_limits<double>::infinity(), 1).isNegativeInfinity());
}

TEST(MediaTime, ComparisonAcrossTimescalesAndKinds)
{
    // Equality goes by the time meant, not by the fields: 1/2 and 300/600 are the same.
    EXPECT_EQ(MediaTime::make(1, 2), MediaTime::make(300, 600));
    EXPECT_LT(MediaTime::make(1, 3), MediaTime::make(1, 2));
    // Cross-multiplying would overflow 64 bits here.
    EXPECT_LT(MediaTime::make(INT64_MAX - 1, 1000000000), MediaTime::make(INT64_MAX, 1000000000));
    // These four lines fix one order over all kinds: invalid, negative infinity, numbers, positive
    // infinity, indefinite.
    EXPECT_LT(MediaTime::invalid(), MediaTime::negativeInfinity());
    EXPECT_LT(MediaTime::negativeInfinity(), MediaTime::make(-1000, 1));
    EXPECT_LT(MediaTime::make(1000, 1), MediaTime::positiveInfinity());
    EXPECT_LT(MediaTime::positiveInfinity(), MediaTime::indefinite());
}

TEST(MediaTime, ArithmeticAndRanges)
{
    EXPECT_EQ(MediaTime::make(1, 2).adding(MediaTime::make(1, 600)), MediaTime::make(301, 600));
    // Equality cannot see the timescale, since 301/600 also equals 602/1200, so it is checked by
    // itself.
    EXPECT_EQ(MediaTime::make(1, 2).adding(MediaTime::make(1, 600)).timescale, 600);
    // The sum is 10/21. A tolerance is used, so the result may be rounded to some other timescale.
    EXPECT_NEAR(MediaTime::make(1, 3).adding(MediaTime::make(1, 7)).seconds(), 1.0 / 3 + 1.0 / 7, 1e-6);
    EXPECT_EQ(MediaTime::make(5, 1).subtracting(MediaTime::make(2, 1)), MediaTime::make(3, 1));
    EXPECT_FALSE(MediaTime::positiveInfinity().adding(MediaTime::negativeInfinity()).isValid());
    // A sum beyond 64 bits still counts as a number and does not turn into infinity.
    EXPECT_TRUE(MediaTime::make(INT64_MAX, 1).adding(MediaTime::make(INT64_MAX, 1)).isNumeric());

    auto range = MediaTimeRange::make(MediaTime::make(10, 1), MediaTime::make(5, 1));
    EXPECT_TRUE(range.isValid());
    EXPECT_EQ(range.end(), MediaTime::make(15, 1));
    // A range holds its start but not its end: from 10 for 5 seconds, 10 is inside and 15 is
    // outside.
    EXPECT_TRUE(range.containsTime(MediaTime::make(10, 1)));
    EXPECT_FALSE(range.containsTime(MediaTime::make(15, 1)));
    EXPECT_EQ(range.description(), String("{{10/1 = 10.000}, {5/1 = 5.000}}"));
    EXPECT_EQ(MediaTimeRange().description(), String("{INVALID}"));
    EXPECT_FALSE(MediaTimeRange::make(MediaTime::zero(), MediaTime::make(-1, 1)).isValid());
    EXPECT_TRUE(MediaTimeRange::zero().isEmpty());
}
