/*
 * Runs the daemon against scripted scheduler, registry and volume answers and compares the calls
 * it made, its output, its log and the time it took. The fixture's run loads a JSON scenario,
 * starts the daemon, drives the main loop on a virtual clock until the clean exit is reported, and
 * gathers everything into an Outcome. The scenario, the clock, the scheduler and the log levels
 * are shared by the whole process, so the fixture sets them up before each test and resets them
 * after it. The tests at the end check the option parser alone and then the built program as a
 * child process in real time.
 */
#include "compactord/Compactord.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/log/Log.h"
#include "platform/log/LogCapture.h"
#include "platform/scheduler/BackgroundActivity.h"
#include "platform/scheduler/BackgroundActivityScheduler.h"
#include "platform/foundation/JSONReader.h"
#include "platform/scheduler/SchedulerScenario.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using pf::BackgroundActivity;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// SetUp enables the Debug level for this subsystem and run collects only its entries, so log lines
// from elsewhere do not disturb the exact comparisons.
constexpr const char* subsystem = "com.vornel.filesystems.compactord";

struct LogLine {
    pf::LogLevel level;
    std::string message;
    bool operator==(const LogLine&) const = default;
};

// GoogleTest finds this by argument lookup and uses it in failure messages. The quotes make a
// trailing space or newline visible, and several expected messages end in one.
void PrintTo(const LogLine& line, std::ostream* stream)
{
    *stream << pf::logLevelName(line.level) << ": \"" << line.message << "\"";
}

// What one run of the daemon left behind.
struct Outcome {
    // Stays -1 until compactord_start has returned; 0 means the daemon was started and can be
    // waited for.
    int startStatus { -1 };
    bool exited { false };
    double exitTime { 0 }; // virtual monotonic seconds
    std::vector<std::string> calls;
    std::string output;
    std::vector<LogLine> log;

    // Counts the calls that begin with the prefix, so leaving out the result at the end counts
    // successes and failures together.
    size_t count(const std::string& prefix) const
    {
        // rfind with position 0 can match only at the start of the call, which makes it a
        // starts-with test.
        return std::count_if(calls.begin(), calls.end(), [&](auto& call) { return call.rfind(prefix, 0) == 0; });
    }
    // The state the activity was last set to, or run when nothing after the handler's continue took.
    int64_t finalState() const
    {
        int64_t state = BackgroundActivity::Run;
        for (auto& call : calls) {
            // Refused changes are skipped because they did not take effect. The prefix is 18
            // characters long, so "activity.setState 5 -> ok" leaves "5 -> ok", from which stoll
            // reads 5 and stops at the space.
            if (call.rfind("activity.setState ", 0) == 0 && call.find("-> ok") != std::string::npos)
                state = std::stoll(call.substr(18));
        }
        return state;
    }
    // Compares whole messages, unlike count, so a trailing space or newline in the expected text
    // matters.
    size_t logged(const std::string& message) const
    {
        return std::count_if(log.begin(), log.end(), [&](auto& line) { return line.message == message; });
    }
};

