/*
 * Checks what the play and subscribe handlers send to the now playing service and which result
 * they answer. Most cases are table rows holding a function that makes the command, the scenario's
 * send rules, the expected result and the expected sends. The parameterised test loads the
 * scenario, performs the command and then compares the recorded sends as short texts. The other
 * tests look at the context and start flag of a request, the mapping of subscribe statuses, the
 * class registration and the rule that a handler answers exactly once.
 */
#include "CommandFixture.h"
#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/foundation/Exception.h"
#include "plugin/POPlayPodcastCollection.h"
#include "plugin/POPlayPodcastEpisode.h"
#include "plugin/POPlayPodcastStation.h"
#include "plugin/POPlayPodcasts.h"
#include "plugin/POSubscribeToPodcastCollection.h"
#include "plugin/POUtilities.h"

#include <functional>
#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAreArray;

// A fragment without outer braces, so that world() can add the send rules as a key beside these
// two. Device A is the one routeToken("A") stands for.
constexpr char deviceWorld[] = R"(
  "devices": [ { "uid": "A", "name": "Kitchen" } ],
  "endpoints": [ { "identifier": "E1", "name": "Kitchen", "devices": ["A"] } ])";

// For example, world(refuses4) ends in "send": { "statuses": [4] }, while an empty argument leaves
// the key out and the scenario sets no rules.
std::string world(const std::string& sends)
{
    return std::string("{") + deviceWorld + (sends.empty() ? "" : std::string(R"(, "send": )") + sends) + "}";
}

template <typename T> std::shared_ptr<T> domainObject(const char* url)
{
    auto object = std::make_shared<T>();
    object->setIdentifier(pf::URL::fromString(url));
    return object;
}

// Each send that reached the service: where it went and the queue's identifiers.
std::vector<std::string> sends()
{
    std::vector<std::string> summary;
    for (auto& entry : pf::NowPlayingService::shared().record()) {
        auto& fields = entry.dictionaryValue();
        auto* data = fields["options"].dictionaryValue().get(pf::NowPlayingOptionSystemAppPlaybackQueueData);
        // Recorded calls without a playback queue in their options are not part of the summary.
        if (!data)
            continue;
        // A grouped send reads "group" and any other is named by its destination, so the text
        // shows which way a command took.
        std::string text = fields["call"].stringValue() == "groupDevicesAndSendCommand"
            ? "group"
            : fields["to"].stringValue().utf8();
        auto queue = pf::SystemAppPlaybackQueue::fromExternalRepresentation(data->dataValue());
        for (auto& identifier : queue->genericTrackIdentifiers())
            text += " " + identifier.utf8();
        // Brackets appear only when asset info is present, which makes its absence visible in the
        // fallback's second send.
        if (!queue->assistantAssetInfo().isNull())
            text += " [" + queue->assistantAssetInfo().utf8() + "]";
        summary.push_back(text);
    }
    return summary;
}

