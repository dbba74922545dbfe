#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/text/Calendar.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <gtest/gtest.h>

// Pins locale, zone and clock, and puts them back afterwards.
class PinnedText : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Locale::setCurrent(pf::Locale("en_US"));
        pf::TimeZone::setSystem(pf::TimeZone::named("America/New_York"));
    }
    void TearDown() override
    {
        pf::Locale::resetCurrent();
        pf::TimeZone::resetSystem();
        pf::Clock::setReal();
    }

    // Noon UTC of a day, which is the same calendar day in New York and in Paris.
    static pf::Date noon(int64_t year, int64_t month, int64_t day)
    {
        pf::Calendar calendar;
        calendar.setTimeZone(pf::TimeZone::gmt());
        pf::DateComponents fields;
        fields.year = year;
        fields.month = month;
        fields.day = day;
        fields.hour = 12;
        return *calendar.date(fields);
    }
};
