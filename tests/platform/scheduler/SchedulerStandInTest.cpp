/*
 * Drives scripted versions of the background scheduler, device registry, file-system control and
 * user identity from JSON scenarios. A test loads a scenario into SchedulerScenario::shared(),
 * uses one of the services, then compares the answers and the scenario's log of calls. The fixture
 * resets the shared scenario before and after each test and makes the clock virtual, so delays of
 * seconds or an hour are stepped through, not waited for. ScriptedSequence, also tested by itself,
 * hands out one answer per call and goes on repeating the last.
 */
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/scheduler/BackgroundActivityScheduler.h"
#include "platform/scheduler/DeviceRegistry.h"
#include "platform/scheduler/FileSystemControl.h"
#include "platform/foundation/JSONReader.h"
#include "platform/scheduler/SchedulerScenario.h"
#include "platform/scheduler/ScriptedSequence.h"
#include "platform/scheduler/UserIdentity.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace {

using pf::BackgroundActivity;
using pf::SchedulerScenario;
using pf::Value;
using ::testing::ElementsAre;

Value scenario(const char* json)
{
    pf::ErrorRef error;
    Value value = pf::JSONReader::read(json, &error);
    // A parse error marks the test as failed but does not stop it; the value is still returned to
    // the caller.
    EXPECT_FALSE(error) << (error ? error->localizedDescription().utf8() : "");
    return value;
}

class SchedulerStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        SchedulerScenario::shared().reset();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the scenario goes while time is still virtual, and then the
        // real clock returns for other tests in the process.
        SchedulerScenario::shared().reset();
        pf::Clock::setReal();
    }

    void load(const char* json)
    {
        pf::ErrorRef error;
        // A failed assertion in a helper returns from the helper alone, so the calling test would
        // carry on with whatever is loaded.
        ASSERT_TRUE(SchedulerScenario::shared().load(scenario(json), &error))
            << (error ? error->localizedDescription().utf8() : "");
    }
    std::vector<std::string> calls() const { return SchedulerScenario::shared().calls(); }
};

TEST(ScriptedSequence, ExpandsTimesAndRepeatsTheLastAnswer)
{
    pf::ScriptedSequence states;
    ASSERT_TRUE(states.load(
        scenario(R"([{"value": 1, "times": 3}, 2, {"error": 5}, 0])"), pf::ScriptedSequence::BareNumbers::Values));
    std::vector<pf::ScriptedAnswer> answers;
    for (int i = 0; i < 8; ++i)
        answers.push_back(states.next());
    using A = pf::ScriptedAnswer;
    // An answer is a value and an error number. The script expands to six answers (1 three times,
    // 2, error 5, 0), so the last two of the eight calls repeat the final 0.
    EXPECT_THAT(answers,
        ElementsAre(A { 1, 0 }, A { 1, 0 }, A { 1, 0 }, A { 2, 0 }, A { 0, 5 }, A { 0, 0 }, A { 0, 0 }, A { 0, 0 }));

    pf::ScriptedSequence starts(A { 0, 0 });
    // In this mode a bare number is an error number, so the 5 becomes value 0 with error 5, where
    // the mode above would make it value 5.
    ASSERT_TRUE(starts.load(scenario("[0, 0, 5]"), pf::ScriptedSequence::BareNumbers::ErrorNumbers));
    EXPECT_EQ(starts.next(), (A { 0, 0 }));
    EXPECT_EQ(starts.next(), (A { 0, 0 }));
    EXPECT_EQ(starts.next(), (A { 0, 5 }));
    EXPECT_EQ(starts.next(), (A { 0, 5 }));

    pf::ScriptedSequence empty(A { 7, 0 });
    // A script that is absent loads successfully and leaves the answer given to the constructor.
    ASSERT_TRUE(empty.load(Value(), pf::ScriptedSequence::BareNumbers::Values));
    EXPECT_EQ(empty.next(), (A { 7, 0 }));
}

