// A target that fails a send may still answer statuses. The pipeline looks at the first status before anything
// else (1, 2 and 10 start the fallback); the mapping to the assistant's result looks at the send error first.
#include "platform/log/LogCapture.h"
#include "plugin/POUtilities.h"
#include "tests/plugin/CommandResult.h"
#include "tests/podcasts/Classes/Utility/Routing/RoutingFixture.h"

#include <gmock/gmock.h>
#include <mutex>

namespace {

using ::testing::ElementsAreArray;

struct Triple {
    uint32_t status { 0 };
    uint32_t remoteError { 0 };
    int64_t assistantError { 0 };
    bool operator==(const Triple&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Triple& triple)
{
    return out << "(" << triple.status << ", " << triple.remoteError << ", " << triple.assistantError << ")";
}

struct Row {
    const char* name;
    const char* sends; // the scenario's send rules, all to this device's player
    Triple outcome;
    CommandResult result; // the same for a local and a store request
    std::vector<uint32_t> failedStatusLogs; // "Remlink command failed with status %u", in order
    int sendCount;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const CommandResult remlinkError7 { "AssistantCommandFailed", std::nullopt, "Remlink error code 7" };

const Row rows[] = {
    { "ErrorWithSuccessStatus", R"({ "sendError": 7, "statuses": [0] })", { 0, 7, 0 }, remlinkError7, {}, 1 },
    // Neither the plain failure of a local request nor the store's playback failure: the send error wins.
    { "ErrorWithFailedStatus", R"({ "sendError": 7, "statuses": [4] })", { 4, 7, 0 }, remlinkError7, { 4 }, 1 },
    { "ErrorWithStatus3", R"({ "sendError": 7, "statuses": [3, 4] })", { 3, 7, 0 }, remlinkError7, {}, 1 },
    // A refusal starts the fallback whatever the send error; the fallback's answer is final.
    { "ErrorWithRefusalFallsBack", R"([{ "times": 1, "sendError": 7, "statuses": [10] }, { "statuses": [0] }])",
        { 0, 0, 0 }, CommandResult::succeeded(), { 10 }, 2 },
    { "FallbackErrorWithStatuses", R"([{ "times": 1, "sendError": 5, "statuses": [2] }, { "sendError": 7,
        "statuses": [1] }])",
        { 1, 7, 0 }, remlinkError7, { 2, 1 }, 2 },
};

class SendErrorWithStatuses : public RoutingFixture, public ::testing::WithParamInterface<Row> {
protected:
    // Runs the pipeline for one local request off the main thread; answers its one outcome.
    static Triple play()
    {
        struct Run {
            std::mutex mutex;
            std::optional<Triple> triple;
            int completions { 0 };
        };
        auto run = std::make_shared<Run>();
        pf::dispatch::Queue::global()->async([run] {
            POUtilities::performPodcastsPlaybackRequestWithIdentifiers({ "podcasts://playPodcast?uuid=P1" }, "", {},
                false, true, "ref-1", [run](uint32_t status, uint32_t remoteError, int64_t assistantError) {
                    std::lock_guard lock(run->mutex);
                    run->triple = Triple { status, remoteError, assistantError };
                    ++run->completions;
                });
        });
        EXPECT_TRUE(pf::testing::runMainUntil(
            [run] {
                std::lock_guard lock(run->mutex);
                return run->triple.has_value();
            },
            120));
        pf::testing::runMainUntil([] { return false; }, 30);
        std::lock_guard lock(run->mutex);
        EXPECT_EQ(run->completions, 1);
        return run->triple.value_or(Triple { 99, 99, 99 });
    }
};

TEST_P(SendErrorWithStatuses, FirstStatusRoutesAndSendErrorMaps)
{
    auto& row = GetParam();
    load(std::string(R"({ "send": )") + row.sends + " }");
    pf::testing::LogCapture capture;

    Triple outcome = play();
    EXPECT_EQ(outcome, row.outcome);
    for (bool store : { false, true }) {
        auto result = POUtilities::commandStatusForRemoteStatus(
            outcome.status, outcome.remoteError, outcome.assistantError, store);
        EXPECT_EQ(CommandResult::of(result->dictionary()), row.result) << (store ? "store" : "local");
    }

    std::vector<std::string> failures;
    for (auto& message : capture.messages()) {
        if (message.hasPrefix("Remlink command failed with status "))
            failures.push_back(message.utf8());
    }
    std::vector<std::string> expected;
    for (uint32_t status : row.failedStatusLogs)
        expected.push_back("Remlink command failed with status " + std::to_string(status));
    EXPECT_THAT(failures, ElementsAreArray(expected));

    int sends = 0;
    for (auto& call : calls())
        sends += call == "sendCommand:player@local";
    EXPECT_EQ(sends, row.sendCount);
}

INSTANTIATE_TEST_SUITE_P(Replies, SendErrorWithStatuses, ::testing::ValuesIn(rows),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
