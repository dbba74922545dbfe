#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/nowplaying/NowPlayingCommand.h"
#include "platform/nowplaying/NowPlayingEndpoint.h"
#include "platform/nowplaying/NowPlayingPlayerPath.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {

// The now-playing and remote-control service, as a scripted stand-in. Every answer (send statuses and errors, found
// devices, group leader, connection outcomes, silence, delays on pf::Clock) comes from the scenario, and every call
// is recorded; tests and the host read the record as an array of dictionaries, each with "call" first.
//
// A scenario is a dictionary, usually read from a JSON file:
//   "localOrigin":   { "identifier", "name" }                      (default "local", "This Device")
//   "systemMediaApplication": bundle id   "olderMusicApplicationIsSystemMediaApplication": bool
//   "audioAccessory": bool                 "encodesPlaybackQueues": bool (default true)
//   "devices":   [ { "uid", "name", "remoteControllable" (default true), "groupLeader" (default false) } ]
//   "endpoints": [ { "identifier", "name", "devices": [uid...], "proxyGroupPlayer": bool,
//                    "externalDevice": { "origin": identifier or absent, "connection": "connected" | "failed" |
//                                        "silent", "delay": s } (absent: no external device) } ]
//   "discovery": [ { "delay": s, "endpoints": [identifier...] } ]  endpoint lists a discovery session reports
//                (default: every endpoint, at once)
// and one entry per operation below, either a rule or an array of rules. A rule may name facts it applies to
// ("to", "command", "origin", "bundle", "player", "features") and how often ("times", default always); the first
// rule that applies answers. Every rule may say "silent": true (no answer at all) and "delay": s. Answer fields:
//   "pairingIdentity":  { "value": string }                           (default: answers with no identity)
//   "send":     { "sendError": n, "statuses": [n...], "error": e }     to: "player" | "application" | "nowPlaying" |
//                                                                      "group"; listed statuses come even with a
//                                                                      send error; unlisted: [0], none on error
//   "groupLeader":      { "endpoint": identifier, "error": e }         (default: no endpoint, no error)
//   "search":   { "error": e }: found devices are the listed ones among the requested, in request order
//   "activeSystemEndpoint", "removeActiveSystemEndpoint", "sharedAudioPresentation", "routePicker",
//   "audioSessionCategory": { "error": e }
//   "nowPlayingClient": { "clientBundle": id, "error": e }   "supportedCommands": { "commands": [n...] }
//   "nowPlayingInfo":   { "info": {...} }
// An error e is a number (a code of errorDomain) or { "domain", "code" }.
class NowPlayingService {
public:
    static constexpr const char* errorDomain = "RemlinkErrorDomain";
    enum ErrorCode : int64_t {
        UnknownError = 1,
        TimedOut = 26,
        ConnectionFailed = 50,
        InvalidScenario = 100,
    };
    static constexpr const char* environmentVariable = "VOXLET_NOWPLAYING_SCENARIO";

    static NowPlayingService& shared();

    // Replaces the scenario and clears the record. On an invalid scenario answers false with an error and behaves as
    // the empty scenario.
    bool load(const Value& scenario, ErrorRef* error = nullptr);
    bool loadFile(const String& path, ErrorRef* error = nullptr);
    // Loads the file named by the environment variable; true without loading when it is not set.
    bool loadFromEnvironment(ErrorRef* error = nullptr);
    void reset();
    // Bumped by every load; answers scheduled under an older scenario are dropped.
    uint64_t generation() const { return m_generation.load(); }

    Array record() const;
    void clearRecord();
    void recordCall(const String& call, Dictionary details);

    // Objects of the current scenario.
    NowPlayingOriginRef localOrigin() const;
    NowPlayingEndpointRef endpointWithIdentifier(const String&) const;
    NowPlayingEndpoints endpoints() const;
    OutputDeviceRef outputDeviceWithUID(const String&) const;

    String systemMediaApplicationDisplayID() const;
    bool olderMusicApplicationIsSystemMediaApplication() const;
    bool isAudioAccessory() const;
    bool encodesPlaybackQueues() const;
    static String commandDescription(uint32_t command);

