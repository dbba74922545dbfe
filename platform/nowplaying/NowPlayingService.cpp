/*
 * Answers now-playing requests from a scripted scenario. load() turns a dictionary into devices,
 * endpoints and rules per operation; a request then writes its facts to the record, takes the
 * first fitting rule through nextReply() and hands the answer to its completion through deliver().
 * One mutex guards the scenario and the record, and the helpers take it for one step at a time, so
 * completions run without it. A generation counter, raised at each load, keeps answers scheduled
 * under an earlier scenario from arriving under the next.
 */
#include "platform/nowplaying/NowPlayingService.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JSONReader.h"

#include <cstdlib>

namespace pf {

namespace {

    constexpr const char* defaultSystemMediaApplication = "com.vornel.Music";
    constexpr const char* olderMusicApplication = "com.vornel.mobileipod";

    // Rule keys that say which calls a rule applies to; every other key is part of the answer.
    bool isMatchKey(const String& key)
    {
        // In the rule { "command": 0, "sendError": 2 }, for example, "command" limits the rule to
        // Play and "sendError" is what the caller gets. A key listed here is compared with the
        // call's facts, so no operation can use it as a plain answer field.
        static const char* const keys[] = { "to", "command", "origin", "bundle", "player", "features" };
        for (auto* name : keys) {
            if (key == name)
                return true;
        }
        return false;
    }

    ErrorRef invalid(const String& reason)
    {
        return Error::make(NowPlayingService::errorDomain, NowPlayingService::InvalidScenario,
            { { LocalizedDescriptionKey, format("Invalid now-playing scenario: %@", reason) } });
    }

    Value describe(const NowPlayingEndpointRef& endpoint)
    {
        return endpoint ? Value(endpoint->identifier()) : Value::null();
    }

    Array uidsOf(const OutputDevices& devices)
    {
        Array uids;
        // A null device keeps its place as a null entry, so positions in the record match those in
        // the caller's list.
        for (auto& device : devices)
            uids.push_back(device ? Value(device->uid()) : Value::null());
        return uids;
    }