struct PlayRow {
    const char* name;
    // A function and not a finished command, because the table is built during static
    // initialisation, before the fixture's SetUp registers the command classes. Calling it inside
    // the test also gives each run a new command.
    std::function<std::shared_ptr<pf::AssistantServiceCommand>()> command;
    const char* sends; // the scenario's send rules
    CommandResult expected;
    // In the order of sending; an empty list means that no queue may be sent.
    std::vector<std::string> sent;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the row.
void PrintTo(const PlayRow& row, std::ostream* out)
{
    *out << row.name;
}

// With named set, the command carries the token of device A and the expected send goes to the
// group; without it the send goes to the player.
std::shared_ptr<pf::AssistantServiceCommand> playPodcasts(bool named)
{
    auto command = makeCommand<POPlayPodcasts>("POPlayPodcasts");
    command->setEpisodePlaybackOrder("NewestFirst");
    command->setStartPlaying(true);
    command->setRefId("ref-1");
    if (named)
        command->setHashedRouteUIDs({ routeToken("A") });
    return command;
}

std::shared_ptr<pf::AssistantServiceCommand> playEpisode(const char* url)
{
    auto command = makeCommand<POPlayPodcastEpisode>("POPlayPodcastEpisode");
    // A null url leaves the command without an episode, which is the case that must fail without a
    // send.
    if (url)
        command->setPodcastEpisode(domainObject<pf::AssistantDomainObject>(url));
    // The helpers that set asset info use different values, asset-1 to asset-3, so the brackets in
    // a summary also tell which kind of command built the queue.
    command->setAssetInfo("asset-1");
    return command;
}

std::shared_ptr<pf::AssistantServiceCommand> playShow(const char* url, bool named)
{
    auto command = makeCommand<POPlayPodcastCollection>("POPlayPodcastCollection");
    command->setPodcastCollection(domainObject<pf::AssistantPodcastCollection>(url));
    command->setEpisodePlaybackOrder("OldestFirst");
    command->setAssetInfo("asset-2");
    if (named)
        command->setHashedRouteUIDs({ routeToken("A") });
    return command;
}

// No asset info is set here, so the expected station sends have no brackets. A null url leaves the
// command without a station.
std::shared_ptr<pf::AssistantServiceCommand> playStation(const char* url, bool named)
{
    auto command = makeCommand<POPlayPodcastStation>("POPlayPodcastStation");
    if (url)
        command->setStation(domainObject<pf::AssistantPodcastStation>(url));
    if (named)
        command->setHashedRouteUIDs({ routeToken("A") });
    return command;
}

std::shared_ptr<pf::AssistantServiceCommand> subscribe(const char* url, bool named)
{
    auto command = makeCommand<POSubscribeToPodcastCollection>("POSubscribeToPodcastCollection");
    command->setPodcastCollection(domainObject<pf::AssistantPodcastCollection>(url));
    command->setAssetInfo("asset-3");
    // Subscribing takes a single route UID, where the play commands take a list.
    if (named)
        command->setHashedRouteUID(routeToken("A"));
    return command;
}

// The rule names no destination, unlike those of the fallback rows. A refused send ends as a plain
// failure for general and library playback, and with the remote playback code for an episode or a
// store show.
const char* const refuses4 = R"({ "statuses": [4] })";

// The host of a show's identifier chooses the query item: device/U1 becomes uuid=U1, store/555
// becomes storeCollectionId=555, and radio/9 fails with nothing sent. In the last row
// 1%26uuid=X%3Fy decodes to 1&uuid=X?y; the ampersand and the equals sign are then encoded as %26
// and %3D so they cannot start a new item, while the question mark may stand as it is inside a
// query.
const PlayRow playRows[] = {
    { "PlayPodcastsHere", [] { return playPodcasts(false); }, "", CommandResult::succeeded(),
        { "player podcasts://playPodcasts?playbackOrder=NewestFirst" } },
    { "PlayPodcastsOnTheNamedDevice", [] { return playPodcasts(true); }, "", CommandResult::succeeded(),
        { "group podcasts://playPodcasts?playbackOrder=NewestFirst" } },
    { "PlayPodcastsRefusedIsALocalPlayback", [] { return playPodcasts(false); }, refuses4, CommandResult::failed(),
        { "player podcasts://playPodcasts?playbackOrder=NewestFirst" } },
    // The store identifier is used whatever the identifier's host says.
    { "EpisodeFromTheStore", [] { return playEpisode("x-sampcollection-podcast://device/1000123"); }, "",
        CommandResult::succeeded(), { "player podcasts://playPodcast?storeTrackId=1000123 [asset-1]" } },
    { "EpisodeRefusedIsARemoteStorePlayback", [] { return playEpisode("x-sampcollection-podcast://store/77"); },
        refuses4, CommandResult::failedWith(pf::AssistantRemotePodcastPlaybackFailedErrorCode),
        { "player podcasts://playPodcast?storeTrackId=77 [asset-1]" } },
    { "EpisodeWithoutIdentifierSendsNothing", [] { return playEpisode(nullptr); }, "",
        CommandResult::failedWith(pf::AssistantRemotePodcastPlaybackFailedErrorCode), {} },
    { "LibraryShowHere", [] { return playShow("x-sampcollection-podcast://device/U1", false); }, "",
        CommandResult::succeeded(), { "player podcasts://playPodcast?uuid=U1&playbackOrder=OldestFirst [asset-2]" } },
    { "LibraryShowRefusedIsALocalPlayback", [] { return playShow("x-sampcollection-podcast://device/U1", false); },
        refuses4, CommandResult::failed(),
        { "player podcasts://playPodcast?uuid=U1&playbackOrder=OldestFirst [asset-2]" } },
    // Named devices need the library's episodes, and the library cannot be opened.
    { "LibraryShowOnNamedDeviceWithoutLibrary", [] { return playShow("x-sampcollection-podcast://device/U1", true); },
        "", CommandResult::failed(), {} },
    // Route UIDs matter only for a library show.
    { "StoreShowOnNamedDevice", [] { return playShow("x-sampcollection-podcast://store/555", true); }, "",
        CommandResult::succeeded(),
        { "group podcasts://playPodcast?storeCollectionId=555&playbackOrder=OldestFirst [asset-2]" } },
    { "StoreShowRefusedIsARemoteStorePlayback", [] { return playShow("x-sampcollection-podcast://store/555", false); },
        refuses4, CommandResult::failedWith(pf::AssistantRemotePodcastPlaybackFailedErrorCode),
        { "player podcasts://playPodcast?storeCollectionId=555&playbackOrder=OldestFirst [asset-2]" } },
    { "ShowOfAnotherKindSendsNothing", [] { return playShow("x-sampcollection-podcast://radio/9", false); }, "",
        CommandResult::failed(), {} },
    { "StationHere", [] { return playStation("x-sampcollection-podcaststation://device/S1", false); }, "",
        CommandResult::succeeded(), { "player podcasts://playStation?uuid=S1" } },
    { "StationOnNamedDeviceWithoutLibrary",
        [] { return playStation("x-sampcollection-podcaststation://device/S1", true); }, "", CommandResult::failed(),
        {} },
    { "StationWithoutIdentifierSendsNothing", [] { return playStation(nullptr, false); }, "", CommandResult::failed(),
        {} },
    { "SubscribeHere", [] { return subscribe("x-sampcollection-podcast://store/4242", false); }, "",
        CommandResult::succeeded(), { "player podcasts://subscribe?storeCollectionId=4242 [asset-3]" } },
    { "SubscribeOnTheNamedDevice", [] { return subscribe("x-sampcollection-podcast://store/4242", true); }, "",
        CommandResult::succeeded(), { "group podcasts://subscribe?storeCollectionId=4242 [asset-3]" } },
    // The named device refuses with 2; only the local send after the fallback decides. The fallback's queue is
    // built from the identifiers alone.
    { "SubscribeRefusedByTheNamedDeviceFallsBack",
        [] { return subscribe("x-sampcollection-podcast://store/4242", true); },
        R"([{ "to": "group", "statuses": [2] }, { "to": "player", "statuses": [0] }])", CommandResult::succeeded(),
        { "group podcasts://subscribe?storeCollectionId=4242 [asset-3]",
            "player podcasts://subscribe?storeCollectionId=4242" } },
    { "SubscribeAlreadySubscribedAfterTheFallback",
        [] { return subscribe("x-sampcollection-podcast://store/4242", true); },
        R"([{ "to": "group", "statuses": [1] }, { "to": "player", "statuses": [2] }])",
        CommandResult::failedWith(pf::AssistantAlreadySubscribedToPodcastErrorCode),
        { "group podcasts://subscribe?storeCollectionId=4242 [asset-3]",
            "player podcasts://subscribe?storeCollectionId=4242" } },
    // An identifier that would add query items of its own stays one value.
    { "SubscribeIdentifierIsEncoded",
        [] { return subscribe("x-sampcollection-podcast://store/1%26uuid=X%3Fy", false); }, "",
        CommandResult::succeeded(), { "player podcasts://subscribe?storeCollectionId=1%26uuid%3DX?y [asset-3]" } },
};

// Each row runs as a test of its own, with a fresh fixture object around it.
class PlayCommands : public CommandFixture, public ::testing::WithParamInterface<PlayRow> { };

TEST_P(PlayCommands, ChooseIdentifiersAndMapTheOutcome)
{
    auto& row = GetParam();
    // The scenario must be in place before the command is performed, since its rules decide the
    // statuses that the sends get back.
    load(world(row.sends));
    EXPECT_EQ(perform(row.command()), row.expected);
    // Read only after perform() has returned: it keeps the main queue running for a while after
    // the answer, so a late extra send is recorded too. The comparison covers order and length, so
    // such a send fails the row.
    EXPECT_THAT(sends(), ElementsAreArray(row.sent));
}

// The row name becomes part of the test name, so it has to be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Requests, PlayCommands, ::testing::ValuesIn(playRows),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandFixture, PlayRequestCarriesItsContextAndStartFlag)
{
    load(world(""));
    auto command = makeCommand<POPlayPodcasts>("POPlayPodcasts");
    command->setRefId("ref-42");
    command->setStartPlaying(false);
    // The result is not looked at; this test is about the options of the recorded send.
    perform(command);
    // A request without route UIDs goes out through sendCommand, so that is the call to look up.
    auto sent = firstCall("sendCommand")["options"].dictionaryValue();
    EXPECT_EQ(sent[pf::NowPlayingOptionContextIdentifier], pf::Value("ref-42"));
    auto queue = pf::SystemAppPlaybackQueue::fromExternalRepresentation(
        sent[pf::NowPlayingOptionSystemAppPlaybackQueueData].dataValue());
    // Stops the test when the bytes do not decode, because the checks below dereference the queue.
    ASSERT_TRUE(queue);
    EXPECT_FALSE(queue->isRequestingImmediatePlayback());
    // No order asked for: the identifier says none.
    EXPECT_EQ(queue->genericTrackIdentifiers(), std::vector<pf::String> { "podcasts://playPodcasts" });
}

TEST_F(CommandFixture, SubscribeMapping)
{
    struct Row {
        uint32_t status;
        uint32_t remoteError;
        CommandResult expected;
    };
    // A remote error wins over the status: { 10, 2 } gives the reason "Remlink error code 2" and
    // no code, although 10 alone gives the unsubscribable code. Statuses 1 and 3 end as a plain
    // failure. That is why the fallback row with 1 from the group and 2 from the player proves
    // that the local send decides: it expects the already subscribed code, which the group's 1
    // would not give.
    const Row rows[] = {
        { 0, 0, CommandResult::succeeded() },
        { 10, 0, CommandResult::failedWith(pf::AssistantUnsubscribablePodcastErrorCode) },
        { 2, 0, CommandResult::failedWith(pf::AssistantAlreadySubscribedToPodcastErrorCode) },
        { 1, 0, CommandResult::failed() },
        { 3, 0, CommandResult::failed() },
        { 0, 5, { "AssistantCommandFailed", std::nullopt, "Remlink error code 5" } },
        { 10, 2, { "AssistantCommandFailed", std::nullopt, "Remlink error code 2" } },
    };
    for (auto& row : rows) {
        // The mapping is called directly, so no scenario is loaded and nothing is sent.
        auto result = POSubscribeToPodcastCollection::_commandStatusForRemoteStatus(row.status, row.remoteError);
        EXPECT_EQ(CommandResult::of(result->dictionary()), row.expected)
            << "status " << row.status << " remote " << row.remoteError;
    }
}

TEST_F(CommandFixture, HandlersAreRegisteredBelowTheirAssistantClasses)
{
    const std::pair<const char*, const char*> classes[] = {
        { "POPlayPodcasts", "AssistantPlayPodcasts" },
        { "POPlayPodcastEpisode", "AssistantPlayPodcastEpisode" },
        { "POPlayPodcastCollection", "AssistantPlayPodcastCollection" },
        { "POPlayPodcastStation", "AssistantPlayPodcastStation" },
        { "POSubscribeToPodcastCollection", "AssistantSubscribeToPodcastCollection" },
        { "POSetPlaybackSpeed", "AssistantSetPlaybackSpeed" },
        { "POIncreasePlaybackSpeed", "AssistantIncreasePlaybackSpeed" },
        { "PODecreasePlaybackSpeed", "AssistantDecreasePlaybackSpeed" },
    };
    // Only registry entries and new objects are examined here; no command is performed. This is
    // also where the playback speed handlers are covered, which have no rows in the table above.
    for (auto& [name, superclass] : classes) {
        auto entry = pf::ClassRegistry::shared().classNamed(name);
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->superclassName(), superclass);
        EXPECT_TRUE(entry->conformsToProtocol(pf::AssistantServiceCommand::protocolName)) << name;
        auto object = entry->createInstance();
        ASSERT_TRUE(object) << name;
        // The object must report the name it was asked for, which shows that the entry creates the
        // plug-in's handler and not an object of the assistant class above it.
        EXPECT_EQ(object->className(), name);
    }
}