std::string repeated(const std::string& text, size_t times)
{
    std::string result;
    for (size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

class Compactord : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::SchedulerScenario::shared().reset();
        // The progress lines are logged at Debug level, and tests compare them, so that level has
        // to be on.
        pf::Log::enableLevel(pf::LogLevel::Debug, subsystem);
        // Stands in for the end of the process, which would otherwise take the test program with
        // it. It only notes the time and counts the exit.
        pf::BackgroundActivityScheduler::shared().setCleanExitAction([this] {
            m_exitTime = pf::Clock::monotonic();
            // The time is stored before this release increment, and run waits with an acquire
            // load, so whoever sees the count also sees the time.
            m_exits.fetch_add(1, std::memory_order_release);
        });
    }

    void TearDown() override
    {
        // Work still queued is finished first, while the fixture and its exit action exist; the
        // action captures this and is removed right after.
        pf::testing::runMainUntilIdle();
        pf::BackgroundActivityScheduler::shared().setCleanExitAction(nullptr);
        pf::SchedulerScenario::shared().reset();
        pf::Log::resetLevels();
        // Virtual time would otherwise stay on for later tests in the same process.
        pf::Clock::setReal();
    }

    // Loads the scenario, starts the daemon as main would and lets the virtual clock run until it exits (or three
    // virtual hours pass).
    Outcome run(const char* scenario, bool debug = true)
    {
        // Repeated here although SetUp did it, because some tests call run more than once and each
        // run counts its times from its own registration.
        pf::Clock::setVirtual(); // registration at 0
        pf::ErrorRef error;
        pf::Value value = pf::JSONReader::read(scenario, &error);
        EXPECT_FALSE(error) << scenario;
        EXPECT_TRUE(pf::SchedulerScenario::shared().load(value, &error))
            << (error ? error->localizedDescription().utf8() : "");

        // The capture is opened before the daemon starts, so messages written during registration
        // are included.
        pf::testing::LogCapture capture(true);
        std::ostringstream output;
        Outcome outcome;
        // The run moves the virtual clock itself while it sleeps: nothing else is due meanwhile, and each poll then
        // comes at an exact virtual time.
        outcome.startStatus = compactord_start(
            CompactordOptions { debug }, output, [](double seconds) { pf::Clock::advance(seconds); });
        // A daemon that refused to start reports no exit, and waiting for one would use up the
        // whole three hours. That limit is well above the longest expected run, 3976 seconds.
        if (outcome.startStatus == 0) {
            outcome.exited
                = pf::testing::runMainUntil([this] { return m_exits.load(std::memory_order_acquire) > 0; }, 3 * 3600);
            // Lets anything queued behind the exit run as well, so that a late call or a second
            // exit shows up in the checks below.
            pf::testing::runMainUntilIdle();
        }
        // Has a meaning only when exited is true, which is why the tests assert that first.
        outcome.exitTime = m_exitTime;
        outcome.calls = pf::SchedulerScenario::shared().calls();
        outcome.output = output.str();
        for (auto& entry : capture.entries(subsystem, "default"))
            outcome.log.push_back({ entry.level, entry.message.utf8() });
        EXPECT_LE(m_exits.load(), 1) << "the daemon must exit once";
        // The next run in the same test waits for this count to rise above 0 again.
        m_exits = 0;
        return outcome;
    }

private:
    // Raised by the exit action and polled by run; being atomic, it also publishes m_exitTime,
    // which is a plain double.
    std::atomic<int> m_exits { 0 };
    double m_exitTime { 0 };
};

// The registration, the check-in the handler ignores, and the run handed over with continue already set.
const std::vector<std::string> prologue = {
    "scheduler.register com.vornel.filesystems.compactord check-in",
    "activity.state -> 0",
    "scheduler.run com.vornel.filesystems.compactord",
    "activity.state -> 2",
    "activity.setState 4 -> ok",
};

// Takes the list by value and puts the shared opening calls in front, so a test spells out only
// what follows the handover.
std::vector<std::string> withPrologue(std::vector<std::string> calls)
{
    calls.insert(calls.begin(), prologue.begin(), prologue.end());
    return calls;
}

// The plain successful pass, with its calls compared in full and in order. The fragmentation
// figure 23 is 0x17 and sits in the upper 32 bits of the start argument above a 1, giving
// 0x0000001700000001.
TEST_F(Compactord, IdleVolumeStartsOncePollsOnceAndEndsDoneAfterOneSleep)
{
    auto outcome = run(R"({
        "scheduler": {"runAfter": 2},
        "registry": {"VornelNVMeController": [{"properties": {"nand-fragmentation": 23}}]},
        "volumes": {"/private/var": {"states": [0]}}
    })");
    ASSERT_TRUE(outcome.exited);
    EXPECT_THAT(outcome.calls,
        ElementsAreArray(withPrologue({
            "registry.matching VornelNVMeController -> 1 service(s)",
            "registry.setProperty VornelNVMeController#0 nand-fragmentation=1 -> accepted",
            "registry.property VornelNVMeController#0 nand-fragmentation plane=IOService options=0 -> 23",
            "fsctl /private/var 0x80084A2F 0x0000001700000001 start -> ok",
            "fsctl /private/var 0x40044A30 state -> 0",
            "activity.shouldDefer -> no",
            "activity.setState 5 -> ok",
            "scheduler.cleanExit",
        })));
    // The run begins at 2 and the exit comes at 10: even an idle answer is followed by one sleep
    // of 8 seconds before the run ends.
    EXPECT_DOUBLE_EQ(outcome.exitTime - 2, 8);
    EXPECT_EQ(outcome.output, "defrag starting on /private/var\n");
    EXPECT_THAT(outcome.log,
        ElementsAre(LogLine { pf::LogLevel::Default, "defrag starting on /private/var\n" },
            LogLine { pf::LogLevel::Default, "Ulmo reported defrag status idle " },
            LogLine { pf::LogLevel::Default, "DONE: Suspending defrag until next interval" }));
}