    // Keeps a null string apart from an empty one in the facts, so that a missing bundle or player
    // shows up as null.
    Value orNull(const String& text)
    {
        return text.isNull() ? Value::null() : Value(text);
    }

} // namespace

// The local origin exists from the start, so requests made before any scenario is loaded can still
// name it.
NowPlayingService::NowPlayingService()
    : m_localOrigin(NowPlayingOrigin::create("local", "This Device", true))
    , m_serviceQueue(dispatch::Queue::create("nowplaying.service"))
{
}

NowPlayingService& NowPlayingService::shared()
{
    // The static's initializer runs once even when threads race here, so the reset hook is
    // registered a single time. The instance is never deleted, which the raw pointers in that hook
    // and in pending deliveries rely on.
    static NowPlayingService* service = [] {
        auto* instance = new NowPlayingService;
        testing::registerSharedInstanceReset("NowPlayingService", [instance] { instance->reset(); });
        return instance;
    }();
    return *service;
}

bool NowPlayingService::load(const Value& scenario, ErrorRef* error)
{
    std::lock_guard lock(m_mutex);
    // Raised before anything is replaced, and also when the load then fails: answers and
    // connection outcomes still pending from the previous scenario must not arrive any more.
    ++m_generation;
    m_record.clear();
    clearLocked();
    if (loadLocked(scenario, error))
        return true;
    // loadLocked() fills the members as it parses, so a failure halfway leaves some of them set.
    // Clearing again makes a refused scenario equal to an empty one.
    clearLocked();
    return false;
}

bool NowPlayingService::loadFile(const String& path, ErrorRef* error)
{
    ErrorRef readError;
    Value scenario = JSONReader::readFile(path, &readError);
    if (readError) {
        setError(error, readError);
        // An unreadable file also ends the previous scenario; otherwise a caller that ignores the
        // error would go on with old answers.
        load(Dictionary());
        return false;
    }
    return load(scenario, error);
}

bool NowPlayingService::loadFromEnvironment(ErrorRef* error)
{
    const char* path = std::getenv(environmentVariable);
    // An unset or empty variable counts as success and leaves the current scenario, record and
    // generation as they are.
    if (!path || !*path)
        return true;
    return loadFile(path, error);
}

void NowPlayingService::reset()
{
    // An empty dictionary is a valid scenario, so this restores the defaults, empties the record
    // and drops pending answers in one step.
    load(Dictionary());
}

// The caller holds the lock. The record and the generation are left alone here, since load()
// handles them once per load while this may run twice.
void NowPlayingService::clearLocked()
{
    m_settings = Dictionary();
    m_rules.clear();
    m_localOrigin = NowPlayingOrigin::create("local", "This Device", true);
    m_devices.clear();
    m_endpoints.clear();
}

// Parses in a fixed order, devices before endpoints, because endpoints refer to devices by uid.
// The caller holds the lock and clears up after a false return.
bool NowPlayingService::loadLocked(const Value& scenario, ErrorRef* error)
{
    if (!scenario.isDictionary()) {
        setError(error, invalid("not a dictionary"));
        return false;
    }
    auto& root = scenario.dictionaryValue();
    // Kept whole, because the simple settings and the discovery batches are looked up in it on
    // demand rather than parsed here.
    m_settings = root;

    if (auto* origin = root.get("localOrigin")) {
        auto& fields = origin->dictionaryValue();
        // Identifier and name fall back separately, so a scenario may give just one of them.
        String identifier = fields["identifier"].isString() ? fields["identifier"].stringValue() : String("local");
        String name = fields["name"].isString() ? fields["name"].stringValue() : String("This Device");
        m_localOrigin = NowPlayingOrigin::create(identifier, name, true);
    }

    for (auto& entry : root["devices"].arrayValue()) {
        auto& fields = entry.dictionaryValue();
        if (!fields["uid"].isString()) {
            setError(error, invalid("a device has no uid"));
            return false;
        }
        // A device is remote controllable unless the scenario denies it, and a group leader only
        // if the scenario says so.
        m_devices.push_back(OutputDevice::create(fields["uid"].stringValue(), fields["name"].stringValue(),
            fields["remoteControllable"].boolValue(true), fields["groupLeader"].boolValue(false)));
    }

    // Stamped on the external devices made below, which compare it with the service's current
    // value before they report. It has to be read after load() has raised it, or their outcomes
    // would all be dropped.
    uint64_t generation = m_generation.load();
    for (auto& entry : root["endpoints"].arrayValue()) {
        auto& fields = entry.dictionaryValue();
        if (!fields["identifier"].isString()) {
            setError(error, invalid("an endpoint has no identifier"));
            return false;
        }
        String identifier = fields["identifier"].stringValue();
        OutputDevices devices;
        for (auto& uid : fields["devices"].arrayValue()) {
            OutputDeviceRef found;
            for (auto& device : m_devices) {
                if (device->uid() == uid.stringValue())
                    found = device;
            }
            // An unknown uid refuses the whole scenario, so a misspelt device shows up at load
            // time and not as an endpoint with a device too few.
            if (!found) {
                setError(error, invalid(format("endpoint %@ names an unknown device %@", identifier, uid)));
                return false;
            }
            devices.push_back(found);
        }
        ExternalDeviceRef external;
        // Without a dictionary here the endpoint gets no external device, which marks it as not
        // remotely controllable.
        if (auto* externalFields = fields.get("externalDevice"); externalFields && externalFields->isDictionary()) {
            auto& details = externalFields->dictionaryValue();
            NowPlayingOriginRef origin;
            // The origin takes the endpoint's name as its display name. Without an "origin" string
            // it stays null, and the external device then offers no players.
            if (details["origin"].isString())
                origin = NowPlayingOrigin::create(details["origin"].stringValue(), fields["name"].stringValue(), false);
            // Leaving out "connection" means the attempt succeeds; another word than the three
            // known ones is refused instead of being taken as success.
            String connection = details["connection"].isString() ? details["connection"].stringValue() : "connected";
            auto outcome = ExternalDevice::ConnectOutcome::Connect;
            if (connection == "failed")
                outcome = ExternalDevice::ConnectOutcome::Fail;
            else if (connection == "silent")
                outcome = ExternalDevice::ConnectOutcome::Silent;
            else if (connection != "connected") {
                setError(error, invalid(format("unknown connection outcome %@", connection)));
                return false;
            }
            external = ExternalDevice::create(
                identifier, std::move(origin), outcome, details["delay"].doubleValue(), generation);
        }
        m_endpoints.push_back(NowPlayingEndpoint::create(identifier, fields["name"].stringValue(), std::move(devices),
            std::move(external), fields["proxyGroupPlayer"].boolValue()));
    }

    // The names nextReply() is asked for. Rules are read for these alone, so an operation missing
    // from this list would find no rule even if the scenario had one, and no error would tell.
    static const char* const operations[] = { "pairingIdentity", "send", "groupLeader", "search",
        "activeSystemEndpoint", "removeActiveSystemEndpoint", "sharedAudioPresentation", "routePicker",
        "audioSessionCategory", "nowPlayingClient", "supportedCommands", "nowPlayingInfo" };
    for (auto* operation : operations) {
        auto* value = root.get(operation);
        if (!value)
            continue;
        // A lone rule may stand without a list: "send": { "sendError": 2 } is read like "send": [
        // { "sendError": 2 } ].
        Array list = value->isArray() ? value->arrayValue() : Array { *value };
        std::vector<Rule> rules;
        for (auto& rule : list) {
            if (!rule.isDictionary()) {
                setError(error, invalid(format("a rule of %s is not a dictionary", operation)));
                return false;
            }
            auto& fields = rule.dictionaryValue();
            // No "times" leaves this unset and the rule applies without limit; "times": 2 serves
            // two calls, and "times": 0 serves none.
            std::optional<uint64_t> remaining;
            if (fields.contains("times"))
                remaining = fields["times"].uint64Value();
            rules.push_back({ fields, remaining });
        }
        m_rules.emplace_back(operation, std::move(rules));
    }
    return true;
}

Array NowPlayingService::record() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can walk it while further calls are being recorded.
    return m_record;
}

