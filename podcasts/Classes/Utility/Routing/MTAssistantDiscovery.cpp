/*
 * Turns callback-driven device searches and token conversions into blocking calls, and builds
 * destinations from what they return. Each blocking function keeps its results in a mutex-guarded
 * struct held by a shared pointer, so a callback that runs after the caller has gone still writes
 * to live memory. The caller sleeps on a semaphore or a dispatch group until the answers are in or
 * the time is up. The destination builders decode their tokens through the same path, so they can
 * block for seconds as well.
 */
#include "podcasts/Classes/Utility/Routing/MTAssistantDiscovery.h"

#include "platform/assistant/SecurityConnection.h"
#include "platform/device/CellularDataSettings.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/nowplaying/AuxiliaryAudioSession.h"
#include "platform/nowplaying/NowPlayingCommand.h"
#include "platform/nowplaying/ReconnaissanceSession.h"
#include "platform/nowplaying/RoutingDiscoverySession.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantLog.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantMutableRemoteControlDestination.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

// Seconds; limits both the reconnaissance search and the wait for the discovery session.
constexpr double searchTimeout = 5.0;
// Seconds for a whole batch of tokens, not for each one.
constexpr double codingTimeout = 5.0;

bool contains(const std::vector<pf::String>& list, const pf::String& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<pf::String> keysOf(const pf::Dictionary& dictionary)
{
    return dictionary.keys();
}

} // namespace

pf::OutputDevices MTAssistantCopyOutputDevicesMatchingUIDs(const std::vector<pf::String>& uids, uint32_t features,
    bool waitForUnanimous, pf::NowPlayingEndpointRef* outEndpoint)
{
    struct Answer {
        std::mutex mutex;
        pf::OutputDevices devices;
        pf::NowPlayingEndpointRef endpoint;
        pf::dispatch::Semaphore done;
    };
    // Owned jointly by this function and the search callback.
    auto answer = std::make_shared<Answer>();
    auto session = pf::ReconnaissanceSession::create(uids, features);
    session->setWaitForUnanimousEndpoints(waitForUnanimous);
    session->beginSearch(searchTimeout,
        [answer](const pf::OutputDevices& devices, pf::NowPlayingEndpointRef endpoint, pf::ErrorRef error) {
            // An error leaves both fields untouched, so the caller gets an empty device list and a
            // null endpoint.
            if (error) {
                MPAssistantLog().error("Failed to discover output devices error: %@", error->description());
            } else {
                std::lock_guard lock(answer->mutex);
                answer->devices = devices;
                answer->endpoint = std::move(endpoint);
            }
            // Signalled after success and failure alike, because the wait below has no limit of
            // its own.
            answer->done.signal();
        });
    // The search always answers by its own time-out.
    answer->done.wait();
    std::lock_guard lock(answer->mutex);
    // The caller's variable is overwritten even when the search failed, so an endpoint it held
    // before is replaced by null.
    if (outEndpoint)
        *outEndpoint = answer->endpoint;
    return answer->devices;
}

pf::OutputDevices MTAssistantCopyOutputDevicesMatchingUIDsFromEndpoints(
    const pf::NowPlayingEndpoints& endpoints, const std::vector<pf::String>& uids)
{
    pf::OutputDevices found;
    // UIDs already returned. With A and B requested and endpoints holding [A, C] and [A, B], the
    // result is A from the first endpoint, then B from the second.
    std::set<pf::String> taken;
    for (auto& endpoint : endpoints) {
        if (!endpoint)
            continue;
        for (auto& device : endpoint->outputDevices()) {
            // The request test comes first, so that just requested UIDs are entered in the set;
            // the insertion then fails for a device seen under an earlier endpoint.
            if (contains(uids, device->uid()) && taken.insert(device->uid()).second)
                found.push_back(device);
        }
    }
    return found;
}