TEST(ScriptedSequence, RefusesMalformedEntries)
{
    // The entries break one rule each: not a number, a fraction, a boolean, no value or error,
    // both at once, and a repeat count that is zero, negative or a string.
    for (const char* json :
        { R"("x")", R"(["x"])", "[1.5]", "[true]", R"([{"times": 2}])", R"([{"value": 1, "error": 2}])",
            R"([{"value": 1, "times": 0}])", R"([{"value": 1, "times": -1}])", R"([{"value": 1, "times": "2"}])" }) {
        pf::ScriptedSequence sequence(pf::ScriptedAnswer { 9, 0 });
        pf::ErrorRef error;
        EXPECT_FALSE(sequence.load(scenario(json), pf::ScriptedSequence::BareNumbers::Values, &error)) << json;
        EXPECT_TRUE(error) << json;
        // The 9 is the constructor's answer. Getting it back shows that a refused script leaves no
        // entries behind.
        EXPECT_EQ(sequence.next().value, 9) << json;
    }
}

TEST_F(SchedulerStandIn, FileSystemControlFollowsTheVolumeScript)
{
    // Start, stop and state readings have scripts of their own and advance separately. Bare
    // numbers are error numbers under "start" but values under "states".
    load(
        R"({"volumes": {"/private/var": {"start": [0, 5], "stop": [{"error": 16}], "states": [3, {"error": 5}, 1]}}})");
    auto& control = pf::FileSystemControl::shared();
    constexpr uint32_t start = pf::FileSystemControl::defragmentCommand;
    constexpr uint32_t state = pf::FileSystemControl::defragmentStateCommand;

    // Forms 0x0000001100000001, with 17 in the high half and 1 in the low half. The log prints it
    // in full, which shows that both halves arrive.
    uint64_t argument = (uint64_t { 17 } << 32) | 1;
    EXPECT_EQ(control.control("/private/var", start, &argument), 0);
    EXPECT_EQ(control.control("/private/var", start, &argument), 5);
    // The same command with an argument of zero is a stop, so it draws on the "stop" script and
    // gets error 16.
    uint64_t stop = 0;
    EXPECT_EQ(control.control("/private/var", start, &stop), 16);

    // The state is a 32-bit result: the bytes beyond it stay as they were.
    uint32_t words[2] = { 0xAAAAAAAA, 0xBBBBBBBB };
    EXPECT_EQ(control.control("/private/var", state, &words[0]), 0);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 0xBBBBBBBBu);
    EXPECT_EQ(control.control("/private/var", state, &words[0]), 5);
    // The failed reading must leave the caller's result alone, so the earlier 3 is still there.
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(control.control("/private/var", state, &words[0]), 0);
    EXPECT_EQ(words[0], 1u);

    // Commands appear as eight hex digits and arguments as sixteen. A successful state reading
    // logs its value, and a failed one logs the error without the word "state".
    EXPECT_THAT(calls(),
        ElementsAre("fsctl /private/var 0x80084A2F 0x0000001100000001 start -> ok",
            "fsctl /private/var 0x80084A2F 0x0000001100000001 start -> error 5",
            "fsctl /private/var 0x80084A2F 0x0000000000000000 stop -> error 16",
            "fsctl /private/var 0x40044A30 state -> 3", "fsctl /private/var 0x40044A30 -> error 5",
            "fsctl /private/var 0x40044A30 state -> 1"));
}