// Polls come 0, 8, 16 and 24 seconds into the run. The defer request falls at 20, between two
// polls, so the question is first answered yes at 24. The last scripted state repeats, which is
// why a list of two serves four polls.
TEST_F(Compactord, DeferRequestedMidPassStopsThePassAndDefers)
{
    auto outcome = run(R"({
        "scheduler": {"runAfter": 1, "deferAfter": 20},
        "volumes": {"/private/var": {"states": [2, 3]}}
    })");
    ASSERT_TRUE(outcome.exited);
    // No storage controller at all: the figure is 0 and the pass starts with argument 1.
    EXPECT_THAT(outcome.calls,
        ElementsAreArray(withPrologue({
            "registry.matching VornelNVMeController -> none",
            "registry.matching VornelNANDController -> none",
            "fsctl /private/var 0x80084A2F 0x0000000000000001 start -> ok",
            "fsctl /private/var 0x40044A30 state -> 2",
            "activity.shouldDefer -> no",
            "fsctl /private/var 0x40044A30 state -> 3",
            "activity.shouldDefer -> no",
            "fsctl /private/var 0x40044A30 state -> 3",
            "activity.shouldDefer -> no",
            "fsctl /private/var 0x40044A30 state -> 3",
            "activity.shouldDefer -> yes",
            "fsctl /private/var 0x80084A2F 0x0000000000000000 stop -> ok",
            "activity.setState 3 -> ok",
            "scheduler.cleanExit",
        })));
    // The defer ends the run without another sleep: three sleeps of 8 seconds make 24.
    EXPECT_DOUBLE_EQ(outcome.exitTime - 1, 24);
    EXPECT_EQ(outcome.output,
        "defrag starting on /private/var\n"
        "ulmo defrag is still working... (progress state: 2)\n"
        "ulmo defrag is still working... (progress state: 3)\n"
        "ulmo defrag is still working... (progress state: 3)\n"
        "ulmo defrag is still working... (progress state: 3)\n"
        "DEFERRING: stopped defrag on /private/var\n");
    EXPECT_EQ(outcome.log.front(), (LogLine { pf::LogLevel::Default, "defrag starting on /private/var\n" }));
    EXPECT_EQ(
        outcome.log[1], (LogLine { pf::LogLevel::Debug, "ulmo defrag is still working... (progress state: 2)\n" }));
    // The stop is reported before the deferral. The progress lines in between are compared through
    // the output above.
    EXPECT_THAT(std::vector<LogLine>(outcome.log.end() - 2, outcome.log.end()),
        ElementsAre(LogLine { pf::LogLevel::Default, "DEFERRING: stopped defrag on /private/var\n" },
            LogLine { pf::LogLevel::Default, "DEFERRING Kivra activity on volume" }));
}