pf::NowPlayingEndpoints MTAssistantCopyEndpointsMatchingUIDs(
    const std::vector<pf::String>& uids, uint32_t features, pf::NowPlayingEndpointRef* outGroupEndpoint)
{
    // Progress of one discovery: the UIDs still to be seen in the current report, the endpoints
    // matched so far and the single endpoint that covers the whole request, if there is one.
    struct State {
        std::mutex mutex;
        std::set<pf::String> remaining;
        pf::NowPlayingEndpoints found;
        pf::NowPlayingEndpointRef group;
        pf::dispatch::Semaphore done;
    };
    auto state = std::make_shared<State>();
    state->remaining.insert(uids.begin(), uids.end());
    // Counted from the set, so a UID passed twice counts once; the group test below compares
    // against this number.
    size_t initialCount = state->remaining.size();
    std::set<pf::String> all = state->remaining;

    auto session = pf::RoutingDiscoverySession::create(features);
    // A request for remote control alone skips the audio session. For other features a failed
    // category change is just logged, and the session ID is still handed over.
    if (features != pf::NowPlayingEndpointFeatureRemoteControl) {
        auto& audioSession = pf::AuxiliaryAudioSession::shared();
        pf::ErrorRef error;
        if (!audioSession.setCategoryPlayback(&error))
            MPAssistantLog().log("Failed to select playback category on auxiliary context. %@",
                error ? error->description() : pf::String());
        session->setTargetAudioSessionID(audioSession.opaqueSessionID());
    }
    // Each report is matched against the full request. With A and B requested, an endpoint holding
    // A and another holding B empty the set together, so both are returned and no group is set.
    // One endpoint holding both becomes the group if A or B is a group leader. The callback
    // captures the state but not the session, so it does not keep the session alive.
    session->addEndpointsChangedCallback([state, initialCount, all](const pf::NowPlayingEndpoints& endpoints) {
        std::lock_guard lock(state->mutex);
        // An empty set marks the search as finished; later reports must not add endpoints or
        // signal again.
        if (state->remaining.empty())
            return;
        for (auto& endpoint : endpoints) {
            // Compared with the initial count below, to tell whether this endpoint started from
            // the full request or just completed what earlier endpoints had begun.
            size_t before = state->remaining.size();
            bool matched = false;
            bool leaderFound = false;
            for (auto& device : endpoint->outputDevices()) {
                // Devices that were not requested, or were already matched in this report, are
                // skipped, so they cannot count as the leader either.
                if (!state->remaining.erase(device->uid()))
                    continue;
                matched = true;
                if (!leaderFound)
                    leaderFound = device->isGroupLeader();
            }
            if (matched)
                state->found.push_back(endpoint);
            // This endpoint alone covers the request. Without a leader among the matched devices
            // it does not end the search: the full set is restored and the walk goes on, though
            // the endpoint stays in the found list.
            if (before == initialCount && state->remaining.empty()) {
                if (leaderFound)
                    state->group = endpoint;
                else
                    state->remaining = all;
            }
            if (state->remaining.empty())
                break;
        }
        // An incomplete report starts the next one from the full request, since matches do not add
        // up across reports. Endpoints found so far are kept, which is how one can be listed
        // twice.
        if (!state->remaining.empty())
            state->remaining = all;
        else
            state->done.signal();
    });
    // The callback has to be registered before this, or an early report could be missed.
    session->setDiscoveryMode(2);
    // A time-out is not a failure for the caller: the endpoints matched up to then are still
    // returned.
    if (!state->done.wait(searchTimeout))
        MPAssistantLog().error("Timed out performing discovery.");
    session->setDiscoveryMode(0);
    session->end();
    // Still needed after the session has ended, as a callback may be running at this moment.
    std::lock_guard lock(state->mutex);
    if (outGroupEndpoint)
        *outGroupEndpoint = state->group;
    return state->found;
}

namespace {

// Runs one procedure of the security connection over every input; the answers that come within 5 s are applied, in
// the order they come, on a serial queue of the caller's.
template <typename Apply>
void processAll(const char* queueLabel, const std::vector<pf::Data>& inputs, const std::vector<pf::String>& sources,
    int32_t procedure, const char* errorMessage, Apply apply)
{
    auto connection = pf::SecurityConnection::create();
    pf::dispatch::Group group;
    auto serial = pf::dispatch::Queue::create(queueLabel);
    for (size_t i = 0; i < inputs.size(); ++i) {
        group.enter();
        if (!connection)
            // No connection class on this platform: no answer will come.
            continue;
        // The sources run parallel to the inputs, so the caller must pass at least as many. The
        // copy lets the callback name its source after this loop has moved on.
        pf::String source = sources[i];
        // The callback can outlive this call and holds the error message as a bare pointer, so the
        // message must be a string literal or live as long.
        connection->processData(inputs[i], procedure,
            [group, serial, source, apply, errorMessage](const pf::Data& data, pf::ErrorRef error) mutable {
                // A failed input is logged and dropped; the others are not affected.
                if (error)
                    MPAssistantLog().error(errorMessage, error->description());
                else
                    serial->sync([&] { apply(source, data); });
                // Comes after the synchronous apply, so once the group is empty each successful
                // answer has already been stored.
                group.leave();
            });
    }
    // Returns at once for an empty batch, since nothing has entered the group.
    group.wait(codingTimeout);
}

} // namespace

std::vector<pf::String> MTAssistantEncodeHashedRouteUIDs(const std::vector<pf::String>& uids)
{
    struct Result {
        std::mutex mutex;
        // Set once the caller has taken its results; answers after that are ignored.
        bool closed { false };
        std::vector<pf::String> hashed;
    };
    auto result = std::make_shared<Result>();
    std::vector<pf::Data> inputs;
    for (auto& uid : uids)
        inputs.push_back(pf::Data::fromBytes(uid.utf8()));
    // Tokens are appended as answers arrive and failures leave no gap, so a token's position does
    // not tell which UID it belongs to.
    processAll("EncodeSerialQueue", inputs, uids, pf::SecurityConnection::Encode, "Error encoding route UID: %@",
        [result](const pf::String&, const pf::Data& data) {
            std::lock_guard lock(result->mutex);
            if (!result->closed)
                result->hashed.push_back(data.base64EncodedString());
        });
    // Closing and reading under one lock means that a late answer is either fully in the returned
    // list or not in it.
    std::lock_guard lock(result->mutex);
    result->closed = true;
    return result->hashed;
}

