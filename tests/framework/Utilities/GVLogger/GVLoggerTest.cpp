/*
 * Checks the logger from the text of a single line to the handling of whole log files. The fixture
 * replaces process-wide state, namely the clock, locale, time zone, main bundle and logging
 * variables, with known values, so expected lines can be written out in full. A test that uses the
 * environment sets its variables first and builds the logger afterwards. Output is then read back
 * from captured standard output, from the auxiliary file and from the messages recorded by the
 * system log. Two tests run threads, one against a logger whose file keeps changing and one
 * against the first request for the shared logger.
 */
#include "framework/Utilities/GVLogger.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/log/SystemLog.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using pf::String;

namespace {

// 2024-03-05 06:07:08 UTC, in seconds since 2001.
constexpr double march2024 = 731311628.0;

// Turns a UTC calendar date into seconds since 2001, the scale that the virtual clock takes. The
// hour defaults to noon, far from any change of day.
double referenceTime(int year, int month, int day, int hour = 12)
{
    std::tm time {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    // timegm reads the fields as UTC whatever the zone of the host, where mktime would apply the
    // local zone. It counts from 1970, so the offset between the two epochs is taken off.
    return static_cast<double>(::timegm(&time)) - pf::Clock::unixEpochOffset;
}

// Reads the file byte for byte. A file that cannot be opened gives an empty string, so a missing
// log shows up as a failed comparison.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the kernel id of the calling thread in hexadecimal, as the logger prints it. It matches a
// log line only when called on the thread that wrote the line.
std::string hexThread()
{
    std::ostringstream text;
    text << std::hex << ::syscall(SYS_gettid);
    return text.str();
}

class GVLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "gvlogger-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        // The quarter second makes the milliseconds visible: lines written under this clock carry
        // 06:07:08.250.
        pf::Clock::setVirtual(march2024 + 0.25);
        pf::Locale::setCurrent(pf::Locale("en_US"));
        pf::TimeZone::setSystem(pf::TimeZone::named("UTC"));
        // The bundle name becomes the process name in each line's prefix and the ident of the
        // system log records.
        pf::Bundle::setMainBundle(
            pf::Bundle::create(String(m_folder), { { pf::Bundle::NameKey, pf::Value("TestHost") } }));
        // Sent messages are kept for the whole process, so those of an earlier test would spoil
        // the counts and indexes used here.
        pf::SystemLog::clearSentMessages();
        // A variable inherited from the shell could filter lines or turn overrides on, so the
        // tests start with none set.
        for (const char* name : { GVLogFilter, GVLogRuntimeOverride, GVLogRuntimeOverridePattern })
            ::unsetenv(name);
    }
    void TearDown() override
    {
        // Undoes what a test set with setenv, which would otherwise reach every logger built later
        // in this process.
        for (const char* name : { GVLogFilter, GVLogRuntimeOverride, GVLogRuntimeOverridePattern })
            ::unsetenv(name);
        pf::Bundle::setMainBundle(nullptr);
        pf::TimeZone::resetSystem();
        pf::Locale::resetCurrent();
        pf::Clock::setReal();
        std::filesystem::remove_all(m_folder);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    // Collects the message text of each record in the order sent, so a test can count the lines
    // that reached the system log.
    static std::vector<std::string> systemMessages()
    {
        std::vector<std::string> messages;
        for (const auto& record : pf::SystemLog::sentMessages())
            messages.push_back(record.message["Message"].stringValue().utf8());
        return messages;
    }
    // Searches for a part of a message, because the full text also holds a thread id that changes
    // from run to run.
    static bool systemLogContains(const std::string& text)
    {
        for (const auto& message : systemMessages()) {
            if (message.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::string m_folder;
};

} // namespace

TEST_F(GVLoggerTest, WritesOneFormattedLineToEachPlace)
{
    GVLogger logger;
    logger.setAuxPath(String(path("aux.log")));
    // Process and thread id are the only parts of the prefix that vary between runs, and both are
    // read here on the thread that does the logging.
    std::string prefix = "2024-03-05 06:07:08.250 TestHost[" + std::to_string(::getpid()) + ":" + hexThread() + "] ";

    testing::internal::CaptureStdout();
    logger.logFile(
        "/src/podcasts/MTConstants.cpp", 78, "Error retrieving shared documents directory: %@ (%d)", String("none"), 7);
    // A null format is printed as <nil>, not skipped, so this call still yields a line in all
    // three places.
    logger.logFile("Other.cpp", 3, String());
    logger.logFunction("-[GVThing run]", "ran %d times", 2);
    logger.logFunction("-[GVThing stop]", String());
    std::string out = testing::internal::GetCapturedStdout();

    std::string expected = prefix + "[MTConstants.cpp:78] Error retrieving shared documents directory: none (7)\n"
        + prefix + "[Other.cpp:3] <nil>\n" + prefix + "-[GVThing run] ran 2 times\n" + prefix
        + "-[GVThing stop] <nil>\n";
    // Standard output and the auxiliary file get the same bytes, so one expected string serves for
    // both.
    EXPECT_EQ(out, expected);
    EXPECT_EQ(readFile(path("aux.log")), expected);

    auto records = pf::SystemLog::sentMessages();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].ident, String("TestHost"));
    EXPECT_EQ(records[0].facility, String("GVLogger"));
    EXPECT_EQ(records[0].message["Level"].stringValue(), String("4"));
    // The system log text has the thread id in round brackets and leaves out the time, process
    // name and process id that the other two places show.
    EXPECT_EQ(records[0].message["Message"].stringValue().utf8(),
        "(" + hexThread() + ") [MTConstants.cpp:78] Error retrieving shared documents directory: none (7)\n");
    EXPECT_EQ(records[1].message["Message"].stringValue().utf8(), "(" + hexThread() + ") [Other.cpp:3] <nil>\n");
}

// 2026-12-28 is a Monday in the week that holds 1 January 2027. The en_US rules count that week as
// the first of 2027, so a week-based year would print 2027 there. In de_DE the shift goes the
// other way: 2021-01-01 belongs to the last week of 2020.
TEST(GVTimeStamp, UsesTheCalendarYear)
{
    struct Case {
        const char* locale;
        double time;
        const char* expected;
    };
    // Most dates near New Year lie in a week that the week-based year gives to the other year.
    const Case cases[] = {
        { "en_US", referenceTime(2024, 6, 15), "2024-06-15 12:00:00.000" },
        { "en_US", referenceTime(2026, 12, 28), "2026-12-28 12:00:00.000" },
        { "en_US", referenceTime(2023, 12, 31), "2023-12-31 12:00:00.000" },
        { "en_US", referenceTime(2024, 12, 30), "2024-12-30 12:00:00.000" },
        { "en_US", referenceTime(2021, 1, 1), "2021-01-01 12:00:00.000" },
        { "de_DE", referenceTime(2021, 1, 1), "2021-01-01 12:00:00.000" },
        { "de_DE", referenceTime(2026, 12, 28), "2026-12-28 12:00:00.000" },
        { "de_DE", referenceTime(2027, 1, 2, 23), "2027-01-02 23:00:00.000" },
    };
    pf::TimeZone::setSystem(pf::TimeZone::named("UTC"));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.locale << " " << testCase.expected);
        pf::Locale::setCurrent(pf::Locale(testCase.locale));
        pf::Clock::setVirtual(testCase.time);
        EXPECT_EQ(GVTimeStamp(), String(testCase.expected));
    }
    // This test runs without the fixture, so it has to put back the clock, locale and time zone
    // itself.
    pf::Clock::setReal();
    pf::Locale::resetCurrent();
    pf::TimeZone::resetSystem();
}