TEST_F(Compactord, StartAndStateFailuresEndDoneWithoutFurtherCommands)
{
    // The scripted numbers are errno values: the first start command fails with 5. There is
    // nothing to poll or stop after that, so the run goes straight to done.
    auto startFailure = run(R"({
        "scheduler": {"runAfter": 1},
        "volumes": {"/private/var": {"start": [5]}}
    })");
    ASSERT_TRUE(startFailure.exited);
    // Continue was set before the run, so the run's done cannot come first however fast the run fails.
    EXPECT_THAT(startFailure.calls,
        ElementsAreArray(withPrologue({
            "registry.matching VornelNVMeController -> none",
            "registry.matching VornelNANDController -> none",
            "fsctl /private/var 0x80084A2F 0x0000000000000001 start -> error 5",
            "activity.setState 5 -> ok",
            "scheduler.cleanExit",
        })));
    // Standard output carries the text of the error while the log line below carries its number.
    EXPECT_EQ(startFailure.output, "can't initiate defrag on /private/var : Input/output error\n");
    EXPECT_THAT(startFailure.log,
        ElementsAre(LogLine { pf::LogLevel::Default, "can't initiate defrag on /private/var : 5 " },
            LogLine { pf::LogLevel::Default, "DONE: Suspending defrag until next interval" }));

    // Here the pass starts, the first read succeeds and the second fails with 6.
    auto stateFailure = run(R"({
        "scheduler": {"runAfter": 1},
        "volumes": {"/private/var": {"states": [2, {"error": 6}]}}
    })");
    ASSERT_TRUE(stateFailure.exited);
    // Guards the iterator arithmetic below, which needs at least five calls.
    ASSERT_GE(stateFailure.calls.size(), 5u);
    EXPECT_THAT(std::vector<std::string>(stateFailure.calls.end() - 5, stateFailure.calls.end()),
        ElementsAre("fsctl /private/var 0x40044A30 state -> 2", "activity.shouldDefer -> no",
            "fsctl /private/var 0x40044A30 -> error 6", "activity.setState 5 -> ok", "scheduler.cleanExit"));
    // A start argument of zero is the stop command. A failed state read ends the run as done
    // without sending it.
    EXPECT_EQ(stateFailure.count("fsctl /private/var 0x80084A2F 0x0000000000000000"), 0u);
    EXPECT_EQ(stateFailure.finalState(), BackgroundActivity::Done);
    EXPECT_EQ(stateFailure.output,
        "defrag starting on /private/var\n"
        "ulmo defrag is still working... (progress state: 2)\n"
        "error retrieving defrag state: No such device or address\n");
    // The entry follows the start line and one progress line, hence index 2.
    EXPECT_EQ(stateFailure.log[2],
        (LogLine { pf::LogLevel::Error, "error retrieving defrag state: No such device or address\n" }));
}