TEST_F(SchedulerStandIn, FileSystemControlRefusesBadCalls)
{
    load(R"({"volumes": {"/private/var": {}}})");
    auto& control = pf::FileSystemControl::shared();
    uint64_t argument = 1;
    // The low half is 3, where the calls above used 1 to start and 0 to stop; this is refused with
    // EINVAL. A nonzero high half alone is accepted, as the 17 in the previous test shows.
    uint64_t strayBits = (uint64_t { 3 } << 32) | 0x3;
    // Begins at a value that idle does not use, so the final check for 0 proves that the call
    // wrote to it.
    uint32_t state = 99;
    struct Case {
        const char* path;
        uint32_t command;
        void* argument;
        int expected;
    };
    // Failures come back directly as errno values: ENOENT for a path without a volume, ENOTTY for
    // an unknown command and EFAULT for a null argument.
    const Case cases[] = {
        { "/private/var", pf::FileSystemControl::defragmentCommand, &argument, 0 },
        { "/private/var", pf::FileSystemControl::defragmentStateCommand, &state, 0 },
        { "/elsewhere", pf::FileSystemControl::defragmentCommand, &argument, ENOENT },
        { "/private/var", 0x80084A31, &argument, ENOTTY },
        { "/private/var", pf::FileSystemControl::defragmentCommand, nullptr, EFAULT },
        { "/private/var", pf::FileSystemControl::defragmentCommand, &strayBits, EINVAL },
    };
    for (auto& testCase : cases)
        EXPECT_EQ(control.control(testCase.path, testCase.command, testCase.argument), testCase.expected)
            << testCase.path << " " << std::hex << testCase.command;
    // A volume without a script starts and stops and reports idle.
    EXPECT_EQ(state, 0u);
}

TEST_F(SchedulerStandIn, RegistryTellsAnUnknownClassFromAnEmptyOne)
{
    // A class listed with no services gives an empty list, while one not listed gives no list at
    // all. The second Controller leaves out "accepts" and takes writes by default.
    load(R"({"registry": {
        "Empty": [],
        "Controller": [{"accepts": false}, {"properties": {"nand-fragmentation": 42}}]
    }})");
    auto& registry = pf::DeviceRegistry::shared();
    EXPECT_FALSE(registry.matchingServices("Unknown"));
    auto empty = registry.matchingServices("Empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto services = registry.matchingServices("Controller");
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 2u);
    EXPECT_FALSE((*services)[0]->setProperty("nand-fragmentation", Value(true)));
    EXPECT_TRUE((*services)[1]->setProperty("nand-fragmentation", Value(true)));
    // An accepted write does not change what is read: true was set above, yet the scripted 42
    // comes back.
    EXPECT_EQ((*services)[1]->property("nand-fragmentation", "IOService", 0), Value(42));
    EXPECT_TRUE((*services)[0]->property("nand-fragmentation", "IOService", 0).isNone());

    // Services are numbered within their class in scenario order, and the boolean true is logged
    // as 1. Refused writes and missing properties are logged too.
    EXPECT_THAT(calls(),
        ElementsAre("registry.matching Unknown -> none", "registry.matching Empty -> 0 service(s)",
            "registry.matching Controller -> 2 service(s)",
            "registry.setProperty Controller#0 nand-fragmentation=1 -> refused",
            "registry.setProperty Controller#1 nand-fragmentation=1 -> accepted",
            "registry.property Controller#1 nand-fragmentation plane=IOService options=0 -> 42",
            "registry.property Controller#0 nand-fragmentation plane=IOService options=0 -> missing"));
}

// Collects what a handler sees, from the scheduler's queue.
struct HandlerLog {
    // Guards the fields below, since the handler runs on the scheduler's queue while the test
    // thread polls count().
    std::mutex mutex;
    std::vector<int64_t> states;
    std::vector<bool> onSchedulerQueue;
    std::vector<double> times;
    std::shared_ptr<BackgroundActivity> activity;

    pf::BackgroundActivityScheduler::Handler handler()
    {
        // The handler captures this object by pointer, so the log must outlive any call the
        // scheduler may still make.
        return [this](const std::shared_ptr<BackgroundActivity>& activity) {
            // Reading the state adds an "activity.state" line to the scenario's log, so each
            // handler call shows up in the expected calls.
            int64_t state = activity->state();
            std::lock_guard lock(mutex);
            states.push_back(state);
            onSchedulerQueue.push_back(pf::dispatch::Queue::currentLabel() == "scheduler");
            times.push_back(pf::Clock::monotonic());
            // Keeps the activity alive after the handler returns, so the test can go on asking it
            // about deferral and changing its state.
            this->activity = activity;
        };
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return states.size();
    }
};