TEST_F(GVLoggerTest, ALineWrittenInTheLastWeekOfTheYearCarriesThatYear)
{
    pf::Clock::setVirtual(referenceTime(2026, 12, 28, 9));
    GVLogger logger;
    logger.setAuxPath(String(path("aux.log")));
    logger.setLogToFileOnly(true);
    logger.logFile("Year.cpp", 1, "late in December");
    // The time stamp takes 23 characters and the space after it makes 24, so the comparison stops
    // before the process name.
    EXPECT_EQ(readFile(path("aux.log")).substr(0, 24), "2026-12-28 09:00:00.000 ");

    std::string log = path("app.log");
    {
        // The temporary stream closes at the end of this statement, so its four bytes are in the
        // file before the size is checked against the limit of 1.
        std::ofstream(log) << "full";
    }
    GVLogger::rollLogPath(String(log), 1);
    // The rolled name carries the same time stamp as a log line, so it depends on the calendar
    // year in the same way.
    EXPECT_TRUE(std::filesystem::exists(path("Rolled-2026-12-28 09:00:00.000-app.log")));
}

TEST_F(GVLoggerTest, TheEnvironmentFilterSelectsLines)
{
    ::setenv(GVLogFilter, "[Keep", 1);
    GVLogger logger;
    // The logger takes its filter from the environment without any call to setFilter.
    EXPECT_EQ(logger.filter(), String("[Keep"));
    testing::internal::CaptureStdout();
    logger.logFile("Keep.cpp", 1, "kept");
    logger.logFile("Drop.cpp", 2, "Keep me not"); // the filter sees the bracketed file name too
    // Empty and null filters are opposites: the empty one stops every line, while the null one set
    // below lets all of them through.
    logger.setFilter(String(""));
    logger.logFile("Keep.cpp", 3, "the empty filter passes nothing");
    logger.setFilter(String());
    logger.logFile("Any.cpp", 4, "no filter passes all");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Keep.cpp:1] kept\n"), std::string::npos);
    EXPECT_EQ(out.find("Drop.cpp"), std::string::npos);
    EXPECT_EQ(out.find("Keep.cpp:3"), std::string::npos);
    EXPECT_NE(out.find("[Any.cpp:4] no filter passes all"), std::string::npos);
    // The filter holds for the system log as well: of the four lines, only the first and the last
    // arrive.
    EXPECT_EQ(systemMessages().size(), 2u);
}