// Longer runs, told apart by the commands they made, the time they took and what -d printed.
TEST_F(Compactord, ScenarioTable)
{
    const std::string starting = "defrag starting on /private/var\n";
    const std::string working = "ulmo defrag is still working... (progress state: 2)\n";
    struct Case {
        const char* name;
        const char* scenario;
        int64_t finalState;
        // Start commands sent, including the first one and any that failed, so the number of
        // restarts is one less.
        size_t starts;
        size_t stops;
        // State reads whatever their result; each poll makes one.
        size_t stateReads;
        double duration; // virtual seconds from the run to the exit
        std::string output;
        std::vector<LogLine> mustLog;
    };
    // A state of 1 restarts at once without a sleep, other states are followed by 8 seconds. In
    // the second row five restarts take no time, and the reads of 2 and 0 sleep once each: 16
    // seconds and seven reads. In the row with the budget met on a tested poll, 450 sleeps reach
    // exactly 3600 seconds, which already counts as over. The defer rows show that restarts come
    // before the defer request is acted on, and that a defer outranks an idle report, ending in
    // Defer and not Done.
    const Case cases[] = {
        { "forty reports of more chunks: 39 restarts, then done one sleep later",
            R"({"scheduler": {"runAfter": 1}, "volumes": {"/private/var": {"states": [1]}}})", BackgroundActivity::Done,
            40, 0, 40, 8, repeated(starting, 40),
            { { pf::LogLevel::Default, "DONE: Suspending defrag until next interval" } } },
        { "restarts, then idle",
            R"({"scheduler": {"runAfter": 1}, "volumes": {"/private/var": {"states": [{"value": 1, "times": 5}, 2, 0]}}})",
            BackgroundActivity::Done, 6, 0, 7, 16, repeated(starting, 6) + working,
            { { pf::LogLevel::Default, "Ulmo reported defrag status idle " } } },
        // The budget is tested on polls 0, 50, 100...; three restarts count as polls without sleeping, so poll 450
        // comes at 3576 s, still within the hour, and poll 500 at 3976 s ends the run, without a stop command.
        { "one-hour budget",
            R"({"scheduler": {"runAfter": 1}, "volumes": {"/private/var": {"states": [{"value": 1, "times": 3}, 2]}}})",
            BackgroundActivity::Done, 4, 0, 500, 3976, repeated(starting, 4) + repeated(working, 497),
            { { pf::LogLevel::Error, "defrag running for 1 hour, terminating now" } } },
        { "one-hour budget reached on a tested poll",
            R"({"scheduler": {"runAfter": 1}, "volumes": {"/private/var": {"states": [2]}}})", BackgroundActivity::Done,
            1, 0, 450, 3600, starting + repeated(working, 450),
            { { pf::LogLevel::Error, "defrag running for 1 hour, terminating now" } } },
        { "restart that fails to start",
            R"({"scheduler": {"runAfter": 1}, "volumes": {"/private/var": {"start": [0, 0, 16], "states": [1]}}})",
            BackgroundActivity::Done, 3, 0, 2, 0,
            repeated(starting, 2) + "can't initiate defrag on /private/var : Device or resource busy\n",
            { { pf::LogLevel::Default, "can't initiate defrag on /private/var : 16 " } } },
        { "defer asked at the first poll",
            R"({"scheduler": {"runAfter": 1, "deferAfter": 0}, "volumes": {"/private/var": {"states": [1, 1, 2]}}})",
            BackgroundActivity::Defer, 3, 1, 3, 0,
            repeated(starting, 3) + working + "DEFERRING: stopped defrag on /private/var\n",
            { { pf::LogLevel::Default, "DEFERRING Kivra activity on volume" } } },
        { "defer asked while idle is reported",
            R"({"scheduler": {"runAfter": 1, "deferAfter": 0}, "volumes": {"/private/var": {"states": [0]}}})",
            BackgroundActivity::Defer, 1, 1, 1, 0, starting + "DEFERRING: stopped defrag on /private/var\n",
            { { pf::LogLevel::Default, "Ulmo reported defrag status idle " } } },
        { "stop fails on defer: the activity still defers",
            R"({"scheduler": {"runAfter": 1, "deferAfter": 8}, "volumes": {"/private/var": {"stop": [16], "states": [2]}}})",
            BackgroundActivity::Defer, 1, 1, 2, 8,
            starting + repeated(working, 2) + "failed to stop defrag on /private/var : Device or resource busy\n",
            { { pf::LogLevel::Error, "failed to stop defrag on /private/var : Device or resource busy\n" },
                { pf::LogLevel::Default, "DEFERRING Kivra activity on volume" } } },
    };
    for (auto& testCase : cases) {
        // Names the row in a failure message, since all rows share the same expectations.
        SCOPED_TRACE(testCase.name);
        auto outcome = run(testCase.scenario);
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.finalState(), testCase.finalState);
        // The text stops before the result, so a failed start is counted too. These scenarios
        // describe no registry, which leaves the upper half of the argument at 0.
        EXPECT_EQ(outcome.count("fsctl /private/var 0x80084A2F 0x0000000000000001 start"), testCase.starts);
        EXPECT_EQ(outcome.count("fsctl /private/var 0x80084A2F 0x0000000000000000 stop"), testCase.stops);
        EXPECT_EQ(outcome.count("fsctl /private/var 0x40044A30"), testCase.stateReads);
        EXPECT_EQ(outcome.count("scheduler.cleanExit"), 1u);
        EXPECT_EQ(outcome.calls.back(), "scheduler.cleanExit");
        // Every row sets runAfter to 1, so the run's length is the exit time less one second.
        EXPECT_DOUBLE_EQ(outcome.exitTime - 1, testCase.duration);
        EXPECT_EQ(outcome.output, testCase.output);
        for (auto& line : testCase.mustLog)
            EXPECT_THAT(outcome.log, ::testing::Contains(line));
        // Each start except the first is announced by one of these lines: forty starts give 39,
        // three give 2, a single start gives none.
        EXPECT_EQ(outcome.logged("Ulmo indicates further chunks need defrag, re-starting..."),
            std::min<size_t>(testCase.starts - 1, 39));
    }
}

