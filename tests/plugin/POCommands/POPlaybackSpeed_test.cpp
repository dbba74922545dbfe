/*
 * Checks how the three playback speed commands react to the app that is playing, to the requested
 * factor and to the status codes that come back. Each row of speedRows supplies a command, the
 * now-playing client, the reply and the expected outcome; the single parameterized test turns the
 * row into fixture JSON, performs the command and inspects the recorded calls. Rows without an
 * expected rate must stop after the client lookup, while the others must send exactly one rate
 * command.
 */
#include "CommandFixture.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "plugin/PODecreasePlaybackSpeed.h"
#include "plugin/POIncreasePlaybackSpeed.h"
#include "plugin/POSetPlaybackSpeed.h"

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <limits>

namespace {

using ::testing::ElementsAreArray;

std::shared_ptr<pf::AssistantServiceCommand> setSpeed(double factor)
{
    auto command = makeCommand<POSetPlaybackSpeed>("POSetPlaybackSpeed");
    command->setScalingFactor(factor);
    return command;
}

std::shared_ptr<pf::AssistantServiceCommand> faster()
{
    return makeCommand<POIncreasePlaybackSpeed>("POIncreasePlaybackSpeed");
}

std::shared_ptr<pf::AssistantServiceCommand> slower()
{
    return makeCommand<PODecreasePlaybackSpeed>("PODecreasePlaybackSpeed");
}

// One scenario. The command is stored as a factory because the table is built during static
// initialization, whereas the command itself is made inside the running test, after the fixture is
// set up.
struct SpeedRow {
    const char* name;
    std::function<std::shared_ptr<pf::AssistantServiceCommand>()> command;
    const char* nowPlaying; // bundle of the now-playing client, or none
    // JSON array text, pasted unquoted into the fixture's description. Among the rows that send a
    // rate, [], [0] and [3] lead to success, while [5], [1] and [0, 3, 5] lead to an error.
    const char* statuses; // the rate reply
    CommandResult expected;
    // Empty means that nothing may be sent. Faster and slower carry the fixed values -1.0 and -2.0
    // here instead of a real speed.
    std::optional<double> rateSent;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const SpeedRow& row, std::ostream* out)
{
    *out << row.name;
}

constexpr const char* podcasts = "com.vornel.podcasts";
// NaN compares false with every number, so a check that only asks whether a factor is too low or
// too high would let it through; its row expects the range error.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Both bounds are inclusive: 0.5 and 2.0 are sent, while 0.49 and 2.01 are refused before any
// send.
const SpeedRow speedRows[] = {
    { "SetInRange", [] { return setSpeed(1.5); }, podcasts, "[0]", CommandResult::succeeded(), 1.5 },
    { "SetLowestBound", [] { return setSpeed(0.5); }, podcasts, "[0]", CommandResult::succeeded(), 0.5 },
    { "SetHighestBound", [] { return setSpeed(2.0); }, podcasts, "[3]", CommandResult::succeeded(), 2.0 },
    { "SetBelowRange", [] { return setSpeed(0.49); }, podcasts, "[0]",
        CommandResult::failedWith(pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode), std::nullopt },
    { "SetAboveRange", [] { return setSpeed(2.01); }, podcasts, "[0]",
        CommandResult::failedWith(pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode), std::nullopt },
    { "SetNotANumber", [] { return setSpeed(notANumber); }, podcasts, "[0]",
        CommandResult::failedWith(pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode), std::nullopt },
    // Another app playing is refused before the range is looked at.
    { "SetWhileAnotherAppPlays", [] { return setSpeed(1.0); }, "com.vornel.music", "[0]",
        CommandResult::failedWith(pf::AssistantCommandUnsupportedByAppErrorCode), std::nullopt },
    { "SetOutOfRangeWhileAnotherAppPlays", [] { return setSpeed(9.0); }, nullptr, "[0]",
        CommandResult::failedWith(pf::AssistantCommandUnsupportedByAppErrorCode), std::nullopt },
    { "SetRefused", [] { return setSpeed(1.5); }, podcasts, "[0, 3, 5]",
        CommandResult::failedWith(pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode), 1.5 },
    { "Faster", faster, podcasts, "[]", CommandResult::succeeded(), -1.0 },
    { "FasterAtTheTop", faster, podcasts, "[5]",
        CommandResult::failedWith(pf::AssistantAlreadyAtMaximumPlaybackSpeedErrorCode), -1.0 },
    { "FasterWhileNothingPlays", faster, nullptr, "[0]",
        CommandResult::failedWith(pf::AssistantCommandUnsupportedByAppErrorCode), std::nullopt },
    { "Slower", slower, podcasts, "[3]", CommandResult::succeeded(), -2.0 },
    { "SlowerAtTheBottom", slower, podcasts, "[1]",
        CommandResult::failedWith(pf::AssistantAlreadyAtMinimumPlaybackSpeedErrorCode), -2.0 },
    { "SlowerWhileAnotherAppPlays", slower, "com.vornel.music", "[0]",
        CommandResult::failedWith(pf::AssistantCommandUnsupportedByAppErrorCode), std::nullopt },
};

// WithParamInterface adds just the parameter, since CommandFixture already brings in the test base
// class.
class SpeedCommands : public CommandFixture, public ::testing::WithParamInterface<SpeedRow> { };

TEST_P(SpeedCommands, CheckTheAppAndTheRangeThenSendTheRate)
{
    auto& row = GetParam();
    // A null client becomes the empty object, so no bundle is reported as playing.
    std::string client = row.nowPlaying ? std::string(R"({ "clientBundle": ")") + row.nowPlaying + "\" }" : "{}";
    load(std::string(R"({ "nowPlayingClient": )") + client + R"(, "send": { "to": "nowPlaying", "statuses": )"
        + row.statuses + "}}");

    EXPECT_EQ(perform(row.command()), row.expected);

    // The full call list is compared, so a refused command that still sent something would fail
    // here.
    if (!row.rateSent) {
        EXPECT_THAT(calls(), ElementsAreArray({ "nowPlayingClient" }));
        return;
    }
    EXPECT_THAT(calls(), ElementsAreArray({ "nowPlayingClient", "sendCommand:nowPlaying@local" }));
    auto sent = firstCall("sendCommand");
    // Setting, raising and lowering the speed share this one command number; only the rate option
    // tells them apart.
    EXPECT_EQ(sent["command"].uint32Value(), 19u);
    EXPECT_EQ(sent["options"].dictionaryValue()[pf::NowPlayingOptionPlaybackRate].doubleValue(), *row.rateSent);
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Requests, SpeedCommands, ::testing::ValuesIn(speedRows),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