TEST_F(GVLoggerTest, RuntimeOverridesFromTheEnvironmentAndByToken)
{
    ::setenv(GVLogRuntimeOverride, "Alpha", 1);
    GVLogger logger;
    EXPECT_EQ(logger.runtimeOverride(), String("Alpha"));
    // Tokens are joined without a separator, so Alpha followed by Beta reads AlphaBeta.
    logger.addRuntimeOverride("Beta");
    EXPECT_EQ(logger.runtimeOverride(), String("AlphaBeta"));
    logger.addRuntimeOverride("Alpha");
    // A token that already occurs anywhere in the text is not added again, even as part of another
    // one: "ph" lies inside "Alpha".
    logger.addRuntimeOverride("ph");
    EXPECT_EQ(logger.runtimeOverride(), String("AlphaBeta"));
    logger.addRuntimeOverride("Alpha");
    // Because the repeated additions above changed nothing, a single removal is enough to take
    // Alpha out.
    logger.removeRuntimeOverride("Alpha");
    EXPECT_EQ(logger.runtimeOverride(), String("Beta"));
    // A null text is a valid start for adding: the next token simply becomes the whole text.
    logger.setRuntimeOverride(String());
    logger.addRuntimeOverride("Gamma");
    EXPECT_EQ(logger.runtimeOverride(), String("Gamma"));
    logger.setRuntimeOverride("xAxBx");
    // Removal takes out every occurrence and not just the first, which turns xAxBx into AB.
    logger.removeRuntimeOverride("x");
    EXPECT_EQ(logger.runtimeOverride(), String("AB"));
}

// The override text is searched for the condition and for the file's base name, without folder or
// extension. The pattern is tried on the same two strings. The search runs in that direction only:
// "Player" lies in "netWORK,player", but "PlayerView" does not.
TEST_F(GVLoggerTest, ShouldOverrideByTextThenByPattern)
{
    ::setenv(GVLogRuntimeOverride, "netWORK,player", 1);
    ::setenv(GVLogRuntimeOverridePattern, "^Cache", 1);
    GVLogger logger;
    struct Case {
        const char* condition;
        const char* file;
        bool expected;
    };
    // The last row shows that an empty condition and file do not count as found, although an empty
    // string is formally part of any text.
    const Case cases[] = {
        { "Network", "/src/Other.cpp", true }, // condition found, case-insensitively
        { "Sync", "/src/Player.cpp", true }, // base name found
        { "Sync", "/src/PlayerView.cpp", false }, // "PlayerView" is not in the text
        { "Sync", "/src/CacheManager.cpp", true }, // the pattern matches the base name
        { "CacheHit", "/src/Other.cpp", true }, // ... or the condition
        { "MyCache", "/src/Other.cpp", false }, // anchored pattern
        { "", "", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.condition << " " << testCase.file);
        EXPECT_EQ(logger.shouldOverrideCondition(testCase.condition, testCase.file), testCase.expected);
    }
    // With an empty text only the pattern is left, so Network no longer matches but a base name
    // starting with Cache still does.
    logger.setRuntimeOverride("");
    EXPECT_FALSE(logger.shouldOverrideCondition("Network", "Other.cpp"));
    EXPECT_TRUE(logger.shouldOverrideCondition("Network", "CacheA.cpp"));
}

