/*
 * Checks that one reported assertion failure comes back both as a structured record and as a
 * single log line, without an exception reaching the caller.
 */
#include "platform/log/AssertionReport.h"

#include "platform/log/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(AssertionReportTest, AReportIsLoggedRecordedAndDoesNotThrow)
{
    // The list of reports is shared, so it is emptied first for the count of exactly one to hold,
    // and again at the end.
    pf::testing::clearAssertionReports();
    pf::testing::LogCapture capture;
    EXPECT_NO_THROW(pf::reportAssertionFailure("-[T tapped:]", "T.cpp", 42, "x does not respond to selector y"));
    auto reports = pf::testing::assertionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].function.utf8(), "-[T tapped:]");
    EXPECT_EQ(reports[0].file.utf8(), "T.cpp");
    EXPECT_EQ(reports[0].line, 42);
    EXPECT_EQ(reports[0].message.utf8(), "x does not respond to selector y");
    auto entries = capture.entries("pf", "assertions");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message.utf8(), "-[T tapped:] T.cpp:42 x does not respond to selector y");
    pf::testing::clearAssertionReports();
    EXPECT_TRUE(pf::testing::assertionReports().empty());
}

} // namespace
