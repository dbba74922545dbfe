/*
 * Tests the podcast playback helpers against simulated devices, media service and decoding
 * connection, which JSON scenarios set up. A test loads its scenario, makes the call while the
 * main loop is kept running, and then checks the answer, the time taken, or the calls and playback
 * queues that were recorded. The playback tests follow a request through its first send and a
 * possible fallback to local playback. The others cover the mapping from status numbers to command
 * results, the now-playing query, the playback rate and the decoding of hashed device identifiers.
 */
#include "platform/assistant/AssistantDomainObject.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/fs/Applications.h"
#include "platform/log/LogCapture.h"
#include "platform/plist/PropertyList.h"
#include "plugin/POConstants.h"
#include "plugin/POUtilities.h"
#include "tests/plugin/CommandResult.h"
#include "tests/podcasts/Classes/Utility/Routing/RoutingFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <atomic>
#include <filesystem>
#include <gmock/gmock.h>
#include <map>
#include <mutex>
#include <optional>

namespace {

using ::testing::ElementsAreArray;

// The outer braces are missing on purpose: world adds them, so that a test can put further members
// beside these two.
constexpr char deviceWorld[] = R"(
  "devices": [ { "uid": "A", "name": "Kitchen" }, { "uid": "B", "name": "Den" } ],
  "endpoints": [ { "identifier": "E1", "name": "Kitchen and Den", "devices": ["A", "B"] } ])";

std::string world(const std::string& extra)
{
    // The comma goes in only when something follows it; world("") has to remain valid JSON.
    return std::string("{") + deviceWorld + (extra.empty() ? "" : ",\n" + extra) + "}";
}

// Makes the hashed form in which a request names a device: the uid is encoded by the security
// connection and then put into base64. token("A") therefore stands for the device with uid "A" in
// deviceWorld.
pf::String token(const std::string& uid)
{
    return pf::SecurityConnection::transform(pf::Data::fromBytes(uid), pf::SecurityConnection::Encode)
        .base64EncodedString();
}

// The three numbers a playback completion delivers, held together so that one comparison covers
// them all.
struct Triple {
    uint32_t status { 0 };
    uint32_t remoteError { 0 };
    int64_t assistantError { 0 };
    bool operator==(const Triple&) const = default;
};

// Lets a failed comparison print the three numbers.
std::ostream& operator<<(std::ostream& out, const Triple& triple)
{
    return out << "(" << triple.status << ", " << triple.remoteError << ", " << triple.assistantError << ")";
}

using Result = CommandResult;

const auto resultOf = CommandResult::of;
const auto failedWith = CommandResult::failedWith;
const Result succeeded = CommandResult::succeeded();
const Result plainFailure = CommandResult::failed();

class POUtilitiesTest : public RoutingFixture {
protected:
    // State shared by the waiting test, the thread that starts the request and the thread that
    // answers it. Access goes through the mutex once the request is on its way.
    struct Run {
        std::mutex mutex;
        Triple triple;
        int completions { 0 };
        bool returned { false };
    };

    // Starts the pipeline off the main thread and waits for its answer, which after a fallback comes on another
    // thread once the starting call has returned; then gives any second answer the chance to show.
    Triple perform(std::function<void(POUtilities::PlaybackCompletion)> start, int* completions = nullptr)
    {
        // Shared ownership keeps the state alive for a completion that comes after perform has
        // given up waiting and returned.
        auto run = std::make_shared<Run>();
        pf::dispatch::Queue::global()->async([start = std::move(start), run] {
            start([run](uint32_t status, uint32_t remoteError, int64_t assistantError) {
                std::lock_guard lock(run->mutex);
                run->triple = { status, remoteError, assistantError };
                ++run->completions;
            });
            // Set only after the starting call is back. A completion may come before or after this
            // point, so the wait below asks for both.
            std::lock_guard lock(run->mutex);
            run->returned = true;
        });
        EXPECT_TRUE(pf::testing::runMainUntil(
            [run] {
                std::lock_guard lock(run->mutex);
                return run->returned && run->completions > 0;
            },
            120));
        // The condition is never true, so the main loop runs for the full 30. A second completion
        // in that time raises the count to 2 and fails the check below.
        pf::testing::runMainUntil([] { return false; }, 30);
        std::lock_guard lock(run->mutex);
        EXPECT_EQ(run->completions, 1);
        if (completions)
            *completions = run->completions;
        return run->triple;
    }