void NowPlayingService::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_record.clear();
}

void NowPlayingService::recordCall(const String& call, Dictionary details)
{
    // Puts the call's name beside its details in one flat entry, such as { "call":
    // "nowPlayingClient", "origin": "local" }. It is built before locking, so the lock covers just
    // the append.
    Dictionary entry { { "call", call } };
    entry.addEntries(details);
    std::lock_guard lock(m_mutex);
    m_record.push_back(std::move(entry));
}

NowPlayingOriginRef NowPlayingService::localOrigin() const
{
    std::lock_guard lock(m_mutex);
    return m_localOrigin;
}

NowPlayingEndpointRef NowPlayingService::endpointWithIdentifier(const String& identifier) const
{
    std::lock_guard lock(m_mutex);
    for (auto& endpoint : m_endpoints) {
        // The first match in scenario order wins; an unknown identifier gives null.
        if (endpoint->identifier() == identifier)
            return endpoint;
    }
    return nullptr;
}

NowPlayingEndpoints NowPlayingService::endpoints() const
{
    std::lock_guard lock(m_mutex);
    return m_endpoints;
}

OutputDeviceRef NowPlayingService::outputDeviceWithUID(const String& uid) const
{
    std::lock_guard lock(m_mutex);
    for (auto& device : m_devices) {
        if (device->uid() == uid)
            return device;
    }
    return nullptr;
}

String NowPlayingService::systemMediaApplicationDisplayID() const
{
    std::lock_guard lock(m_mutex);
    auto& value = m_settings["systemMediaApplication"];
    // A value that is not a string counts as absent and gives the default application.
    return value.isString() ? value.stringValue() : String(defaultSystemMediaApplication);
}

bool NowPlayingService::olderMusicApplicationIsSystemMediaApplication() const
{
    std::lock_guard lock(m_mutex);
    return m_settings["olderMusicApplicationIsSystemMediaApplication"].boolValue();
}

bool NowPlayingService::isAudioAccessory() const
{
    std::lock_guard lock(m_mutex);
    return m_settings["audioAccessory"].boolValue();
}

bool NowPlayingService::encodesPlaybackQueues() const
{
    std::lock_guard lock(m_mutex);
    // On unless the scenario turns it off, unlike the flags above, which are off by default.
    return m_settings["encodesPlaybackQueues"].boolValue(true);
}