// The first answer of a body is passed on, later answers are dropped and exceptions do not get
// out. A body that throws before answering is answered for with a plain failure, so the caller
// gets a result on each of these paths.
TEST_F(CommandFixture, ExactlyOneAnswerWhenTheBodyThrows)
{
    struct Row {
        const char* name;
        std::function<void(const POUtilities::Answer&)> body;
        CommandResult expected;
    };
    const Row rows[] = {
        { "ThrowsBeforeAnswering",
            [](const POUtilities::Answer&) {
                throw pf::Exception(pf::InternalInconsistencyException, "builder failed");
            },
            CommandResult::failed() },
        { "ThrowsAnotherException", [](const POUtilities::Answer&) { throw std::runtime_error("bad"); },
            CommandResult::failed() },
        { "AnswersThenThrows",
            [](const POUtilities::Answer& answer) {
                // Code 7 tells the body's own answer from the plain failure that a throw alone
                // would produce.
                answer(pf::AssistantCommandFailed::commandFailedWithErrorCode(7)->dictionary());
                throw pf::Exception(pf::InternalInconsistencyException, "late");
            },
            CommandResult::failedWith(7) },
        { "AnswersTwice",
            [](const POUtilities::Answer& answer) {
                // The first answer has code 8 and the second has none, so the result shows which
                // of them got through.
                answer(pf::AssistantCommandFailed::commandFailedWithErrorCode(8)->dictionary());
                answer(pf::AssistantCommandFailed::commandFailed()->dictionary());
            },
            CommandResult::failedWith(8) },
    };
    for (auto& row : rows) {
        // Declared inside the loop so that each row counts its own answers from zero.
        std::vector<pf::Dictionary> answers;
        // The answers are counted right after this call, so the body runs and is answered before
        // it returns. An exception that escaped would end the test here.
        POUtilities::answerExactlyOnce([&](pf::Dictionary result) { answers.push_back(std::move(result)); }, row.body);
        // Stops before answers[0] is read when nothing arrived.
        ASSERT_EQ(answers.size(), 1u) << row.name;
        EXPECT_EQ(CommandResult::of(answers[0]), row.expected) << row.name;
    }
}

} // namespace