TEST_F(SchedulerStandIn, SchedulerChecksInThenRunsOnItsQueueAndFollowsTheScript)
{
    // The run comes 5 seconds after registration, deferral is due 10 seconds into the run, and a
    // change to state 4, which is Continue, is refused.
    load(R"({"scheduler": {"runAfter": 5, "deferAfter": 10, "refuseStates": [4]}})");
    HandlerLog seen;
    double registered = pf::Clock::monotonic();
    pf::BackgroundActivityScheduler::shared().registerActivity("com.example.activity", seen.handler());
    // Waits for both calls, the check-in and the run, for at most 60 seconds.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return seen.count() == 2; }, 60));
    {
        std::lock_guard lock(seen.mutex);
        EXPECT_THAT(seen.states, ElementsAre(BackgroundActivity::CheckIn, BackgroundActivity::Run));
        EXPECT_THAT(seen.onSchedulerQueue, ElementsAre(true, true));
        // Virtual time makes the distance exact.
        EXPECT_DOUBLE_EQ(seen.times[1] - registered, 5);
    }
    auto activity = seen.activity;
    EXPECT_EQ(activity->identifier(), pf::String("com.example.activity"));
    EXPECT_FALSE(activity->setState(BackgroundActivity::Continue));
    // A refused change leaves the activity in the state it had.
    EXPECT_EQ(activity->state(), BackgroundActivity::Run);
    EXPECT_FALSE(activity->shouldDefer());
    // Deferral counts from the run and not from registration: 5 + 9.5 seconds since registering
    // would already be past 10. At 9.5 the answer is still no, and it turns to yes at exactly 10.
    pf::Clock::advance(9.5);
    EXPECT_FALSE(activity->shouldDefer());
    pf::Clock::advance(0.5);
    EXPECT_TRUE(activity->shouldDefer());
    EXPECT_TRUE(activity->setState(BackgroundActivity::Done));
    EXPECT_EQ(activity->state(), BackgroundActivity::Done);

    // The first two state readings were made by the handler, not by the test. The log uses state
    // numbers: 0 for CheckIn, 2 for Run, 4 for Continue and 5 for Done.
    EXPECT_THAT(calls(),
        ElementsAre("scheduler.register com.example.activity check-in", "activity.state -> 0",
            "scheduler.run com.example.activity", "activity.state -> 2", "activity.setState 4 -> refused",
            "activity.state -> 2", "activity.shouldDefer -> no", "activity.shouldDefer -> no",
            "activity.shouldDefer -> yes", "activity.setState 5 -> ok", "activity.state -> 5"));
}

TEST_F(SchedulerStandIn, SchedulerWithoutRunNeverRunsAndDropsWorkOfAnEarlierScenario)
{
    // With the check-in turned off and no "runAfter", the handler has no reason to be called, even
    // after an hour.
    load(R"({"scheduler": {"checkIn": false}})");
    HandlerLog quiet;
    pf::BackgroundActivityScheduler::shared().registerActivity("com.example.quiet", quiet.handler());
    pf::Clock::advance(3600);
    // Gives work that has fallen due a chance to run; without it, a count of zero would prove
    // nothing.
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(quiet.count(), 0u);

    load(R"({"scheduler": {"checkIn": false, "runAfter": 10}})");
    HandlerLog stale;
    pf::BackgroundActivityScheduler::shared().registerActivity("com.example.stale", stale.handler());
    // Replaces the scenario while a run is pending at 10 seconds. The clock then passes that time,
    // and the old run must not happen, nor may its registration remain in the log.
    load("{}");
    pf::Clock::advance(20);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(stale.count(), 0u);
    EXPECT_TRUE(calls().empty());
}

TEST_F(SchedulerStandIn, CleanExitRecordsAndRunsTheExitAction)
{
    std::atomic<int> exits { 0 };
    pf::BackgroundActivityScheduler::shared().setCleanExitAction([&] { ++exits; });
    pf::BackgroundActivityScheduler::shared().cleanExit();
    // Cleared before the test ends because the action refers to a local variable; a later clean
    // exit would otherwise touch it after its lifetime.
    pf::BackgroundActivityScheduler::shared().setCleanExitAction(nullptr);
    EXPECT_EQ(exits, 1);
    EXPECT_THAT(calls(), ElementsAre("scheduler.cleanExit"));
}