String NowPlayingService::commandDescription(uint32_t command)
{
    switch (command) {
    case NowPlayingCommandPlay:
        return "Play";
    case NowPlayingCommandPause:
        return "Pause";
    case NowPlayingCommandTogglePlayPause:
        return "TogglePlayPause";
    case NowPlayingCommandStop:
        return "Stop";
    case NowPlayingCommandNextTrack:
        return "NextTrack";
    case NowPlayingCommandPreviousTrack:
        return "PreviousTrack";
    case NowPlayingCommandChangePlaybackRate:
        return "ChangePlaybackRate";
    case NowPlayingCommandLikeTrack:
        return "LikeTrack";
    case NowPlayingCommandDislikeTrack:
        return "DislikeTrack";
    case NowPlayingCommandBookmarkTrack:
        return "BookmarkTrack";
    case NowPlayingCommandChangeShuffleMode:
        return "ChangeShuffleMode";
    case NowPlayingCommandSetPlaybackQueue:
        return "SetPlaybackQueue";
    default:
        // A number without a name stays recognisable in the record: 99 gives "Command(99)".
        return format("Command(%u)", command);
    }
}

Dictionary NowPlayingService::feedbackCommandOptions(const Dictionary& nowPlayingInfo, bool* isSharedRadioStation)
{
    // The flag is optional output; a null pointer skips it and the options come out the same.
    if (isSharedRadioStation)
        *isSharedRadioStation = nowPlayingInfo[NowPlayingInfoIsSharedRadioStation].boolValue();
    Dictionary options;
    options.set(NowPlayingOptionFeedbackItemIdentifier, nowPlayingInfo[NowPlayingInfoItemIdentifier]);
    return options;
}

// Chooses the answer and uses up one of the rule's turns under a single lock, so two threads
// cannot both take the last turn. Order matters: with send rules { "command": 0, "times": 1,
// "sendError": 2 } and then { }, the first Play gets send error 2, while the second Play and other
// commands fall through to the second rule.
NowPlayingService::Reply NowPlayingService::nextReply(const String& operation, const Dictionary& facts)
{
    std::lock_guard lock(m_mutex);
    for (auto& [name, rules] : m_rules) {
        if (name != operation)
            continue;
        for (auto& rule : rules) {
            // A used-up rule is passed over, not removed, which lets the rules after it take
            // effect.
            if (rule.remaining && !*rule.remaining)
                continue;
            bool applies = true;
            for (auto& [key, value] : rule.fields) {
                // All match keys of a rule must equal the call's facts; a rule without match keys
                // fits each call of its operation.
                if (isMatchKey(key) && facts[key] != value)
                    applies = false;
            }
            if (!applies)
                continue;
            if (rule.remaining)
                --*rule.remaining;
            return { rule.fields, rule.fields["silent"].boolValue(), rule.fields["delay"].doubleValue() };
        }
    }
    // Without a fitting rule the answer has no fields, and the requests below fall back to their
    // own defaults.
    return {};
}

ErrorRef NowPlayingService::replyError(const Dictionary& fields) const
{
    // A bare number is a code in the service's own domain; a dictionary may name another domain,
    // as in { "domain": "Other", "code": 5 }. Anything else means no error.
    auto& error = fields["error"];
    if (error.isNumber())
        return Error::make(errorDomain, error.int64Value());
    if (error.isDictionary()) {
        auto& details = error.dictionaryValue();
        String domain = details["domain"].isString() ? details["domain"].stringValue() : String(errorDomain);
        return Error::make(domain, details["code"].int64Value());
    }
    return nullptr;
}

void NowPlayingService::deliver(const Reply& reply, const dispatch::QueueRef& queue, std::function<void()> block)
{
    // Silence means the block is destroyed without being run, so the caller must bring its own
    // time-out if it needs one.
    if (reply.silent)
        return;
    deliverAfter(reply.delay, queue, std::move(block));
}

