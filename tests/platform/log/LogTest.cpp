/*
 * Follows a log call from its handle to the captured entry: the handle names a subsystem and
 * category, the level settings decide whether the call passes, and captures receive the formatted
 * message with private values hidden or shown. Levels are process-wide state, taken from
 * VOXLET_LOG_LEVEL and changed by enableLevel, so the fixture clears both after each test. A
 * capture has to exist before the call it should hear. The last test needs no levels or captures
 * and compares the log formatter with pf::format.
 */
#include "platform/log/Log.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/Format.h"
#include "platform/log/LogCapture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using pf::Log;
using pf::LogLevel;
using pf::Private;
using pf::String;
using pf::testing::LogCapture;

class LogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // After resetLevels the configuration comes from the variable again, so unsetting it first
        // keeps one test's setting from carrying over to the next.
        unsetenv("VOXLET_LOG_LEVEL");
        Log::resetLevels();
    }
};

TEST_F(LogTest, HandlesAreCheapCopiesOfOneSubsystemAndCategory)
{
    Log log = Log::create("com.example.app", "Network");
    Log copy = log;
    EXPECT_FALSE(log.isNull());
    EXPECT_EQ(copy.subsystem(), String("com.example.app"));
    EXPECT_EQ(copy.category(), String("Network"));
    // A default-constructed handle is null but still usable: its subsystem reads as an empty
    // string.
    EXPECT_TRUE(Log().isNull());
    EXPECT_EQ(Log().subsystem(), String(""));
}

TEST_F(LogTest, LevelsAndEnabling)
{
    Log app("com.example.app", "General");
    Log appNetwork("com.example.app", "Network");
    Log other("com.example.other", "General");
    // These three levels are on without any configuration, while Info and Debug have to be
    // enabled.
    for (auto level : { LogLevel::Default, LogLevel::Error, LogLevel::Fault })
        EXPECT_TRUE(other.isEnabled(level)) << pf::logLevelName(level);
    EXPECT_FALSE(app.isEnabled(LogLevel::Info));
    EXPECT_FALSE(app.isEnabled(LogLevel::Debug));

    Log::enableLevel(LogLevel::Info, "com.example.app");
    // A setting for a subsystem and category outranks one for the subsystem alone: Network now
    // passes Debug, while General stays at Info.
    Log::enableLevel(LogLevel::Debug, "com.example.app", "Network");
    EXPECT_TRUE(app.isEnabled(LogLevel::Info));
    EXPECT_FALSE(app.isEnabled(LogLevel::Debug));
    EXPECT_TRUE(appNetwork.isEnabled(LogLevel::Debug));
    EXPECT_FALSE(other.isEnabled(LogLevel::Info));

    // The narrower setting can also restrict: Network goes back to Default and refuses Info,
    // though the rest of the subsystem still allows it.
    Log::enableLevel(LogLevel::Default, "com.example.app", "Network");
    EXPECT_FALSE(appNetwork.isEnabled(LogLevel::Info));
    EXPECT_TRUE(app.isEnabled(LogLevel::Info));

    LogCapture capture;
    app.debug("hidden %d", 1);
    app.info("shown %d", 2);
    other.info("hidden %d", 3);
    other.log("shown %d", 4);
    other.error("shown %d", 5);
    other.fault("shown %d", 6);
    auto entries = capture.entries();
    // Six calls leave four entries. The debug call is dropped because app General stands at Info,
    // and the info call on other because that subsystem was never enabled.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].subsystem, String("com.example.app"));
    EXPECT_EQ(entries[0].category, String("General"));
    EXPECT_EQ(entries[1].level, LogLevel::Default);
    EXPECT_EQ(entries[2].level, LogLevel::Error);
    EXPECT_EQ(entries[3].level, LogLevel::Fault);
    EXPECT_EQ(entries[3].message, String("shown 6"));

    Log::resetLevels();
    EXPECT_FALSE(app.isEnabled(LogLevel::Info));
}