TEST_F(SchedulerStandIn, ScenarioSaysWhoTheProcessRunsAs)
{
    // Taken from the system so that the test holds whichever account runs it.
    uint32_t real = static_cast<uint32_t>(geteuid());
    EXPECT_EQ(pf::UserIdentity::effectiveUserID(), real);
    load(R"({"user": 0})");
    EXPECT_EQ(pf::UserIdentity::effectiveUserID(), pf::UserIdentity::superuser);
    // An identity set by code takes the place of the scenario's; the reset below drops both and
    // the real one shows again.
    pf::UserIdentity::setEffectiveUserID(501);
    EXPECT_EQ(pf::UserIdentity::effectiveUserID(), 501u);
    SchedulerScenario::shared().reset();
    EXPECT_EQ(pf::UserIdentity::effectiveUserID(), real);
}

TEST_F(SchedulerStandIn, InvalidScenarioIsRefusedAndLeavesNothingScripted)
{
    // These go wrong at different depths, from a top level that is not an object to a single bad
    // element in a list, and each must refuse the scenario as a whole.
    const char* invalid[] = {
        "[1]",
        R"({"user": -1})",
        R"({"user": "root"})",
        R"({"scheduler": {"runAfter": -1}})",
        R"({"scheduler": {"runAfter": "soon"}})",
        R"({"scheduler": {"checkIn": 1}})",
        R"({"scheduler": {"refuseStates": [4, "5"]}})",
        R"({"registry": {"Controller": {"accepts": true}}})",
        R"({"registry": {"Controller": [{"accepts": "yes"}]}})",
        R"({"volumes": {"/private/var": {"states": ["idle"]}}})",
        R"({"volumes": {"/private/var": [0]}})",
    };
    for (const char* json : invalid) {
        // Starts each round from a valid scenario with a user, a volume and a registry class. The
        // checks that follow would find these if a refused load kept the earlier one.
        load(R"({"user": 0, "volumes": {"/private/var": {}}, "registry": {"Controller": []}})");
        pf::ErrorRef error;
        EXPECT_FALSE(SchedulerScenario::shared().load(scenario(json), &error)) << json;
        EXPECT_TRUE(error) << json;
        uint64_t argument = 1;
        // The volume existed a moment ago, when this call would have answered 0; ENOENT shows it
        // is gone.
        EXPECT_EQ(pf::FileSystemControl::shared().control(
                      "/private/var", pf::FileSystemControl::defragmentCommand, &argument),
            ENOENT)
            << json;
        EXPECT_FALSE(pf::DeviceRegistry::shared().matchingServices("Controller")) << json;
        EXPECT_EQ(pf::UserIdentity::effectiveUserID(), static_cast<uint32_t>(geteuid())) << json;
    }
}

TEST_F(SchedulerStandIn, LoadsTheScenarioTheEnvironmentNames)
{
    std::string path = ::testing::TempDir() + "scheduler-scenario-test.json";
    {
        // The inner block closes the stream, so the text is on disk before the scenario is read.
        std::ofstream file(path);
        file << R"({"registry": {"Controller": []}})";
    }
    ASSERT_EQ(setenv(SchedulerScenario::environmentVariable, path.c_str(), 1), 0);
    EXPECT_TRUE(SchedulerScenario::shared().loadFromEnvironment());
    EXPECT_TRUE(pf::DeviceRegistry::shared().matchingServices("Controller"));

    // The variable still names the file, so loading now fails with an error, and the registry from
    // the first load must be cleared as well.
    std::remove(path.c_str());
    pf::ErrorRef error;
    EXPECT_FALSE(SchedulerScenario::shared().loadFromEnvironment(&error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(pf::DeviceRegistry::shared().matchingServices("Controller"));

    unsetenv(SchedulerScenario::environmentVariable);
    // With the variable unset there is nothing to load, which counts as success.
    EXPECT_TRUE(SchedulerScenario::shared().loadFromEnvironment());
}

} // namespace