    Triple play(
        const std::vector<pf::String>& identifiers, const std::vector<pf::String>& hashedUIDs, bool forceWavry = false)
    {
        // The arguments are captured by copy because the lambda runs on another thread and may
        // outlive this call if the wait times out.
        return perform([=](POUtilities::PlaybackCompletion completion) {
            POUtilities::performPodcastsPlaybackRequestWithIdentifiers(
                identifiers, "asset-9", hashedUIDs, forceWavry, true, "ref-1", std::move(completion));
        });
    }

    // The queues that reached the service, in order.
    static std::vector<pf::SystemAppPlaybackQueueRef> sentQueues()
    {
        std::vector<pf::SystemAppPlaybackQueueRef> queues;
        for (auto& entry : pf::NowPlayingService::shared().record()) {
            auto& options = entry.dictionaryValue()["options"].dictionaryValue();
            // Recorded commands without queue data are skipped, so the result can be shorter than
            // the record.
            if (auto* data = options.get(pf::NowPlayingOptionSystemAppPlaybackQueueData))
                queues.push_back(pf::SystemAppPlaybackQueue::fromExternalRepresentation(data->dataValue()));
        }
        return queues;
    }
};

// Where the queue goes first, how the targets answer, and whether the local player is routed to the devices.
struct PipelineRow {
    const char* name;
    bool named; // the request names device A
    bool forceWavry;
    const char* sends; // the scenario's send rules
    const char* routePicker;
    Triple expected;
    // The complete list of recorded calls in order, so an extra call fails the row just as a
    // missing one does.
    std::vector<std::string> calls;
};

// Found by GoogleTest when it prints a row; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const PipelineRow& row, std::ostream* out)
{
    *out << row.name;
}

// These lists are the building blocks of the expected calls. They have to stay above pipelineRows,
// because objects in one source file are initialized in the order of their definitions and the
// table copies them.
const std::vector<std::string> localSend { "groupLeaderEndpoint", "localReceiverPairingIdentity",
    "sendCommand:player@local" };
const std::vector<std::string> deviceSend { "localReceiverPairingIdentity", "reconnaissanceSearch",
    "groupDevicesAndSendCommand" };
// A device send whose first status is not 0 has one more step at its end, which clears the active
// endpoint. That holds for status 3 too, where no fallback follows.
const std::vector<std::string> failedDeviceSend { "localReceiverPairingIdentity", "reconnaissanceSearch",
    "groupDevicesAndSendCommand", "removeActiveSystemEndpoint(<null>)" };