// The default log keeps its threshold between calls; every change of levels must still reach it.
TEST_F(LogTest, TheDefaultLogFollowsEachChangeOfLevels)
{
    Log unset;
    ASSERT_TRUE(unset.isNull());
    EXPECT_FALSE(unset.isEnabled(LogLevel::Info));
    EXPECT_FALSE(unset.isEnabled(LogLevel::Info)); // answered from what the first call kept

    // Enabling Debug admits Info too, and a second null handle sees the same change.
    Log::enableLevel(LogLevel::Debug);
    EXPECT_TRUE(unset.isEnabled(LogLevel::Debug));
    EXPECT_TRUE(Log().isEnabled(LogLevel::Info));

    // The general threshold and the one for com.example.app are kept apart: putting the general
    // one back to Default shuts Info for the null log but not for the app's.
    Log::enableLevel(LogLevel::Info, "com.example.app");
    Log::enableLevel(LogLevel::Default);
    EXPECT_FALSE(unset.isEnabled(LogLevel::Info));
    EXPECT_TRUE(Log("com.example.app", "General").isEnabled(LogLevel::Info));

    Log::enableLevel(LogLevel::Info);
    LogCapture capture;
    unset.debug("hidden %d", 1);
    unset.info("shown %d", 2);
    // The reset falls between two info calls on the same handle, so the second shows that the kept
    // threshold is not reused.
    Log::resetLevels();
    unset.info("hidden %d", 3);
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, String("shown 2"));
}

TEST_F(LogTest, ConfigurationFromTheEnvironment)
{
    // Each row asks whether level is on for three handles: General and Network of one subsystem,
    // and General of another.
    struct Case {
        const char* configuration;
        LogLevel level;
        bool appGeneral;
        bool appNetwork;
        bool other;
    };
    // A bare level applies to every subsystem, and the most specific entry wins. With "debug,
    // com.example.app=default" the app refuses Info while the other subsystem follows debug. An
    // unknown level name or an unrecognised entry changes nothing, so the last row leaves Info off
    // everywhere.
    const std::vector<Case> cases {
        { "info", LogLevel::Info, true, true, true },
        { "info", LogLevel::Debug, false, false, false },
        { "debug", LogLevel::Debug, true, true, true },
        { "com.example.app=debug", LogLevel::Debug, true, true, false },
        { "com.example.app:Network=info", LogLevel::Info, false, true, false },
        { "debug, com.example.app=default", LogLevel::Info, false, false, true },
        { "com.example.app=debug,com.example.app:Network=default", LogLevel::Info, true, false, false },
        { "com.example.app=loud, nonsense", LogLevel::Info, false, false, false },
    };
    for (auto& testCase : cases) {
        setenv("VOXLET_LOG_LEVEL", testCase.configuration, 1);
        // The new value takes effect through the reset; setenv alone is not relied on.
        Log::resetLevels();
        SCOPED_TRACE(testCase.configuration);
        EXPECT_EQ(Log("com.example.app", "General").isEnabled(testCase.level), testCase.appGeneral);
        EXPECT_EQ(Log("com.example.app", "Network").isEnabled(testCase.level), testCase.appNetwork);
        EXPECT_EQ(Log("com.example.other", "General").isEnabled(testCase.level), testCase.other);
    }
}

TEST_F(LogTest, PrivateArgumentsAreRedactedUnlessACaptureAsksForThem)
{
    Log log("com.example.app", "Privacy");
    LogCapture redacted;
    // Passing true asks for the private values. Both captures hear the same call, each in its own
    // form.
    LogCapture revealed(true);
    log.log("title %@ count %d id %s", Private(String("Secret Show")), 3, Private("uuid-1"));
    ASSERT_EQ(redacted.messages(), std::vector<String> { "title <private> count 3 id <private>" });
    ASSERT_EQ(revealed.messages(), std::vector<String> { "title Secret Show count 3 id uuid-1" });
    auto entry = redacted.entries().front();
    // Even the redacting capture's entry carries the revealed text here, because another capture
    // asked for it.
    EXPECT_EQ(entry.revealedMessage, String("title Secret Show count 3 id uuid-1"));
    EXPECT_TRUE(redacted.contains("count 3"));
    redacted.clear();
    EXPECT_TRUE(redacted.entries().empty());
}