// A refused state change is reported once and not retried, and the clean exit still follows. The
// first run refuses continue and done, the second refuses defer.
TEST_F(Compactord, RefusedStatesAreLoggedAndTheProcessStillExits)
{
    auto done = run(R"({
        "scheduler": {"runAfter": 1, "refuseStates": [4, 5]},
        "volumes": {"/private/var": {"states": [0]}}
    })");
    ASSERT_TRUE(done.exited);
    // The run is queued although continue was refused.
    EXPECT_THAT(std::vector<std::string>(done.calls.begin() + 3, done.calls.begin() + 7),
        ElementsAre("activity.state -> 2", "activity.setState 4 -> refused", "activity.state -> 2",
            "registry.matching VornelNVMeController -> none"));
    EXPECT_THAT(std::vector<std::string>(done.calls.end() - 2, done.calls.end()),
        ElementsAre("activity.setState 5 -> refused", "scheduler.cleanExit"));
    EXPECT_EQ(done.output, "defrag starting on /private/var\nfailed set state to DONE\n");
    EXPECT_EQ(done.log.front(),
        (LogLine { pf::LogLevel::Error, "failed to set kivra activity state to 4 (current state: 2)\n" }));
    EXPECT_EQ(done.log.back(), (LogLine { pf::LogLevel::Error, "failed set state to DONE" }));

    // The stop command goes out before the state change is tried, so the pass is stopped even
    // though the deferral is refused.
    auto deferred = run(R"({
        "scheduler": {"runAfter": 1, "deferAfter": 0, "refuseStates": [3]},
        "volumes": {"/private/var": {"states": [2]}}
    })");
    ASSERT_TRUE(deferred.exited);
    EXPECT_THAT(std::vector<std::string>(deferred.calls.end() - 3, deferred.calls.end()),
        ElementsAre("fsctl /private/var 0x80084A2F 0x0000000000000000 stop -> ok", "activity.setState 3 -> refused",
            "scheduler.cleanExit"));
    EXPECT_EQ(deferred.log.back(), (LogLine { pf::LogLevel::Error, "failed set state to DEFER " }));
    EXPECT_THAT(deferred.output,
        ::testing::EndsWith("DEFERRING: stopped defrag on /private/var\nfailed set state to DEFER \n"));
}

// Runs the same scenario without and with debug and expects a difference in standard output alone.
TEST_F(Compactord, WithoutDebugNothingReachesStandardOutput)
{
    const char* scenario = R"({
        "scheduler": {"runAfter": 1, "deferAfter": 8, "refuseStates": [3]},
        "volumes": {"/private/var": {"stop": [16], "states": [2, {"error": 5}]}}
    })";
    auto quiet = run(scenario, false);
    ASSERT_TRUE(quiet.exited);
    EXPECT_EQ(quiet.output, "");
    auto loud = run(scenario, true);
    // Shows that this scenario does have something to print; otherwise the empty output of the
    // quiet run would prove nothing.
    EXPECT_NE(loud.output, "");
    // The log is the same either way.
    EXPECT_EQ(quiet.log, loud.log);
    EXPECT_EQ(quiet.calls, loud.calls);
}

// The user check comes before registration: the call list is empty and the start status is 1, so
// run does not wait for an exit.
TEST_F(Compactord, OnlyTheSuperuserRegisters)
{
    auto outcome = run(R"({"user": 501, "scheduler": {"runAfter": 1}})");
    EXPECT_EQ(outcome.startStatus, 1);
    EXPECT_TRUE(outcome.calls.empty());
    EXPECT_THAT(outcome.log, ElementsAre(LogLine { pf::LogLevel::Error, "error: must be run as superuser \n" }));
    EXPECT_EQ(outcome.output, "");
}