    using SendCompletion = std::function<void(uint32_t sendError, const Array& statuses)>;
    using StatusesCompletion = std::function<void(const Array& statuses)>;
    using GroupCompletion
        = std::function<void(uint32_t value, ErrorRef, const String& groupIdentifier, const Array& statuses)>;
    using ErrorCompletion = std::function<void(ErrorRef)>;

    // A null origin means this device.
    void sendCommandToApplication(uint32_t command, const Dictionary& options, NowPlayingOriginRef,
        const String& applicationID, uint32_t flags, dispatch::QueueRef, SendCompletion);
    void sendCommandToNowPlayingApplication(
        uint32_t command, const Dictionary& options, NowPlayingOriginRef, dispatch::QueueRef, StatusesCompletion);
    void sendCommandToPlayer(uint32_t command, const Dictionary& options, const NowPlayingPlayerPathRef&,
        uint32_t sendOptions, dispatch::QueueRef, SendCompletion);
    void groupDevicesAndSendCommand(const OutputDevices&, uint32_t command, const Dictionary& options,
        const NowPlayingPlayerPathRef&, dispatch::QueueRef, GroupCompletion);

    void localReceiverPairingIdentity(dispatch::QueueRef, std::function<void(const String&)>);
    void groupLeaderEndpoint(double timeout, dispatch::QueueRef, std::function<void(NowPlayingEndpointRef, ErrorRef)>);
    void setActiveSystemEndpoint(const NowPlayingEndpointRef&, int32_t reason, dispatch::QueueRef, ErrorCompletion);
    void removeActiveSystemEndpoint(const NowPlayingEndpointRef&, int32_t reason, dispatch::QueueRef, ErrorCompletion);
    void setSharedAudioPresentationOutputDevices(const OutputDevices&, dispatch::QueueRef, ErrorCompletion);

    void nowPlayingClient(NowPlayingOriginRef, dispatch::QueueRef, std::function<void(NowPlayingClientRef, ErrorRef)>);
    void supportedCommands(NowPlayingOriginRef, dispatch::QueueRef, std::function<void(std::vector<uint32_t>)>);
    void nowPlayingInfo(
        NowPlayingOriginRef, bool includeArtwork, dispatch::QueueRef, std::function<void(const Dictionary&)>);

    // The media player framework's feedback-or-purchase options for the item the information describes; tells
    // whether that item is a shared radio station.
    static Dictionary feedbackCommandOptions(const Dictionary& nowPlayingInfo, bool* isSharedRadioStation);

    // For the sessions and the route picker of this service.
    struct Reply {
        Dictionary fields;
        bool silent { false };
        double delay { 0 };
    };
    Reply nextReply(const String& operation, const Dictionary& facts);
    ErrorRef replyError(const Dictionary& fields) const;
    // Runs block on queue after the reply's delay, unless the reply is silent or the scenario changes meanwhile.
    void deliver(const Reply&, const dispatch::QueueRef&, std::function<void()> block);
    void deliverAfter(double delay, const dispatch::QueueRef&, std::function<void()> block);
    const dispatch::QueueRef& serviceQueue() const { return m_serviceQueue; }
    std::vector<Dictionary> discoveryBatches() const;

private:
    NowPlayingService();
    struct Rule {
        Dictionary fields;
        std::optional<uint64_t> remaining;
    };
    bool loadLocked(const Value&, ErrorRef*);
    void clearLocked();
    static String originIdentifier(const NowPlayingOriginRef&, const NowPlayingOriginRef& local);

    mutable std::mutex m_mutex;
    std::atomic<uint64_t> m_generation { 0 };
    Array m_record;
    Dictionary m_settings;
    std::vector<std::pair<String, std::vector<Rule>>> m_rules;
    NowPlayingOriginRef m_localOrigin;
    OutputDevices m_devices;
    NowPlayingEndpoints m_endpoints;
    dispatch::QueueRef m_serviceQueue;
};

} // namespace pf