pf::Dictionary MTAssistantDecodeHashedRouteUIDs(const std::vector<pf::String>& hashedUIDs)
{
    struct Result {
        std::mutex mutex;
        bool closed { false };
        pf::Dictionary decoded;
    };
    auto result = std::make_shared<Result>();
    // Nothing to decode, so no security connection is opened.
    if (hashedUIDs.empty())
        return {};
    std::vector<pf::Data> inputs;
    for (auto& hashed : hashedUIDs) {
        pf::Data bytes = pf::Data::fromBase64(hashed);
        // A malformed token is replaced by empty data instead of being dropped, to keep both lists
        // aligned. If the second of three tokens were left out, the third answer would be recorded
        // under the second token.
        inputs.push_back(bytes.isNull() ? pf::Data::empty() : bytes);
    }
    processAll("DecodeSerialQueue", inputs, hashedUIDs, pf::SecurityConnection::Decode, "Error decoding route UID: %@",
        [result](const pf::String& hashed, const pf::Data& data) {
            pf::String decoded = pf::String::fromUTF8(data.view());
            MPAssistantLog().debug("%@ => %@", hashed, decoded);
            std::lock_guard lock(result->mutex);
            // The UID is the key and the token the value, because the destination builders take
            // the dictionary's keys as their device list.
            if (!decoded.isNull() && !result->closed)
                result->decoded.set(decoded, hashed);
        });
    std::lock_guard lock(result->mutex);
    result->closed = true;
    return result->decoded;
}

pf::String MTAssistantEncodeURLData(const pf::Data& data)
{
    // Base64 first, then escaping; MTAssistantDecodeURLData undoes the two steps in the opposite
    // order.
    return data.base64EncodedString().addingPercentEncoding(pf::CharacterSet::urlPathAllowed());
}

pf::Data MTAssistantDecodeURLData(const pf::String& string)
{
    pf::String unescaped = string.removingPercentEncoding();
    // Malformed escaping ends here with null data, before the base64 step sees it.
    if (unescaped.isNull())
        return pf::Data();
    return pf::Data::fromBase64(unescaped);
}

MTAssistantRemoteControlDestinationRef MPAssistantCreateResolvedDestination(const pf::ObjectRef&,
    const std::vector<pf::String>& hashedUIDs, int64_t, MTAssistantRemoteControlDestinationRef destination)
{
    // A destination that was passed in is returned unchanged; its tokens are not decoded, so this
    // path does not block.
    MTAssistantRemoteControlDestinationRef result = std::move(destination);
    if (!result) {
        auto podcasts = MTAssistantMutableRemoteControlDestination::systemPodcastsApplicationDestination();
        // If no token could be decoded this sets an empty list, which is not the same as leaving
        // the list unset, though sending a playback queue treats both alike.
        podcasts->setOutputDeviceUIDs(keysOf(MTAssistantDecodeHashedRouteUIDs(hashedUIDs)));
        result = podcasts;
    }
    if (result)
        MPAssistantLog().log("Resolved destination: %@", result);
    else
        MPAssistantLog().log("Unable to resolve destination");
    return result;
}

MTAssistantRemoteControlDestinationRef MTAssistantCreateRemoteControlDestination(
    const std::vector<pf::String>& hashedUIDs)
{
    // The null destination selects the podcast app.
    return MPAssistantCreateResolvedDestination(nullptr, hashedUIDs, 0, nullptr);
}

MTAssistantRemoteControlDestinationRef MPAssistantCreateRemoteControlDestinationForBundleIdentifier(
    const std::vector<pf::String>& hashedUIDs, const pf::String& bundleIdentifier)
{
    if (bundleIdentifier.length() == 0)
        return MPAssistantCreateResolvedDestination(nullptr, hashedUIDs, 0, nullptr);
    auto destination = std::make_shared<MTAssistantMutableRemoteControlDestination>(bundleIdentifier);
    destination->setOutputDeviceUIDs(keysOf(MTAssistantDecodeHashedRouteUIDs(hashedUIDs)));
    // The destination is already set, so this call just logs it and hands it back; the tokens are
    // not decoded a second time.
    return MPAssistantCreateResolvedDestination(nullptr, hashedUIDs, 0, destination);
}

bool MTAssistantIsWiFiOrCellularDataAvailable()
{
    auto& settings = pf::CellularDataSettings::shared();
    // Read once, so that both tests below judge the same network even if it changes meanwhile.
    int64_t networkType = settings.networkType();
    if (networkType == pf::CellularDataSettings::NetworkTypeWiFi)
        return true;
    // Cellular needs the user's streaming permission too, while Wi-Fi does not consult it. A type
    // that is neither gives false.
    return pf::CellularDataSettings::isCellularNetworkType(networkType)
        && settings.isMusicStreamingOverCellularAllowed();
}