// The step before a fallback's local send. It runs even when the request names no devices.
const std::vector<std::string> routeLocalAudio { "reconnaissanceSearch", "pickRoute" };

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts)
{
    // For a refused device send, the fallback's routing and its local send this gives 4 + 2 + 3 =
    // 9 calls.
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// In these rows a first status of 1, 2 or 10 leads to the fallback, and 0 or 3 does not. In
// NamedDeviceRefuses10 the group answers 10, audio is routed, the local player answers 4, and the
// caller sees 4. Forcing leaves out the first send and begins at the routing step.
const PipelineRow pipelineRows[] = {
    { "LocalSuccess", false, false, R"({ "to": "player", "statuses": [0] })", "{}", { 0, 0, 0 }, localSend },
    { "NamedDeviceSuccess", true, false, R"({ "to": "group", "statuses": [0] })", "{}", { 0, 0, 0 }, deviceSend },
    // 3 is not a refusal: no fallback, and the caller sees it unchanged.
    { "NamedDeviceStatus3", true, false, R"({ "to": "group", "statuses": [3, 1] })", "{}", { 3, 0, 0 },
        failedDeviceSend },
    { "OnlyTheFirstStatusCounts", true, false, R"({ "to": "group", "statuses": [0, 2] })", "{}", { 0, 0, 0 },
        deviceSend },
    { "NamedDeviceRefuses1", true, false,
        R"([{ "to": "group", "statuses": [1] }, { "to": "player", "statuses": [0] }])", "{}", { 0, 0, 0 },
        concat({ failedDeviceSend, routeLocalAudio, localSend }) },
    { "NamedDeviceRefuses10", true, false,
        R"([{ "to": "group", "statuses": [10] }, { "to": "player", "statuses": [4] }])", "{}", { 4, 0, 0 },
        concat({ failedDeviceSend, routeLocalAudio, localSend }) },
    // Without devices the fallback still runs; its send goes to the local app again.
    { "LocalRefuses2", false, false, R"([{ "to": "player", "statuses": [2], "times": 1 }, { "to": "player" }])", "{}",
        { 0, 0, 0 }, concat({ localSend, routeLocalAudio, localSend }) },
    // The fallback's answer is final, even when it is another refusal.
    { "FallbackNeverFallsBackTwice", true, false,
        R"([{ "to": "group", "statuses": [2] }, { "to": "player", "statuses": [2] }])", "{}", { 2, 0, 0 },
        concat({ failedDeviceSend, routeLocalAudio, localSend }) },
    { "ForcedWavrySkipsTheDirectSend", true, true, R"({ "to": "player", "statuses": [0] })", "{}", { 0, 0, 0 },
        concat({ routeLocalAudio, localSend }) },
    // A route picker that fails is logged; the local send goes ahead.
    { "RoutePickerFailureStillSends", true, true, R"({ "to": "player", "statuses": [0] })", R"({ "error": 3 })",
        { 0, 0, 0 }, concat({ routeLocalAudio, localSend }) },
    { "SendErrorReachesTheCaller", false, false, R"({ "to": "player", "sendError": 9 })", "{}", { 0, 9, 0 },
        localSend },
};

class PipelineTable : public POUtilitiesTest, public ::testing::WithParamInterface<PipelineRow> { };

TEST_P(PipelineTable, SendsFallsBackAndAnswersOnce)
{
    auto& row = GetParam();
    // The rules are spliced into the scenario as JSON text, so a row may give a single rule or an
    // array of them.
    load(world(std::string(R"("send": )") + row.sends + R"(, "routePicker": )" + row.routePicker));
    std::vector<pf::String> hashed;
    // The request carries the hashed token, while the expected route further down names plain "A",
    // so the pipeline has to decode it on the way.
    if (row.named)
        hashed.push_back(token("A"));
    std::vector<pf::String> identifiers { "podcasts://playPodcast?uuid=P1", "podcasts://playPodcast?uuid=P2" };

    EXPECT_EQ(play(identifiers, hashed, row.forceWavry), row.expected);
    EXPECT_THAT(calls(), ElementsAreArray(row.calls));

    // Every send carries a queue of its own with the same request.
    auto queues = sentQueues();
    // The number of queues is derived from the expected calls: a name that begins with
    // "sendCommand" is a local send, the group call is a device send. NamedDeviceRefuses1 has one
    // of each, so two queues are expected.
    size_t sends = std::count_if(row.calls.begin(), row.calls.end(),
        [](auto& call) { return call.rfind("sendCommand", 0) == 0 || call == "groupDevicesAndSendCommand"; });
    // Fatal, because with too few queues the loop below would check less than it seems to, or
    // nothing.
    ASSERT_EQ(queues.size(), sends);
    for (auto& queue : queues) {
        ASSERT_TRUE(queue);
        EXPECT_EQ(queue->queueType(), 5);
        EXPECT_EQ(queue->genericTrackIdentifiers(), identifiers);
        EXPECT_EQ(queue->tracklistShuffleMode(), 1);
        EXPECT_TRUE(queue->isRequestingImmediatePlayback());
        EXPECT_EQ(queue->replaceIntent(), 2);
    }
    // The fallback routes this device's audio to the requested devices, without a password.
    auto picked = firstCall("pickRoute");
    // Rows that never reach the routing step have no such call and skip these checks.
    // LocalRefuses2 does reach it, with an empty device list.
    if (!picked.isEmpty()) {
        EXPECT_EQ(picked["controller"], pf::Value("voxlet"));
        EXPECT_EQ(picked["devices"], row.named ? pf::Value(pf::Array { "A" }) : pf::Value(pf::Array {}));
        EXPECT_EQ(picked["withPassword"], pf::Value(false));
    }
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Requests, PipelineTable, ::testing::ValuesIn(pipelineRows),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(POUtilitiesTest, QueueCarriesTheAssetInfoOnlyWhenThereIsOne)
{
    for (const char* assetInfo : { "asset-9", "" }) {
        SCOPED_TRACE(assetInfo);
        // Loaded afresh on each turn, since the check for exactly one queue counts on a record
        // without the previous turn's send.
        load(world(""));
        perform([assetInfo](POUtilities::PlaybackCompletion completion) {
            POUtilities::performPodcastsPlaybackRequestWithIdentifier(
                "podcasts://playPodcasts", assetInfo, {}, false, "ref-2", std::move(completion));
        });
        auto queues = sentQueues();
        ASSERT_EQ(queues.size(), 1u);
        // An empty asset info is expected to read back as a default string, as if none had been
        // set.
        EXPECT_EQ(queues[0]->assistantAssetInfo(), *assetInfo ? pf::String(assetInfo) : pf::String());
        // Follows from the false passed above; the pipeline rows pass true and expect the
        // opposite.
        EXPECT_FALSE(queues[0]->isRequestingImmediatePlayback());
        auto options = firstCall("sendCommand")["options"].dictionaryValue();
        EXPECT_EQ(options[pf::NowPlayingOptionContextIdentifier], pf::Value("ref-2"));
    }
}

TEST_F(POUtilitiesTest, EmptyIdentifierSendsNothing)
{
    load(world(""));
    // Null and empty are different strings but have to be treated alike.
    for (const pf::String& identifier : { pf::String(), pf::String("") }) {
        auto triple = perform([identifier](POUtilities::PlaybackCompletion completion) {
            POUtilities::performPodcastsPlaybackRequestWithIdentifier(
                identifier, "asset", { token("A") }, true, "ref", std::move(completion));
        });
        // The status is 2 although nothing was sent. In a reply that number would start the
        // fallback; here it goes straight to the caller, and perform still insists on exactly one
        // completion.
        EXPECT_EQ(triple, (Triple { 2, 0, 0 }));
    }
    // Checked after both turns, so neither the null nor the empty identifier may have led to a
    // send, even with a device named.
    EXPECT_TRUE(pf::NowPlayingService::shared().record().empty());
}

TEST_F(POUtilitiesTest, DomainObjectIdentifierAndType)
{
    struct Case {
        const char* url;
        const char* identifier;
        const char* type;
    };
    // The identifier is the last part of the path and the type is the URL's host. The third row
    // shows this with an extra path part: device/a/S-2 gives "S-2" and "device", and the "a" is
    // dropped.
    const Case cases[] = {
        { "x-sampcollection-podcast://device/UUID-1", "UUID-1", "device" },
        { "x-sampcollection-podcast://store/12345", "12345", "store" },
        { "x-sampcollection-podcaststation://device/a/S-2", "S-2", "device" },
    };
    for (auto& testCase : cases) {
        auto object = std::make_shared<pf::AssistantDomainObject>();
        object->setIdentifier(pf::URL::fromString(testCase.url));
        EXPECT_EQ(POUtilities::identifierFromDomainObject(object.get()), testCase.identifier) << testCase.url;
        EXPECT_EQ(POUtilities::typeFromDomainObject(object.get()), testCase.type) << testCase.url;
    }
    EXPECT_TRUE(POUtilities::identifierFromDomainObject(nullptr).isEmpty());
}

// The three numbers of a playback answer, whether the request was for the remote store, and the
// command result they have to become.
struct MappingRow {
    uint32_t status;
    uint32_t remoteError;
    int64_t assistantError;
    bool remoteStore;
    Result expected;
};

TEST_F(POUtilitiesTest, StatusMapping)
{
    // The remote error is decisive whenever it is not 0, then comes the status. The assistant
    // error counts only with status 0: { 0, 0, 6 } gives that error's own code, { 10, 0, 6 } the
    // one for explicit content. For statuses 3 and 4 the remote store turns a plain failure into a
    // specific one.
    const MappingRow rows[] = {
        { 0, 0, 0, false, succeeded },
        { 0, 0, 0, true, succeeded },
        // A remote error decides alone.
        { 0, 7, 6, false, { "AssistantCommandFailed", std::nullopt, "Remlink error code 7" } },
        { 1, 4294967295u, 0, true, { "AssistantCommandFailed", std::nullopt, "Remlink error code 4294967295" } },
        { 0, 0, 6, false, failedWith(pf::AssistantRemoteCommandCausedPrimaryToStopPlaybackErrorCode) },
        { 0, 0, 7, true, failedWith(pf::AssistantRemoteCommandCausedSilentPrimaryToStopPlaybackErrorCode) },
        { 0, 0, 5, false, succeeded },
        { 1, 0, 0, true, failedWith(pf::AssistantNoRemotePodcastEpisodesExistErrorCode) },
        { 10, 0, 0, false, failedWith(pf::AssistantCannotPlayExplicitContentErrorCode) },
        { 10, 0, 6, true, failedWith(pf::AssistantCannotPlayExplicitContentErrorCode) },
        { 4, 0, 0, false, plainFailure },
        { 4, 0, 0, true, failedWith(pf::AssistantRemotePodcastPlaybackFailedErrorCode) },
        // 3 is not special here.
        { 3, 0, 0, false, plainFailure },
        { 3, 0, 7, true, failedWith(pf::AssistantRemotePodcastPlaybackFailedErrorCode) },
        { 2, 0, 0, false, plainFailure },
    };
    // Status 1 for a local request is not in the table, because its result depends on the snapshot
    // on disk; the next test covers it.
    for (auto& row : rows) {
        auto result = POUtilities::commandStatusForRemoteStatus(
            row.status, row.remoteError, row.assistantError, row.remoteStore);
        // The inputs are added to the message because the rows have no names.
        EXPECT_EQ(resultOf(result->dictionary()), row.expected)
            << "status " << row.status << " remote " << row.remoteError << " assistant " << row.assistantError
            << (row.remoteStore ? " store" : " local");
    }
}

TEST_F(POUtilitiesTest, NoEpisodesOrEmptyLibraryDependsOnTheSnapshot)
{
    // Has to exist before the container location is looked up further down. It starts without any
    // podcast data.
    testsupport::TemporaryContainer container;
    // The arguments are the same both times, so a different result can only come from the files
    // written in between.
    auto map = [] { return resultOf(POUtilities::commandStatusForRemoteStatus(1, 0, 0, false)->dictionary()); };
    EXPECT_EQ(map(), failedWith(pf::AssistantEmptyLibraryErrorCode));

    pf::String documents
        = pf::Applications::dataContainerLocation(PODCASTS_BUNDLE_ID).appendingPathComponent("Documents");
    // The folder has to be there before the property list can be written into it.
    std::filesystem::create_directories(documents.utf8());
    pf::Dictionary show { { "uuid", "P1" }, { "title", "News" } };
    // The root's first child lists shows and its second lists stations. One show is enough for the
    // library to count as not empty, so the same status now means that there are no episodes.
    pf::Value snapshot = pf::Array { pf::Dictionary { { "uuid", "DB1" },
        { "children",
            pf::Array { pf::Dictionary { { "children", pf::Array { show } } },
                pf::Dictionary { { "children", pf::Array {} } } } } } };
    ASSERT_TRUE(pf::PropertyList::writeValueToFile(
        snapshot, documents.appendingPathComponent("PodcastsDB.plist"), pf::PropertyList::Format::XML));
    EXPECT_EQ(map(), failedWith(pf::AssistantCannotPlayPodcastNoEpisodesErrorCode));
}

// The rule is the simulated service's reply, and elapsed is how long the call may take with it.
struct NowPlayingRow {
    const char* rule;
    bool expected;
    double elapsed;
};

TEST_F(POUtilitiesTest, NowPlayingTest)
{
    // The call waits 5 at most. A reply after 4 is used and the call takes 4; a reply after 8 is
    // ignored and the call takes 5, not 8. An error is an answer too, so it ends the wait at once.
    const NowPlayingRow rows[] = {
        { R"({ "clientBundle": "com.vornel.podcasts" })", true, 0 },
        { R"({ "clientBundle": "com.vornel.podcasts", "delay": 4 })", true, 4 },
        { R"({ "clientBundle": "com.vornel.music" })", false, 0 },
        { R"({})", false, 0 },
        { R"({ "error": 1 })", false, 0 },
        // No answer, or one too late, means some other app after the bounded wait.
        { R"({ "silent": true })", false, 5 },
        { R"({ "clientBundle": "com.vornel.podcasts", "delay": 8 })", false, 5 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.rule);
        load(std::string(R"({ "nowPlayingClient": )") + row.rule + "}");
        // Starts out as the opposite of what is expected, so a call that never sets it fails the
        // row.
        bool answer = !row.expected;
        double elapsed = runOffMain([&] { answer = POUtilities::isPodcastsNowPlaying(); });
        EXPECT_EQ(answer, row.expected);
        EXPECT_NEAR(elapsed, row.elapsed, 0.01);
        EXPECT_THAT(calls(), ElementsAreArray({ "nowPlayingClient" }));
        // In the last row the reply is due 3 after the call has given up. Running on for 10 lets
        // it land before the test ends.
        pf::testing::runMainUntil([] { return false; }, 10);
    }
}

TEST_F(POUtilitiesTest, PlaybackRateStatuses)
{
    struct Row {
        const char* statuses;
        Result expected;
    };
    // Each status in the reply counts here, unlike in a queue send, where the first one decides:
    // [0, 3, 5] fails because of the 5. 0 and 3 pass, and so does a reply without statuses.
    const Row rows[] = {
        { "[0]", succeeded },
        { "[3]", succeeded },
        { "[]", succeeded },
        { "[0, 3, 5]", failedWith(pf::AssistantAlreadyAtMaximumPlaybackSpeedErrorCode) },
        { "[4294967295]", failedWith(pf::AssistantAlreadyAtMaximumPlaybackSpeedErrorCode) },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.statuses);
        load(std::string(R"({ "send": { "to": "nowPlaying", "statuses": )") + row.statuses + "}}");
        // Guards the answer and the count, which the callback writes and the waiting code reads.
        std::mutex mutex;
        std::optional<pf::Dictionary> answer;
        int answers = 0;
        // The code passed in is the one a failure reports, so the failing rows expect to get
        // exactly this one back.
        POUtilities::setPlaybackRate(1.25f, pf::AssistantAlreadyAtMaximumPlaybackSpeedErrorCode,
            [&](std::shared_ptr<pf::AssistantObject> result) {
                std::lock_guard lock(mutex);
                answer = result->dictionary();
                ++answers;
            });
        ASSERT_TRUE(pf::testing::runMainUntil(
            [&] {
                std::lock_guard lock(mutex);
                return answer.has_value();
            },
            10));
        // Keeps the loop running for a while after the first answer, so that a second one would be
        // counted.
        pf::testing::runMainUntil([] { return false; }, 5);
        std::lock_guard lock(mutex);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(resultOf(*answer), row.expected);
        auto sent = firstCall("sendCommand");
        EXPECT_EQ(sent["to"], pf::Value("nowPlaying"));
        EXPECT_EQ(sent["origin"], pf::Value("local"));
        EXPECT_EQ(sent["command"].uint32Value(), 19u);
        // 1.25 is exact in binary, so the float passed in equals the double expected here. A rate
        // such as 1.1 would not compare equal.
        EXPECT_EQ(sent["options"], pf::Value(pf::Dictionary { { pf::NowPlayingOptionPlaybackRate, 1.25 } }));
    }
}

// A status of -1 is the 32 bits 0xFFFFFFFF, whether the reply carries it signed or unsigned: both sends log it as
// 4294967295, and it fails both.
TEST_F(POUtilitiesTest, AStatusOfMinusOneIsLoggedAsItsUnsigned32Bits)
{
    for (const char* status : { "-1", "4294967295" }) {
        SCOPED_TRACE(status);
        {
            load(std::string(R"({ "send": { "to": "nowPlaying", "statuses": [)") + status + "] }}");
            // Each block has a capture of its own, so the message logged by the rate send cannot
            // satisfy the check on the queue send.
            pf::testing::LogCapture log;
            std::atomic<bool> answered { false };
            std::optional<Result> answer;
            POUtilities::setPlaybackRate(
                1.5f, pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode, [&](auto result) {
                    // The answer is stored before the flag is raised, so whoever sees the flag set
                    // can read the answer without a lock.
                    answer = resultOf(result->dictionary());
                    answered = true;
                });
            ASSERT_TRUE(pf::testing::runMainUntil([&] { return answered.load(); }, 10));
            EXPECT_EQ(answer, failedWith(pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode));
            EXPECT_TRUE(log.contains("Remlink command failed with status 4294967295")) << "the rate send";
        }
        {
            load(world(std::string(R"("send": { "to": "player", "statuses": [)") + status + "] }"));
            pf::testing::LogCapture log;
            // The forced request goes straight to routing and the local send, whose answer is
            // final. The status therefore reaches the caller as it was logged.
            EXPECT_EQ(play({ "podcasts://playPodcast?uuid=P1" }, {}, true), (Triple { 4294967295u, 0, 0 }));
            EXPECT_TRUE(log.contains("Remlink command failed with status 4294967295")) << "the queue send";
        }
    }
}

// One decoding request: how the connection behaves, the tokens sent in, what has to come back and
// how long the call may take.
struct DecodeRow {
    const char* name;
    const char* connection;
    std::vector<pf::String> hashed;
    std::map<std::string, std::string> expected; // decoded -> hashed
    double elapsed;
};

TEST_F(POUtilitiesTest, DecodesWhatArrivesWithinFiveSeconds)
{
    pf::String kitchen = token("KITCHEN"), den = token("DEN");
    // A token altered in its last byte no longer authenticates.
    pf::Data altered = pf::Data::fromBase64(kitchen);
    std::vector<uint8_t> bytes = altered.vector();
    // Flipping one bit changes the byte whatever its value, so the token is certain to differ from
    // the real one.
    bytes.back() ^= 1;
    pf::String tampered = pf::Data(bytes).base64EncodedString();
    // Only the time tells some of the empty results apart: a connection that fails answers at
    // once, while a silent or absent one uses up the full 5. A delay of 3 is inside the limit, 7
    // is not. A bad token costs only its own entry, so in BadTokensLeftOut "DEN" is still decoded.
    const DecodeRow rows[] = {
        { "Answered", "{}", { kitchen, den }, { { "KITCHEN", kitchen.utf8() }, { "DEN", den.utf8() } }, 0 },
        { "BadTokensLeftOut", "{}", { "not base64!", tampered, den }, { { "DEN", den.utf8() } }, 0 },
        { "Nothing", "{}", {}, {}, 0 },
        { "Delayed", R"({ "delay": 3 })", { kitchen }, { { "KITCHEN", kitchen.utf8() } }, 3 },
        { "TooLate", R"({ "delay": 7 })", { kitchen, den }, {}, 5 },
        { "Silent", R"({ "answers": "silent" })", { kitchen }, {}, 5 },
        { "Failing", R"({ "answers": "fail" })", { kitchen }, {}, 0 },
        { "NoConnectionClass", R"({ "present": false })", { kitchen }, {}, 5 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        pf::ErrorRef error;
        ASSERT_TRUE(pf::SecurityConnection::configure(json(row.connection), &error));
        pf::Dictionary decoded;
        double elapsed = runOffMain([&] { decoded = POAssistantDecodeHashedRouteUIDs(row.hashed); });
        // Late answers land after the return and must leave the answered dictionary alone.
        pf::Dictionary returned = decoded;
        pf::testing::runMainUntil([] { return false; }, 10);
        EXPECT_EQ(decoded, returned);
        std::map<std::string, std::string> got;
        // Moved into a standard map so that it can be compared with the row. The key is the
        // decoded identifier and the value the token it came from.
        for (auto& [key, value] : decoded)
            got[key.utf8()] = value.stringValue().utf8();
        EXPECT_EQ(got, row.expected);
        EXPECT_NEAR(elapsed, row.elapsed, 0.01);
        // Each row configures its own connection, so this one's settings must not carry over to
        // the next row or test.
        pf::SecurityConnection::reset();
    }
}

// A large request whose decodes are still queued at the time-out: they are dropped, so none of them runs once the
// answer is out (at the host's exit, one running then would meet torn-down crypto).
TEST_F(POUtilitiesTest, DecodesLeftAtTheTimeOutNeverRun)
{
    pf::ErrorRef error;
    ASSERT_TRUE(pf::SecurityConnection::configure(json(R"({ "delay": 7 })"), &error));
    // The same token 100000 times over: the amount of work matters here, not the identifiers.
    std::vector<pf::String> hashed(100000, token("KITCHEN"));
    pf::Dictionary decoded;
    double elapsed = runOffMain([&] { decoded = POAssistantDecodeHashedRouteUIDs(hashed); });
    EXPECT_NEAR(elapsed, 5, 0.01);
    EXPECT_TRUE(decoded.isEmpty());
    // Every request did reach the connection, repeated tokens included. The empty result therefore
    // comes from the time-out and not from requests that were never made.
    EXPECT_EQ(pf::SecurityConnection::record().size(), hashed.size());
    // Past the answers' time: none of the queued decodes may run now.
    pf::testing::runMainUntil([] { return false; }, 10);
    // The answers were due at 7 and the loop has run to about 15, so a decode still waiting in a
    // queue would have been counted by now.
    EXPECT_EQ(pf::SecurityConnection::answerCount(), 0u);
    pf::SecurityConnection::reset();
}

} // namespace