void NowPlayingService::deliverAfter(double delay, const dispatch::QueueRef& queue, std::function<void()> block)
{
    // Taken when the answer is scheduled and compared on the target queue just before the block
    // runs. If the generation is 4 here and a load raises it to 5 during the delay, the block is
    // dropped.
    uint64_t generation = m_generation.load();
    auto guarded = [this, generation, block = std::move(block)] {
        if (m_generation.load() == generation)
            block();
    };
    // A null queue means the global one. Even without a delay the block is queued and never run
    // inside this call, so callers may finish their own work first.
    auto target = queue ? queue : dispatch::Queue::global();
    if (delay > 0)
        target->after(delay, std::move(guarded));
    else
        target->async(std::move(guarded));
}

std::vector<Dictionary> NowPlayingService::discoveryBatches() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Dictionary> batches;
    // A "discovery" list decides the batches alone, and an empty one gives no batch at all.
    // Without the key there is one batch that names all endpoints, and it is present even when
    // there are none.
    if (auto* list = m_settings.get("discovery")) {
        for (auto& batch : list->arrayValue())
            batches.push_back(batch.dictionaryValue());
        return batches;
    }
    Array all;
    for (auto& endpoint : m_endpoints)
        all.push_back(endpoint->identifier());
    batches.push_back(Dictionary { { "endpoints", std::move(all) } });
    return batches;
}

// The statuses a rule lists come with its send error, as a target that answers and fails at once gives both; a
// failed send that lists none answers none.
static Array sendStatuses(const Dictionary& fields, uint32_t sendError)
{
    // With no list, send error 2 gives an empty array and send error 0 gives one status of 0,
    // meaning handled. A listed array is used as it is, even an empty one.
    if (fields.contains("statuses"))
        return fields["statuses"].arrayValue();
    return sendError ? Array() : Array { 0 };
}

// A null origin stands for the local one, so a rule with "origin": "local" also fits calls that
// name no origin, as long as the scenario has not renamed it.
String NowPlayingService::originIdentifier(const NowPlayingOriginRef& origin, const NowPlayingOriginRef& local)
{
    return origin ? origin->identifier() : local->identifier();
}

void NowPlayingService::sendCommandToApplication(uint32_t command, const Dictionary& options,
    NowPlayingOriginRef origin, const String& applicationID, uint32_t flags, dispatch::QueueRef queue,
    SendCompletion completion)
{
    // One dictionary serves both as the record entry and as what rules are matched against. Of its
    // keys, "to", "command", "origin" and "bundle" can select a rule; the rest are there for the
    // record.
    Dictionary facts { { "to", "application" }, { "command", command }, { "name", commandDescription(command) },
        { "origin", originIdentifier(origin, localOrigin()) }, { "bundle", orNull(applicationID) }, { "flags", flags },
        { "options", options } };
    recordCall("sendCommand", facts);
    // The rule is taken at the time of the call, not at delivery, so a long delay on one answer
    // does not change which rule the next call gets.
    auto reply = nextReply("send", facts);
    uint32_t sendError = reply.fields["sendError"].uint32Value();
    Array statuses = sendStatuses(reply.fields, sendError);
    deliver(reply, queue, [completion = std::move(completion), sendError, statuses] {
        if (completion)
            completion(sendError, statuses);
    });
}

void NowPlayingService::sendCommandToNowPlayingApplication(uint32_t command, const Dictionary& options,
    NowPlayingOriginRef origin, dispatch::QueueRef queue, StatusesCompletion completion)
{
    Dictionary facts { { "to", "nowPlaying" }, { "command", command }, { "name", commandDescription(command) },
        { "origin", originIdentifier(origin, localOrigin()) }, { "options", options } };
    recordCall("sendCommand", facts);
    auto reply = nextReply("send", facts);
    // This completion has no place for a send error, so a rule's "sendError" does not reach it and
    // does not empty the statuses: without a list the answer is a single 0.
    Array statuses = reply.fields.contains("statuses") ? reply.fields["statuses"].arrayValue() : Array { 0 };
    deliver(reply, queue, [completion = std::move(completion), statuses] {
        if (completion)
            completion(statuses);
    });
}