// Checks each registry layout twice, first by asking query_nand_fragmentation directly and then
// through a whole run, where the figure has to reach the start command.
TEST_F(Compactord, RegistryFigureFeedsTheStartArgument)
{
    struct Case {
        const char* registry;
        int expectedStatus;
        uint32_t expectedFigure; // the figure is left as it was (77) on failure
        // The figure in the upper 32 bits and 1 in the lower: 9 gives 0x0000000900000001. When the
        // query fails the pass still starts, with 0 as the figure.
        const char* startArgument;
    };
    // No controller class at all succeeds with 0, while a class that is present but yields no
    // usable figure fails with 22. A service that does not accept the property write is passed
    // over for the next one. Text and booleans are refused, not converted. Numbers outside the
    // unsigned 32-bit range are clamped: 1e12 becomes 4294967295 and -3 becomes 0.
    const Case cases[] = {
        { "{}", 0, 0, "0x0000000000000001" },
        { R"({"VornelNVMeController": [{"properties": {"nand-fragmentation": 23}}]})", 0, 23, "0x0000001700000001" },
        { R"({"VornelNANDController": [{"properties": {"nand-fragmentation": 9}}]})", 0, 9, "0x0000000900000001" },
        // The newer class wins even when the older one is there too.
        { R"({"VornelNVMeController": [{"properties": {"nand-fragmentation": 4}}],
              "VornelNANDController": [{"properties": {"nand-fragmentation": 9}}]})",
            0, 4, "0x0000000400000001" },
        // A class with no services gives an iterator that yields nothing: no fallback to the older class.
        { R"({"VornelNVMeController": [], "VornelNANDController": [{"properties": {"nand-fragmentation": 9}}]})", 22,
            77, "0x0000000000000001" },
        { R"({"VornelNVMeController": [{"accepts": false}, {"accepts": false}]})", 22, 77, "0x0000000000000001" },
        { R"({"VornelNVMeController": [{"accepts": false, "properties": {"nand-fragmentation": 3}},
                                       {"properties": {"nand-fragmentation": 5}}]})",
            0, 5, "0x0000000500000001" },
        // Only the accepting service is read, even when a later one has the figure.
        { R"({"VornelNVMeController": [{}, {"properties": {"nand-fragmentation": 5}}]})", 22, 77,
            "0x0000000000000001" },
        { R"({"VornelNVMeController": [{"properties": {"nand-fragmentation": "12"}}]})", 22, 77, "0x0000000000000001" },
        { R"({"VornelNVMeController": [{"properties": {"nand-fragmentation": true}}]})", 22, 77, "0x0000000000000001" },
        { R"({"VornelNVMeController": [{"properties": {"nand-fragmentation": 4294967295}}]})", 0, 4294967295u,
            "0xFFFFFFFF00000001" },
        { R"({"VornelNVMeController": [{"properties": {"nand-fragmentation": 1e12}}]})", 0, 4294967295u,
            "0xFFFFFFFF00000001" },
        { R"({"VornelNVMeController": [{"properties": {"nand-fragmentation": -3}}]})", 0, 0, "0x0000000000000001" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.registry);
        std::string scenario = std::string(R"({"registry": )") + testCase.registry + "}";
        ASSERT_TRUE(pf::SchedulerScenario::shared().load(pf::JSONReader::read(scenario)));
        // A starting value that no row supplies, so a variable left untouched can be told from one
        // set to 0.
        uint32_t figure = 77;
        EXPECT_EQ(query_nand_fragmentation(&figure), testCase.expectedStatus);
        EXPECT_EQ(figure, testCase.expectedFigure);

        // The volume is described without any states or failures, because only the start command
        // matters here. Loading this scenario replaces the one used for the direct query.
        std::string runScenario
            = std::string(R"({"scheduler": {"runAfter": 1}, "volumes": {"/private/var": {}}, "registry": )")
            + testCase.registry + "}";
        auto outcome = run(runScenario.c_str());
        ASSERT_TRUE(outcome.exited);
        // The result is part of the text this time, so only a start that succeeded counts.
        EXPECT_EQ(
            outcome.count(std::string("fsctl /private/var 0x80084A2F ") + testCase.startArgument + " start -> ok"), 1u);
    }
}

// Covers the parser alone: the options it returns and what it writes to the warnings stream.
TEST(CompactordOptions, ReadsDebugAndRefusesEverythingElse)
{
    const std::string usage = "compactord: usage: compactord [-d] \n\ncompactord: \t-d : Enable debug logging\n";
    struct Case {
        std::vector<const char*> arguments;
        bool accepted;
        bool debug;
    };
    // Repeated and clustered flags are accepted, and plain words are ignored wherever they stand.
    // "--" ends the options, so the "-x" after it is not refused. One unknown letter rejects the
    // whole command line even after a valid -d, as "-dx" shows, and -h counts as unknown.
    const Case cases[] = {
        { {}, true, false },
        { { "-d" }, true, true },
        { { "-d", "-d" }, true, true },
        { { "-dd" }, true, true },
        { { "volume", "-d", "more" }, true, true },
        { { "-" }, true, false },
        { { "--", "-x" }, true, false },
        { { "-h" }, false, false },
        { { "-x" }, false, false },
        { { "-d", "-h" }, false, false },
        { { "-dx" }, false, false },
        { { "--debug" }, false, false },
    };
    for (auto& testCase : cases) {
        // The program name is given as a full path while the expected usage text begins with the
        // bare name.
        std::vector<char*> argv { const_cast<char*>("/usr/libexec/compactord") };
        std::string joined;
        for (auto* argument : testCase.arguments) {
            argv.push_back(const_cast<char*>(argument));
            joined += std::string(argument) + " ";
        }
        // C programs expect a null pointer after the last argument; it is left out of the count
        // passed below.
        argv.push_back(nullptr);
        SCOPED_TRACE(joined);
        std::ostringstream warnings;
        auto options = compactord_parse_options(static_cast<int>(argv.size() - 1), argv.data(), warnings);
        EXPECT_EQ(options.has_value(), testCase.accepted);
        // A refused command line has no options, so the defaults stand in and debug reads as
        // false, as the refused rows expect.
        EXPECT_EQ(options.value_or(CompactordOptions {}).debug, testCase.debug);
        // Accepted arguments must leave the stream empty, ignored words included.
        EXPECT_EQ(warnings.str(), testCase.accepted ? "" : usage);
    }
}