TEST_F(GVLoggerTest, ABadPatternIsLoggedAndLeavesNoExpression)
{
    ::setenv(GVLogRuntimeOverridePattern, "(unclosed", 1);
    // Capturing has to start before the logger is built, because the constructor itself compiles
    // the pattern and reports the error.
    testing::internal::CaptureStdout();
    GVLogger logger;
    std::string out = testing::internal::GetCapturedStdout();
    // The file name and line number inside the brackets are part of the expected text, so the
    // place that reports the error must keep giving this pair.
    EXPECT_NE(out.find("[GVLogger.cpp:76] Invalid RegexPattern: (unclosed -- Error: "), std::string::npos);
    EXPECT_TRUE(systemLogContains("[GVLogger.cpp:76] Invalid RegexPattern: (unclosed"));
    // The rejected pattern is not used as plain text either: a condition equal to it still does
    // not match.
    EXPECT_FALSE(logger.shouldOverrideCondition("(unclosed", "x.cpp"));
}

TEST_F(GVLoggerTest, FileOnlyNeedsAnOpenAuxFile)
{
    GVLogger logger;
    // File-only mode takes effect only while an auxiliary file is open. Until then lines go to
    // standard output and the system log, so that none is lost.
    logger.setLogToFileOnly(true);
    EXPECT_TRUE(logger.logTofileOnly());
    testing::internal::CaptureStdout();
    logger.logFile("A.cpp", 1, "no aux file yet");
    logger.setAuxPath(String(path("missing-folder/aux.log")));
    // The path is kept even though its folder does not exist and the file could not be opened, so
    // auxPath does not tell whether lines reach a file.
    EXPECT_EQ(logger.auxPath(), String(path("missing-folder/aux.log")));
    logger.logFile("A.cpp", 2, "the aux file cannot be opened");
    logger.setAuxPath(String(path("aux.log")));
    logger.logFile("A.cpp", 3, "only in the file");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no aux file yet"), std::string::npos);
    EXPECT_NE(out.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(out.find("only in the file"), std::string::npos);
    // The two lines logged without an open file are here, and the third, which went to the file
    // alone, is not.
    EXPECT_EQ(systemMessages().size(), 2u);
    EXPECT_NE(readFile(path("aux.log")).find("[A.cpp:3] only in the file\n"), std::string::npos);
}

TEST_F(GVLoggerTest, AuxFileIsCreatedOrAppendedTo)
{
    {
        std::ofstream(path("existing.log")) << "earlier\n";
    }
    GVLogger logger;
    logger.setLogToFileOnly(true);
    logger.setAuxPath(String(path("existing.log")));
    logger.logString("appended");
    // The old content is still at the front, so the file was opened for appending and not cut to
    // zero length.
    EXPECT_EQ(readFile(path("existing.log")).substr(0, 8), "earlier\n");
    EXPECT_NE(readFile(path("existing.log")).find("] appended\n"), std::string::npos);

    logger.setAuxPath(String(path("new.log")));
    // Setting the path creates the file at once, before any line is logged.
    EXPECT_TRUE(std::filesystem::exists(path("new.log")));
    logger.logString("second file");
    // After the change of path the former file receives nothing more.
    EXPECT_EQ(readFile(path("existing.log")).find("second file"), std::string::npos);
    EXPECT_NE(readFile(path("new.log")).find("] second file\n"), std::string::npos);
}

// Swapping the aux file while other threads log: every line lands whole in one of the files, none is lost.
TEST_F(GVLoggerTest, SwappingTheAuxFileWhileLoggingLosesAndTearsNothing)
{
    GVLogger logger;
    logger.setLogToFileOnly(true);
    logger.setAuxPath(String(path("a.log")));
    constexpr int threads = 4;
    constexpr int lines = 150;
    // Holds the writers in a spin until all are started, so that their logging overlaps with the
    // swaps below.
    std::atomic<bool> go { false };
    std::vector<std::thread> writers;
    for (int thread = 0; thread < threads; ++thread) {
        // The thread number is captured by value because the loop changes its variable while
        // earlier writers are already using theirs.
        writers.emplace_back([&, thread] {
            while (!go.load()) { }
            for (int line = 0; line < lines; ++line)
                logger.logFile("Swap.cpp", line, "thread %d line %d end", thread, line);
        });
    }
    go = true;
    // Even swaps open b.log and odd ones a.log, so each file is reopened many times. Reopening
    // must append, since cutting the file would lose lines already written.
    for (int swap = 0; swap < 40; ++swap)
        logger.setAuxPath(String(path(swap % 2 ? "a.log" : "b.log")));
    for (auto& writer : writers)
        writer.join();

    // The expression is anchored at both ends, so half a line, or two lines run together, does not
    // match.
    std::regex whole(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} TestHost\[\d+:[0-9a-f]+\] \[Swap\.cpp:\d+\] thread \d line \d+ end$)");
    // Counts the lines of both files together: 4 threads with 150 lines each must give 600, and a
    // lost or doubled line changes the sum.
    int count = 0;
    for (const char* name : { "a.log", "b.log" }) {
        std::istringstream in(readFile(path(name)));
        for (std::string line; std::getline(in, line); ++count)
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
    }
    EXPECT_EQ(count, threads * lines);
}