void NowPlayingService::sendCommandToPlayer(uint32_t command, const Dictionary& options,
    const NowPlayingPlayerPathRef& path, uint32_t sendOptions, dispatch::QueueRef queue, SendCompletion completion)
{
    auto local = localOrigin();
    // The path and each of its parts may be null. A missing origin is written as the local one,
    // while a missing client or player is written as null and not made up.
    Dictionary facts { { "to", "player" }, { "command", command }, { "name", commandDescription(command) },
        { "origin", originIdentifier(path ? path->origin() : nullptr, local) },
        { "bundle", orNull(path && path->client() ? path->client()->bundleIdentifier() : String()) },
        { "player", orNull(path && path->player() ? path->player()->identifier() : String()) },
        { "sendOptions", sendOptions }, { "options", options } };
    recordCall("sendCommand", facts);
    auto reply = nextReply("send", facts);
    uint32_t sendError = reply.fields["sendError"].uint32Value();
    Array statuses = sendStatuses(reply.fields, sendError);
    deliver(reply, queue, [completion = std::move(completion), sendError, statuses] {
        if (completion)
            completion(sendError, statuses);
    });
}

void NowPlayingService::groupDevicesAndSendCommand(const OutputDevices& devices, uint32_t command,
    const Dictionary& options, const NowPlayingPlayerPathRef& path, dispatch::QueueRef queue,
    GroupCompletion completion)
{
    // Shares the "send" rules with the other sends; "to": "group" is what lets a rule pick out
    // this one. There is no origin among the facts, so rules cannot tell group sends apart by it.
    Dictionary facts { { "to", "group" }, { "command", command }, { "name", commandDescription(command) },
        { "devices", uidsOf(devices) },
        { "bundle", orNull(path && path->client() ? path->client()->bundleIdentifier() : String()) },
        { "player", orNull(path && path->player() ? path->player()->identifier() : String()) },
        { "options", options } };
    recordCall("groupDevicesAndSendCommand", facts);
    auto reply = nextReply("send", facts);
    uint32_t value = reply.fields["sendError"].uint32Value();
    // The send error number and the error object come from separate keys, "sendError" and "error",
    // and a rule may set either or both.
    ErrorRef error = replyError(reply.fields);
    // Unlike sends to a player or an application, a failed group send without listed statuses
    // still gives a single 0.
    Array statuses = reply.fields.contains("statuses") ? reply.fields["statuses"].arrayValue() : Array { 0 };
    // The group goes by the uid of the first device; an empty list or a null first device gives a
    // null string.
    String group = devices.empty() || !devices.front() ? String() : devices.front()->uid();
    deliver(reply, queue, [completion = std::move(completion), value, error, group, statuses] {
        if (completion)
            completion(value, error, group, statuses);
    });
}

void NowPlayingService::localReceiverPairingIdentity(
    dispatch::QueueRef queue, std::function<void(const String&)> completion)
{
    recordCall("localReceiverPairingIdentity", {});
    auto reply = nextReply("pairingIdentity", {});
    String identity = reply.fields["value"].stringValue();
    // The completion is called without a check, so it must not be empty: calling an empty
    // std::function throws, and here that would happen on the queue.
    deliver(reply, queue, [completion = std::move(completion), identity] { completion(identity); });
}

void NowPlayingService::groupLeaderEndpoint(
    double timeout, dispatch::QueueRef queue, std::function<void(NowPlayingEndpointRef, ErrorRef)> completion)
{
    recordCall("groupLeaderEndpoint", { { "timeout", timeout } });
    auto reply = nextReply("groupLeader", {});
    // An identifier that matches no endpoint gives a null endpoint and adds no error of its own.
    auto endpoint = endpointWithIdentifier(reply.fields["endpoint"].stringValue());
    ErrorRef error = replyError(reply.fields);
    // With a timeout of 2, a delay of 5 becomes a TimedOut error after 2, while a delay of 1 lets
    // the rule's own answer through after 1. An equal delay counts as timed out. A silent rule is
    // left out, so it stays silent past the timeout too.
    if (!reply.silent && reply.delay >= timeout) {
        // The service gives up at its own time-out.
        endpoint = nullptr;
        error = Error::make(errorDomain, TimedOut);
        reply.delay = timeout;
    }
    deliver(reply, queue, [completion = std::move(completion), endpoint, error] { completion(endpoint, error); });
}