// The program as the scheduler starts it: scenario from the environment, real time, the process ends itself.
TEST(CompactordProgram, RunsAScenarioToACleanExit)
{
    std::string program = COMPACTORD_PROGRAM;
    // File names are appended directly to this text, so it has to end with a path separator.
    std::string scenarios = COMPACTORD_SCENARIOS;
    // Named after this process: two test runs on one machine must not share the program's output files.
    std::string scratch = ::testing::TempDir() + "compactord-program-" + std::to_string(getpid()) + "-";
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the program reads them. The second one is cut off in the middle of the
        // JSON to make loading fail.
        std::ofstream(scratch + "user.json") << R"({"user": 501, "scheduler": {"runAfter": 0}})";
        std::ofstream(scratch + "broken.json") << R"({"scheduler": )";
    }
    const std::string usage = "compactord: usage: compactord [-d] \n\ncompactord: \t-d : Enable debug logging\n";
    struct Case {
        std::string scenario;
        std::string arguments;
        int status;
        std::string output;
        // Compared as a part of standard error, which may hold other log lines too; standard
        // output has to match exactly.
        std::string errorsContain;
    };
    // The first two rows need no scenario because bad arguments end the program before one
    // matters. The same scenario runs with and without -d: both exit with 0 after deferring, and
    // only the first prints.
    const Case cases[] = {
        { "", "-h", 1, "", usage },
        { "", "-d -q", 1, "", usage },
        { scenarios + "defer-mid-pass.json", "-d", 0,
            "defrag starting on /private/var\ndefrag starting on /private/var\ndefrag starting on /private/var\n"
            "defrag starting on /private/var\nulmo defrag is still working... (progress state: 2)\n"
            "DEFERRING: stopped defrag on /private/var\n",
            "DEFERRING Kivra activity on volume" },
        { scenarios + "defer-mid-pass.json", "", 0, "", "DEFERRING Kivra activity on volume" },
        { scratch + "user.json", "-d", 1, "", "error: must be run as superuser" },
        { scratch + "broken.json", "-d", 1, "", "cannot load the scenario" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.scenario + " " + testCase.arguments);
        // The variable is removed explicitly in rows without a scenario, so one inherited from the
        // surrounding environment cannot take effect. The time limit turns a program that hangs
        // into a wrong exit status, and the quotes keep paths with spaces whole.
        std::string command = (testCase.scenario.empty() ? "env -u COMPACTORD_SCENARIO"
                                                         : "env COMPACTORD_SCENARIO='" + testCase.scenario + "'")
            + " timeout 20 '" + program + "' " + testCase.arguments + " >'" + scratch + "out' 2>'" + scratch + "err'";
        int status = std::system(command.c_str());
        // system returns a wait status, and the exit code may be taken from it only if the shell
        // ended normally.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), testCase.status);
        // Reads the whole file; one that cannot be opened gives an empty string. The redirections
        // truncate both files, so each row sees only its own output.
        auto contents = [](const std::string& path) {
            std::ifstream file(path);
            return std::string(std::istreambuf_iterator<char>(file), {});
        };
        EXPECT_EQ(contents(scratch + "out"), testCase.output);
        EXPECT_THAT(contents(scratch + "err"), ::testing::HasSubstr(testCase.errorsContain));
    }
    // The list has to name each scratch file made above: the two scenarios and the two redirected
    // outputs.
    for (const char* name : { "user.json", "broken.json", "out", "err" })
        std::remove((scratch + name).c_str());
}

} // namespace