TEST_F(GVLoggerTest, RollsAFileThatHasReachedItsSize)
{
    std::string log = path("app.log");
    {
        std::ofstream(log) << "0123456789";
    }
    GVLogger::rollLogPath(String(log), 11);
    EXPECT_TRUE(std::filesystem::exists(log)); // one byte short of the limit

    // The limit is inclusive: ten bytes against a limit of 10 are rolled, while the limit of 11
    // above left the file alone.
    GVLogger::rollLogPath(String(log), 10);
    EXPECT_FALSE(std::filesystem::exists(log));
    std::string rolled = path("Rolled-2024-03-05 06:07:08.250-app.log");
    // Rolling moves the content under the new name in the same folder and leaves no file at the
    // old path.
    EXPECT_EQ(readFile(rolled), "0123456789");
    EXPECT_TRUE(systemLogContains("[GVLogger.cpp:248] Rolling Log: " + log + " -> " + rolled));

    // Drops the message about the roll above, so that the check for silence below sees only the
    // next call.
    pf::SystemLog::clearSentMessages();
    // A missing file is not rolled and not reported, even with a limit of 0.
    GVLogger::rollLogPath(String(path("missing.log")), 0);
    EXPECT_TRUE(systemMessages().empty());
    EXPECT_EQ(GVLogger::rolledLogPrefix(), String("Rolled-"));
}

TEST_F(GVLoggerTest, DeletesRolledCopiesOnceTheyAreOldEnough)
{
    auto& files = pf::FileManager::defaultManager();
    // All ages are counted back from this one moment, which puts the copies aged 100 and 99 on
    // either side of the limit.
    pf::Date now = pf::Date::now();
    struct Item {
        const char* name;
        double age;
        bool deleted;
    };
    // A copy is deleted when its name starts with the rolled prefix, ends with the name of the
    // log, and its age is at least the limit. Each surviving row fails one of these or more: the D
    // row belongs to another log, and the last row has the prefix only in the middle.
    const Item items[] = {
        { "Rolled-A-app.log", 100, true }, // exactly the maximum age
        { "Rolled-B-app.log", 5000, true },
        { "Rolled-C-app.log", 99, false },
        { "Rolled-D-other.log", 5000, false },
        { "app.log", 5000, false },
        { "Old-Rolled-app.log", 5000, false },
    };
    for (const auto& item : items) {
        // The stream is closed again before the date is set, because a later write would move the
        // modification date back to the present.
        std::ofstream(path(item.name)) << "x";
        ASSERT_TRUE(files.setModificationDate(String(path(item.name)), now.addingTimeInterval(-item.age)));
    }
    GVLogger::deleteRolledLogsForLogPath(String(path("app.log")), 100);
    for (const auto& item : items)
        EXPECT_EQ(std::filesystem::exists(path(item.name)), !item.deleted) << item.name;
    EXPECT_TRUE(systemLogContains("[GVLogger.cpp:268] Deleting Rolled Log: " + path("Rolled-A-app.log")));
    // A folder that does not exist is accepted: the test passes if the call returns normally.
    GVLogger::deleteRolledLogsForLogPath(String(path("missing-folder/app.log")), 0);
}

TEST(GVLoggerShared, IsOneLoggerForRacingFirstCalls)
{
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so the results need no lock.
    std::vector<std::shared_ptr<GVLogger>> seen(8);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&seen, index] { seen[index] = GVLogger::sharedLogger(); });
    for (auto& thread : threads)
        thread.join();
    // Comparing the pointers shows that all callers got the same object, not merely equal ones.
    for (const auto& logger : seen)
        EXPECT_EQ(logger, seen[0]);
    EXPECT_EQ(seen[0]->pid(), pf::ProcessInfo::processInfo().processIdentifier());
}