void NowPlayingService::setActiveSystemEndpoint(
    const NowPlayingEndpointRef& endpoint, int32_t reason, dispatch::QueueRef queue, ErrorCompletion completion)
{
    // The request is recorded and answered but changes nothing the service holds; a null endpoint
    // is recorded as null.
    recordCall("setActiveSystemEndpoint", { { "endpoint", describe(endpoint) }, { "reason", reason } });
    auto reply = nextReply("activeSystemEndpoint", {});
    ErrorRef error = replyError(reply.fields);
    deliver(reply, queue, [completion = std::move(completion), error] {
        if (completion)
            completion(error);
    });
}

void NowPlayingService::removeActiveSystemEndpoint(
    const NowPlayingEndpointRef& endpoint, int32_t reason, dispatch::QueueRef queue, ErrorCompletion completion)
{
    recordCall("removeActiveSystemEndpoint", { { "endpoint", describe(endpoint) }, { "reason", reason } });
    // Has rules of its own, so a scenario can let setting the endpoint succeed and removing it
    // fail.
    auto reply = nextReply("removeActiveSystemEndpoint", {});
    ErrorRef error = replyError(reply.fields);
    deliver(reply, queue, [completion = std::move(completion), error] {
        if (completion)
            completion(error);
    });
}

void NowPlayingService::setSharedAudioPresentationOutputDevices(
    const OutputDevices& devices, dispatch::QueueRef queue, ErrorCompletion completion)
{
    recordCall("setSharedAudioPresentationOutputDevices", { { "devices", uidsOf(devices) } });
    // No facts are handed over here, so rules cannot depend on the devices; those are found in the
    // record alone.
    auto reply = nextReply("sharedAudioPresentation", {});
    ErrorRef error = replyError(reply.fields);
    deliver(reply, queue, [completion = std::move(completion), error] {
        if (completion)
            completion(error);
    });
}

void NowPlayingService::nowPlayingClient(
    NowPlayingOriginRef origin, dispatch::QueueRef queue, std::function<void(NowPlayingClientRef, ErrorRef)> completion)
{
    Dictionary facts { { "origin", originIdentifier(origin, localOrigin()) } };
    recordCall("nowPlayingClient", facts);
    auto reply = nextReply("nowPlayingClient", facts);
    ErrorRef error = replyError(reply.fields);
    NowPlayingClientRef client;
    // The answer's key is "clientBundle" because "bundle" is a match key and would be compared
    // with the facts. An error takes precedence over a client, and a rule with neither gives null
    // for both, meaning nothing is playing without a failure.
    if (!error && reply.fields["clientBundle"].isString())
        client = NowPlayingClient::create(reply.fields["clientBundle"].stringValue());
    deliver(reply, queue, [completion = std::move(completion), client, error] { completion(client, error); });
}

void NowPlayingService::supportedCommands(
    NowPlayingOriginRef origin, dispatch::QueueRef queue, std::function<void(std::vector<uint32_t>)> completion)
{
    Dictionary facts { { "origin", originIdentifier(origin, localOrigin()) } };
    recordCall("supportedCommands", facts);
    auto reply = nextReply("supportedCommands", facts);
    std::vector<uint32_t> commands;
    // Commands keep the order of the scenario and are not checked against the known numbers; no
    // list gives an empty vector.
    for (auto& command : reply.fields["commands"].arrayValue())
        commands.push_back(command.uint32Value());
    deliver(reply, queue, [completion = std::move(completion), commands] { completion(commands); });
}

void NowPlayingService::nowPlayingInfo(NowPlayingOriginRef origin, bool includeArtwork, dispatch::QueueRef queue,
    std::function<void(const Dictionary&)> completion)
{
    // "artwork" is recorded but is no match key, so the same rule answers with or without artwork
    // and the information is not trimmed to suit.
    Dictionary facts { { "origin", originIdentifier(origin, localOrigin()) }, { "artwork", includeArtwork } };
    recordCall("nowPlayingInfo", facts);
    auto reply = nextReply("nowPlayingInfo", facts);
    // Copied out of the reply, so the delayed block owns the information it passes by reference to
    // the completion.
    Dictionary info = reply.fields["info"].dictionaryValue();
    deliver(reply, queue, [completion = std::move(completion), info] { completion(info); });
}

} // namespace pf