TEST_F(LogTest, LazyArgumentsAreBuiltOnlyWhenTheLevelIsOn)
{
    Log log("com.example.app", "Lazy");
    int built = 0;
    auto describe = [&built] {
        ++built;
        return String("Expensive Show");
    };
    LogCapture redacted;
    LogCapture revealed(true);

    struct Case {
        const char* name;
        bool infoEnabled;
        int expectedBuilds;
        std::vector<String> redactedMessages;
        std::vector<String> revealedMessages;
    };
    const std::vector<Case> cases {
        { "info off", false, 0, {}, {} },
        { "info on", true, 1, { "plain Expensive Show", "private <private>" },
            { "plain Expensive Show", "private Expensive Show" } },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Log::resetLevels();
        if (testCase.infoEnabled)
            Log::enableLevel(LogLevel::Info, "com.example.app");
        built = 0;
        redacted.clear();
        revealed.clear();
        // Two captures and a private argument format the message twice; each builder still runs once.
        log.info("plain %@", pf::Lazy(describe));
        log.info("private %@", Private(pf::Lazy(describe)));
        log.debug("debug %@", pf::Lazy(describe));
        // Each row makes two info calls, so with Info on the builder runs 1 * 2 = 2 times. The
        // debug call adds nothing in either row, since Info does not admit it.
        EXPECT_EQ(built, testCase.expectedBuilds * 2);
        EXPECT_EQ(redacted.messages(), testCase.redactedMessages);
        EXPECT_EQ(revealed.messages(), testCase.revealedMessages);
    }

    // Levels that are always on build their lazy arguments every time.
    built = 0;
    log.error("error %@", pf::Lazy(describe));
    EXPECT_EQ(built, 1);
}

TEST_F(LogTest, PrivateArgumentsAreNotBuiltWhileNoSinkRevealsThem)
{
    Log log("com.example.app", "Lazy");
    int built = 0;
    auto describe = [&built] {
        ++built;
        return String("Expensive Show");
    };
    {
        LogCapture redacted;
        log.log("private %@ plain %@", Private(pf::Lazy(describe)), pf::Lazy(describe));
        // Just the plain argument is built. No capture asks for the private one, so even
        // revealedMessage keeps its placeholder.
        EXPECT_EQ(built, 1);
        ASSERT_EQ(redacted.entries().size(), 1u);
        EXPECT_EQ(redacted.entries().front().revealedMessage, String("private <private> plain Expensive Show"));
    }
    built = 0;
    // The redacting capture ended with its block, and one revealing capture is enough to make the
    // private builder run.
    LogCapture revealed(true);
    log.log("private %@", Private(pf::Lazy(describe)));
    EXPECT_EQ(built, 1);
    EXPECT_EQ(revealed.messages(), std::vector<String> { "private Expensive Show" });
}

TEST(LogFormatTest, FormatsLikePfFormatConversionByConversion)
{
    struct Case {
        const char* format;
        std::vector<pf::LogArgument> arguments;
        // Null when the row has no visible redaction, so both forms must equal the output of
        // pf::format.
        const char* redacted;
    };
    // Privacy belongs to the argument, not its position: "%2$@ %1$@" prints b first and then the
    // placeholder. A private star width still takes effect, so width 3 turns 42 into " 42". A
    // private value that is itself converted loses its width and precision, so "%08.3f" gives the
    // bare placeholder.
    std::vector<Case> cases {
        { "%5.2f|%-4d|%%|%x", { 3.14159, 7, 255 }, nullptr },
        { "%2$@ then %1$d", { 5, String("five") }, nullptr },
        { "[%*d]", { 6, 42 }, nullptr },
        { "[%.*s]", { 2, "abcdef" }, nullptr },
        { "%d %d", { 1 }, nullptr },
        { "%@", { 12 }, nullptr },
        { "%k and %", {}, nullptr },
        { "%lld/%zu/%hhd", { 1LL << 40, size_t(9), 3 }, nullptr },
        { "%2$@ %1$@", { Private("a"), "b" }, "b <private>" },
        { "[%*d]", { Private(3), 42 }, "[ 42]" },
        { "[%08.3f]", { Private(2.5) }, "[<private>]" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.format);
        std::vector<pf::FormatArgument> plain;
        // The privacy marking is stripped so that pf::format gets bare arguments. Its output is
        // the expected text even for odd input, such as "%d %d" with one argument.
        for (auto& argument : testCase.arguments)
            plain.push_back(argument.argument());
        String expected = pf::format(String(testCase.format), plain);
        EXPECT_EQ(Log::formatMessage(testCase.format, testCase.arguments, true), expected);
        EXPECT_EQ(Log::formatMessage(testCase.format, testCase.arguments, false),
            testCase.redacted ? String(testCase.redacted) : expected);
    }
}
