/*
 * Sends media remote-control commands to an application on this device, a remote origin, an output
 * endpoint or a set of output devices, and reports back one send error, one assistant error and
 * the player's return statuses. MTAssistantSendCommandToDestination picks the route: local when no
 * output is named, local after changing the audio context when this device is among the UIDs, and
 * external otherwise. An external attempt that finds nothing controllable falls back to the local
 * context route. The services reply asynchronously, but the routing helpers block on a ReplyBox
 * until the reply or a timeout, so calling them from a queue that must stay responsive stalls it.
 */
#include "podcasts/Classes/Utility/Routing/MTAssistantSendCommand.h"

#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/nowplaying/AuxiliaryAudioSession.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/nowplaying/ReconnaissanceSession.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantLog.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantDiscovery.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantErrors.h"

#include <algorithm>
#include <mutex>

namespace {

// Applies to each wait separately, so the delays add up. A command for an output group may wait
// for the pairing identity, then the connection, then the reply: 3 x 5.0 = 15.0 in the worst case.
constexpr double replyTimeout = 5.0;
constexpr int32_t activeEndpointReasonSet = 0;
constexpr int32_t activeEndpointReasonRemove = 1;

// Grouping error codes of the service that the send path tells apart.
constexpr int64_t groupingStoppedPrimary = 0;
// Compared with the error's code only after its domain has matched NowPlayingService::errorDomain;
// the same numbers from another domain carry no such meaning.
constexpr int64_t groupingStoppedSilentPrimary = 200;
constexpr int64_t groupingLeaderWentSilent = 201;
constexpr int64_t groupingIgnorable = 202;

pf::NowPlayingService& service()
{
    return pf::NowPlayingService::shared();
}

// The queue-replacing command is the one case with a nonzero send option. The local and external
// routes both take their options from here, so a command is sent with the same flags whichever
// route it follows.
uint32_t sendOptionsFor(uint32_t command)
{
    return command == pf::NowPlayingCommandSetPlaybackQueue ? 1 : 0;
}

pf::String describe(uint32_t command)
{
    return pf::NowPlayingService::commandDescription(command);
}

pf::Array uidArray(const std::vector<pf::String>& uids)
{
    pf::Array array;
    for (auto& uid : uids)
        array.push_back(uid);
    return array;
}

pf::Array deviceArray(const pf::OutputDevices& devices)
{
    pf::Array array;
    for (auto& device : devices)
        array.push_back(device);
    return array;
}

// Storage a reply block keeps alive, so that a reply after the waiter has given up lands harmlessly.
template <typename T> struct ReplyBox {
    // Guards value. The waiter must take it even after a timed-out wait, because a late reply may
    // be writing at that very moment.
    std::mutex mutex;
    // Value-initialized, so this is what a waiter reads if no reply came: false for a bool, a
    // default-constructed object otherwise.
    T value {};
    pf::dispatch::Semaphore done;
};

} // namespace

// A status of 0 counts as success, and one is enough: {2, 0} gives true. Absent statuses and an
// empty list both give false, so no answer is treated like a rejection.
bool MTAssistantRemlinkContainsSuccessfulStatus(const MTAssistantReturnStatuses& statuses)
{
    if (!statuses)
        return false;
    return std::any_of(statuses->begin(), statuses->end(), [](auto& status) { return status.uint32Value() == 0; });
}

// Skips NowPlayingStatusNoActionableItem entries and returns the first other value, which may
// itself be 0. A result of 0 is therefore ambiguous: success, an empty or absent list, or a list
// holding nothing but skipped entries.
uint32_t MTAssistantGetFirstNonLegacyStatus(const MTAssistantReturnStatuses& statuses)
{
    if (!statuses)
        return 0;
    for (auto& status : *statuses) {
        if (status.uint32Value() != pf::NowPlayingStatusNoActionableItem)
            return status.uint32Value();
    }
    return 0;
}

// Statuses take precedence over assistantError, and the first one with a mapping decides. For {0,
// 20}, 0 has no mapping and is passed over, then 20 yields the device-not-found code. For {2, 20},
// the 2 returns -1 before 20 is looked at. With no mapped status, assistantError is checked for
// the two stopped-playback cases, and anything else gives 0.
int64_t MTAssistantSAMPErrorCodeFromReturnStatuses(const MTAssistantReturnStatuses& statuses, int64_t assistantError)
{
    if (statuses) {
        for (auto& status : *statuses) {
            int64_t code = 0;
            switch (status.uint32Value()) {
            case 1:
                code = pf::AssistantItemDoesNotExistInLibraryErrorCode;
                break;
            case 20:
                code = pf::AssistantAudioPlaybackDeviceNotFoundErrorCode;
                break;
            case 100:
                code = pf::AssistantAdvertisementSkipErrorCode;
                break;
            case 101:
                code = pf::AssistantCannotSetQueueManuallyCuratedUpNextErrorCode;
                break;
            case 2:
            case 102:
            case 103:
                // Returns at once instead of setting code, so later statuses and assistantError
                // cannot replace the -1.
                return -1;
            default:
                break;
            }
            if (code)
                return code;
        }
    }
    if (assistantError == MTAssistantErrorStoppedPlaybackOnSilentPrimary)
        return pf::AssistantRemoteCommandCausedSilentPrimaryToStopPlaybackErrorCode;
    if (assistantError == MTAssistantErrorStoppedPlaybackOnPrimary)
        return pf::AssistantRemoteCommandCausedPrimaryToStopPlaybackErrorCode;
    return 0;
}

// Tags a command with this sender's interface identifier. Applying it twice is harmless because
// the same key gets the same value, which happens when MTAssistantSendCommandToDestination takes
// the local route. The external helpers do not add the tag themselves and rely on their caller
// having done so.
pf::Dictionary MTAssistantRoutedOptions(const pf::Dictionary& options)
{
    pf::Dictionary routed = options;
    routed.set(pf::NowPlayingOptionRemoteControlInterfaceIdentifier, MPAssistantRemoteControlInterfaceIdentifier);
    return routed;
}

// Returns without waiting; the completion runs later on a global queue, unlike the now-playing
// variant, which uses the main queue. A null completion is accepted and the command is still sent.
void MTAssistantSendCommandToSystemMediaAppForOrigin(const pf::NowPlayingOriginRef& origin, uint32_t command,
    const pf::Dictionary& options, MTAssistantApplicationSendCompletion completion)
{
    // The application is chosen anew for each send, so a change of the system media application
    // takes effect with the next command.
    auto application = service().olderMusicApplicationIsSystemMediaApplication()
        ? pf::String("com.vornel.mobileipod")
        : service().systemMediaApplicationDisplayID();
    service().sendCommandToApplication(command, MTAssistantRoutedOptions(options), origin, application, 1,
        pf::dispatch::Queue::global(),
        [completion = std::move(completion)](uint32_t sendError, const pf::Array& statuses) {
            if (completion)
                completion(sendError, statuses);
        });
}

void MTAssistantSendCommandToSystemMediaApp(
    uint32_t command, const pf::Dictionary& options, MTAssistantApplicationSendCompletion completion)
{
    MTAssistantSendCommandToSystemMediaAppForOrigin(nullptr, command, options, std::move(completion));
}

// The service's reply here carries statuses but no send error, so the completion gets 0 as its
// first argument whatever happened. Callers have to judge success from the statuses.
void MTAssistantSendCommandToNowPlayingAppForOrigin(uint32_t command, const pf::Dictionary& options,
    const pf::NowPlayingOriginRef& origin, MTAssistantApplicationSendCompletion completion)
{
    service().sendCommandToNowPlayingApplication(command, MTAssistantRoutedOptions(options), origin,
        pf::dispatch::Queue::main(), [completion = std::move(completion)](const pf::Array& statuses) {
            if (completion)
                completion(0, statuses);
        });
}

void MTAssistantSendCommandToNowPlayingApp(
    uint32_t command, const pf::Dictionary& options, MTAssistantApplicationSendCompletion completion)
{
    MTAssistantSendCommandToNowPlayingAppForOrigin(command, options, nullptr, std::move(completion));
}

// Blocks until the service replies or the wait runs out. On a timeout it returns the
// default-constructed string, which is why the caller checks isEmpty() before looking for the
// identity among the requested UIDs.
pf::String MPAssistantGetLocalPairingIdentity()
{
    auto box = std::make_shared<ReplyBox<pf::String>>();
    service().localReceiverPairingIdentity(pf::dispatch::Queue::global(), [box](const pf::String& identity) {
        {
            std::lock_guard lock(box->mutex);
            box->value = identity;
        }
        // Signalled after the lock's scope has closed, so the woken waiter does not immediately
        // block on the mutex. The other reply handlers keep the same order.
        box->done.signal();
    });
    box->done.wait(replyTimeout);
    std::lock_guard lock(box->mutex);
    return box->value;
}

// Sends to the player path built from the destination and blocks for the reply. The result has
// three shapes: no statuses and an unknown error on timeout, statuses with a send error when the
// service reports one, and statuses with a null error otherwise. The destination must not be null.
MPAssistantSendCommandResultRef MPAssistantSendCommandToLocalDestination(
    uint32_t command, const pf::Dictionary& options, const MTAssistantRemoteControlDestinationRef& destination)
{
    MPAssistantLog().log("Dispatching %@ command to local destination: %@", describe(command), destination);
    struct Reply {
        bool arrived { false };
        uint32_t sendError { 0 };
        pf::Array statuses;
    };
    auto box = std::make_shared<ReplyBox<Reply>>();
    auto path = destination->createPlayerPath();
    service().sendCommandToPlayer(command, MTAssistantRoutedOptions(options), path, sendOptionsFor(command),
        pf::dispatch::Queue::global(), [box](uint32_t sendError, const pf::Array& statuses) {
            {
                std::lock_guard lock(box->mutex);
                box->value = { true, sendError, statuses };
            }
            box->done.signal();
        });
    // Drops this function's reference to the path before the wait, so it is not held here for the
    // whole timeout.
    path = nullptr;
    bool answered = box->done.wait(replyTimeout);

    std::lock_guard lock(box->mutex);
    if (!answered) {
        MPAssistantLog().error("Timed out while trying to send command to local player");
        return std::make_shared<MPAssistantSendCommandResult>(
            std::nullopt, MTAssistantCreateError(MTAssistantErrorUnknown));
    }
    // A null error means only that the send went through. The player may still have refused the
    // command, which shows in the statuses.
    pf::ErrorRef error = box->value.sendError ? MTAssistantCreateSendCommandError(box->value.sendError) : nullptr;
    return std::make_shared<MPAssistantSendCommandResult>(box->value.statuses, error);
}

// Turns the device's callback-driven connection into a blocking yes or no. Only Connected and
// Failed end the wait early; other states are ignored and the wait continues. A timeout returns
// false through the box's initial value.
bool MTAssistantConnectToEndpoint(const pf::NowPlayingEndpointRef& endpoint)
{
    auto device = endpoint ? endpoint->externalDevice() : nullptr;
    if (!device) {
        MPAssistantLog().error("Endpoint has no external device pipe. Cannot send command.");
        return false;
    }
    MPAssistantLog().log("Connecting to external device %@...", device->identifier());
    auto box = std::make_shared<ReplyBox<bool>>();
    // Installed before connect() so that a state change arriving quickly is not missed.
    device->setConnectionStateCallback(
        pf::dispatch::Queue::global(), [box](pf::ExternalDevice::ConnectionState state, pf::ErrorRef error) {
            if (state == pf::ExternalDevice::Connected) {
                MPAssistantLog().log("Successfully connected to external device.");
                {
                    std::lock_guard lock(box->mutex);
                    box->value = true;
                }
                box->done.signal();
            } else if (state == pf::ExternalDevice::Failed) {
                MPAssistantLog().error(
                    "Failed to connect to external device: %@", error ? error->description() : pf::String());
                {
                    std::lock_guard lock(box->mutex);
                    box->value = false;
                }
                box->done.signal();
            }
        });
    device->connect();
    box->done.wait(replyTimeout);
    // Detaches the handler once the outcome is settled, so later state changes of the device are
    // no longer delivered to this finished attempt. A handler already running still has its own
    // reference to the box.
    device->setConnectionStateCallback(nullptr, nullptr);
    std::lock_guard lock(box->mutex);
    return box->value;
}

// One controllable device is enough, since the devices are then grouped and addressed together.
// Null entries are skipped, and an empty list gives false.
bool _MPAssistantIsAnyDeviceControllable(const pf::OutputDevices& devices)
{
    return std::any_of(
        devices.begin(), devices.end(), [](auto& device) { return device && device->isRemoteControllable(); });
}

bool _MPAssistantIsAnyDeviceAGroupLeader(const pf::NowPlayingEndpointRef& endpoint)
{
    if (!endpoint)
        return false;
    auto& devices = endpoint->outputDevices();
    return std::any_of(devices.begin(), devices.end(), [](auto& device) { return device->isGroupLeader(); });
}

// Classifies how the requested UIDs relate to an endpoint's devices. Take an endpoint with leader
// A and member B. Requesting {A, B} leaves nobody over and gives 0, as does a null endpoint.
// Requesting {B} leaves the leader out and gives 1. Requesting {A} leaves B over and gives 2 if
// the endpoint is a proxy group player, 3 if not. UIDs that are not in the endpoint do not affect
// the result.
int _MPAssistantDetermineEndpointArrangement(
    const pf::NowPlayingEndpointRef& endpoint, const std::vector<pf::String>& uids)
{
    if (!endpoint)
        return 0;
    auto requested = [&](const pf::OutputDeviceRef& device) {
        return std::find(uids.begin(), uids.end(), device->uid()) != uids.end();
    };
    auto& devices = endpoint->outputDevices();
    bool leftOver = std::any_of(devices.begin(), devices.end(), [&](auto& device) { return !requested(device); });
    if (!leftOver)
        return 0;
    bool requestedLeader = std::any_of(
        devices.begin(), devices.end(), [&](auto& device) { return requested(device) && device->isGroupLeader(); });
    if (!requestedLeader)
        return 1;
    // Reached only when the leader is requested and some other device is not. The connection is
    // made before isProxyGroupPlayer() is read, so this call can block for the full reply timeout;
    // the earlier answers come without any connection.
    if (MTAssistantConnectToEndpoint(endpoint))
        return endpoint->isProxyGroupPlayer() ? 2 : 3;
    MPAssistantLog().error("Unable to connect to endpoint, will assume that the primary is playing. We will probably "
                           "fail later.");
    return 2;
}

// Asks the service to group the devices and deliver the command in one exchange, then blocks for
// the reply. Statuses and error are independent: an answered grouping can return both, and the
// caller has to look at both. Absent statuses are returned on timeout, together with a TimedOut
// error.
MTAssistantReturnStatuses _MPAssistantGroupDevicesAndSendCommand(const pf::OutputDevices& devices, uint32_t command,
    const pf::Dictionary& options, uint32_t sendOptions, const MTAssistantRemoteControlDestinationRef& destination,
    pf::ErrorRef* outError)
{
    MPAssistantLog().log("Creating an endpoint and sending command to devices: %@...", deviceArray(devices));
    pf::Dictionary groupOptions = options;
    // This service call has no separate argument for send options, so they travel inside the
    // dictionary, unlike in sendCommandToPlayer.
    groupOptions.set(pf::NowPlayingOptionSendOptionsNumber, sendOptions);
    struct Reply {
        pf::ErrorRef error;
        pf::Array statuses;
    };
    auto box = std::make_shared<ReplyBox<Reply>>();
    service().groupDevicesAndSendCommand(devices, command, groupOptions, destination->createPlayerPath(),
        pf::dispatch::Queue::global(),
        [box](uint32_t, pf::ErrorRef error, const pf::String&, const pf::Array& statuses) {
            {
                std::lock_guard lock(box->mutex);
                box->value = { std::move(error), statuses };
            }
            box->done.signal();
        });
    // Bounded like every other exchange: a grouping that never answers is a failed grouping.
    if (!box->done.wait(replyTimeout)) {
        MPAssistantLog().error("Timed out grouping devices.");
        pf::setError(outError, pf::Error::make(pf::NowPlayingService::errorDomain, pf::NowPlayingService::TimedOut));
        return std::nullopt;
    }
    std::lock_guard lock(box->mutex);
    pf::setError(outError, box->value.error);
    return box->value.statuses;
}

// Connects to the endpoint, redirects the player path to its device's origin and blocks for the
// reply. outStatus may be null; otherwise it is written on every return path, with 0 meaning that
// the service accepted the send. The returned statuses are then the player's own verdict and can
// still hold failures.
MTAssistantReturnStatuses _MPAssistantSendCommandToEndpoint(const pf::NowPlayingEndpointRef& endpoint, uint32_t command,
    const pf::Dictionary& options, uint32_t sendOptions, const MTAssistantRemoteControlDestinationRef& destination,
    uint32_t* outStatus)
{
    auto setStatus = [&](uint32_t status) {
        if (outStatus)
            *outStatus = status;
    };
    // The return value is not what decides here: the device and origin checks below, and then the
    // reply itself, determine the status.
    MTAssistantConnectToEndpoint(endpoint);
    auto device = endpoint ? endpoint->externalDevice() : nullptr;
    if (!device) {
        MPAssistantLog().error("Endpoint does not have an external device.");
        setStatus(pf::NowPlayingStatusCommandFailed);
        return std::nullopt;
    }
    auto origin = device->customOrigin();
    if (!origin) {
        MPAssistantLog().error("External device does not have an origin.");
        // What matters to the caller is that the value is nonzero: it then builds a send error
        // from it and does not make the endpoint active.
        setStatus(6);
        return std::nullopt;
    }
    auto path = destination->createPlayerPath();
    // createPlayerPath() fills in the destination's own origin, or this device if there is none.
    // Without this override the command would be addressed there and not to the endpoint's device.
    path->setOrigin(origin);
    MPAssistantLog().log("Sending command to remote origin %@...", origin);
    struct Reply {
        uint32_t sendError { 0 };
        MTAssistantReturnStatuses statuses;
    };
    auto box = std::make_shared<ReplyBox<Reply>>();
    service().sendCommandToPlayer(command, options, path, sendOptions, pf::dispatch::Queue::global(),
        [box](uint32_t sendError, const pf::Array& statuses) {
            if (sendError)
                MPAssistantLog().error(
                    "Failed to send command to external device. err = %ld", static_cast<long>(sendError));
            else
                MPAssistantLog().log("Successfully sent command to external device. Statuses = %@", statuses);
            {
                std::lock_guard lock(box->mutex);
                // On a send error the statuses stay absent, so they cannot be mistaken for an
                // answer from the player.
                if (sendError)
                    box->value.sendError = sendError;
                else
                    box->value.statuses = statuses;
            }
            box->done.signal();
        });
    if (!box->done.wait(replyTimeout)) {
        // Nothing is known to have reached the player: report the endpoint as unreachable rather than as sent.
        MPAssistantLog().error("Timed out sending command to external device.");
        setStatus(pf::NowPlayingStatusCommandFailed);
        return std::nullopt;
    }
    std::lock_guard lock(box->mutex);
    setStatus(box->value.sendError);
    return box->value.statuses;
}

// Tries the output group if there is one, otherwise looks up and groups the devices named by UID;
// when both are set, the group wins. The returned object carries the statuses, the devices found
// by the UID lookup if it ran, and at most one error. Afterwards the active system endpoint is
// cleared if the command failed or no status was 0.
MPAssistantExternalDestinationResultRef _MPAssistantSendCommandToExternalDestination(
    uint32_t command, const pf::Dictionary& options, const MTAssistantRemoteControlDestinationRef& destination)
{
    MPAssistantLog().log("Dispatching %@ command to external destination: %@", describe(command), destination);
    // The two errors differ in effect. madeError marks a failed delivery: it triggers the endpoint
    // removal below and takes precedence in the result. recordedError reports a side effect of a
    // grouping, playback having stopped on a primary, and does not cause the removal by itself.
    pf::ErrorRef madeError;
    pf::ErrorRef recordedError;
    MTAssistantReturnStatuses statuses;
    std::optional<pf::OutputDevices> resolved;
    pf::NowPlayingEndpointRef namedEndpoint;
    uint32_t sendOptions = sendOptionsFor(command);
    auto& uids = destination->outputDeviceUIDs();
    bool hasDevices = uids && !uids->empty();

    if (!hasDevices && !destination->outputGroup()) {
        MPAssistantLog().error("Cannot send command: no output devices specified in destination: %@", destination);
        madeError = MTAssistantCreateError(MTAssistantErrorOutputDevicesNotDiscovered);
    } else if (auto endpoint = destination->outputGroup()) {
        namedEndpoint = endpoint;
        MPAssistantLog().log("Attempting to send command %@ to endpoint %@...", describe(command), endpoint);
        uint32_t status = 0;
        statuses = _MPAssistantSendCommandToEndpoint(endpoint, command, options, sendOptions, destination, &status);
        if (status) {
            MPAssistantLog().error("Failed to send command to endpoint %@", endpoint);
            madeError = MTAssistantCreateSendCommandError(status);
        } else {
            // Runs when the send was accepted, before the statuses are examined. If they hold no
            // 0, for example {2}, the removal further down is requested for the same endpoint. The
            // call is not waited for, and its failure is only logged.
            service().setActiveSystemEndpoint(
                endpoint, activeEndpointReasonSet, pf::dispatch::Queue::global(), [](pf::ErrorRef error) {
                    if (error)
                        MPAssistantLog().error("Unable to set active system route: %@", error->description());
                });
            MPAssistantLog().log("Successfully sent command to external destination.");
        }
    } else {
        MPAssistantLog().log("Searching for output devices matching UIDs: %@", uidArray(*uids));
        auto devices = MTAssistantCopyOutputDevicesMatchingUIDs(
            *uids, pf::NowPlayingEndpointFeatureRemoteControl, false, nullptr);
        // Stored before the checks, so the result shows which devices were found even when the
        // command is not sent.
        resolved = devices;
        // A partial match is refused: with three UIDs and two devices found, nothing is grouped or
        // sent, so the command does not play on only part of the requested set.
        if (devices.size() < uids->size()) {
            MPAssistantLog().error("Failed to find all output devices matching UIDs: %@", uidArray(*uids));
            madeError = MTAssistantCreateError(MTAssistantErrorOutputDevicesNotDiscovered);
        } else if (!_MPAssistantIsAnyDeviceControllable(devices)) {
            MPAssistantLog().log("No remote controllable device found amoung devices: %@", deviceArray(devices));
            // MTAssistantSendCommandToDestination looks for exactly this code to switch to local
            // playback through the shared audio context. Returning a different error here would
            // disable that fallback.
            madeError = MTAssistantCreateError(MTAssistantErrorEndpointNotRemoteControllable);
        } else {
            pf::ErrorRef groupingError;
            statuses = _MPAssistantGroupDevicesAndSendCommand(
                devices, command, options, sendOptions, destination, &groupingError);
            if (!groupingError) {
                MPAssistantLog().log("Successfully sent command to external destination.");
            } else if (groupingError->domain() == pf::NowPlayingService::errorDomain) {
                switch (groupingError->code()) {
                case groupingStoppedPrimary:
                    // Reported only for a single requested device. With two or more, the same code
                    // leaves both errors null, and the statuses alone describe the outcome.
                    if (devices.size() == 1)
                        recordedError = MTAssistantCreateError(MTAssistantErrorStoppedPlaybackOnPrimary);
                    break;
                case groupingStoppedSilentPrimary:
                    recordedError = MTAssistantCreateError(MTAssistantErrorStoppedPlaybackOnSilentPrimary);
                    break;
                case groupingLeaderWentSilent:
                    MPAssistantLog().error(
                        "The remote group leader went silent. Logs on the external device should be checked.");
                    break;
                case groupingIgnorable:
                    break;
                default:
                    madeError = MTAssistantCreateError(MTAssistantErrorRemoteControlConnectionFailed);
                    MPAssistantLog().error("Got error when grouping devices: %@", groupingError->description());
                    break;
                }
            }
        }
    }

    // Checks the statuses as well as the error, because a delivered command can still be refused
    // by the player. Absent or empty statuses also lead to the removal.
    if (madeError || !MTAssistantRemlinkContainsSuccessfulStatus(statuses)) {
        MPAssistantLog().log(
            "Removing endpoint %@ from active system endpoint list because it rejected the play command.",
            namedEndpoint);
        service().removeActiveSystemEndpoint(
            namedEndpoint, activeEndpointReasonRemove, pf::dispatch::Queue::global(), [](pf::ErrorRef error) {
                if (error)
                    MPAssistantLog().error("Error clearing active system endpoint: %@", error->description());
            });
    }
    return std::make_shared<MPAssistantExternalDestinationResult>(
        statuses, std::move(resolved), madeError ? madeError : recordedError);
}

// Searches for the devices with the given UIDs and makes them the outputs of the shared audio
// presentation context. It returns before the search ends. The completion must be callable, as it
// is invoked unchecked, with the search error if the search fails or else with the outcome of
// setting the devices, where null means success.
void _MPAssistantModifyLocalSystemMusicContext(
    const std::vector<pf::String>& uids, std::function<void(pf::ErrorRef)> completion)
{
    auto session = pf::ReconnaissanceSession::create(uids, pf::NowPlayingEndpointFeatureAudio);
    auto& audioSession = pf::AuxiliaryAudioSession::shared();
    pf::ErrorRef categoryError;
    // A failure here is logged and the search goes on; it does not reach the completion.
    if (!audioSession.setCategoryPlayback(&categoryError))
        MPAssistantLog().log("Failed to select playback category on auxiliary context. %@",
            categoryError ? categoryError->description() : pf::String());
    session->setTargetAudioSessionID(audioSession.opaqueSessionID());
    session->beginSearch(replyTimeout,
        [session, completion = std::move(completion)](
            const pf::OutputDevices& devices, pf::NowPlayingEndpointRef, pf::ErrorRef error) {
            if (error) {
                completion(error);
                return;
            }
            MPAssistantLog().log(
                "Setting output devices on the shared audio presentation context: %@", deviceArray(devices));
            service().setSharedAudioPresentationOutputDevices(
                devices, pf::dispatch::Queue::global(), [completion](pf::ErrorRef error) {
                    if (error)
                        MPAssistantLog().error(
                            "Failed to set output devices on the shared audio presentation context: %@",
                            error->description());
                    completion(error);
                });
        });
}

// Blocks through every exchange on the chosen route and then calls the completion on the calling
// thread, before returning. The completion receives a send error, an assistant error and the
// statuses. It may be null, in which case the command is still sent. The destination must not be
// null.
void MTAssistantSendCommandToDestination(uint32_t command, const pf::Dictionary& options,
    const MTAssistantRemoteControlDestinationRef& destination, MTAssistantSendCommandCompletion completion)
{
    pf::String pairingIdentity = MPAssistantGetLocalPairingIdentity();
    pf::Dictionary routedOptions = MTAssistantRoutedOptions(options);
    MPAssistantSendCommandResultRef result;

    auto& uids = destination->outputDeviceUIDs();
    bool hasDevices = uids && !uids->empty();
    bool localContextPath = false;
    bool localRequested = false;
    if (!hasDevices && !destination->outputGroup()) {
        // No output is named, so the audio context is left as it is and the command goes straight
        // to the local player.
        result = MPAssistantSendCommandToLocalDestination(command, routedOptions, destination);
    } else if (hasDevices && !pairingIdentity.isEmpty()
        && std::find(uids->begin(), uids->end(), pairingIdentity) != uids->end()) {
        MPAssistantLog().log("Local identifier requested, processing locally.");
        localContextPath = true;
        localRequested = true;
    } else {
        result = _MPAssistantSendCommandToExternalDestination(command, routedOptions, destination);
        auto& error = result->error();
        // The domain is compared as well as the code, since an equal number from another domain
        // would wrongly start local playback.
        localContextPath = error && error->domain() == MTAssistantErrorDomain
            && error->code() == MTAssistantErrorEndpointNotRemoteControllable;
    }

    if (localContextPath) {
        MPAssistantLog().log(
            "Attempting local device system music context modification to prepare for local playback.");
        struct Context {
            bool answered { false };
            bool succeeded { false };
            MPAssistantSendCommandResultRef localResult;
        };
        auto box = std::make_shared<ReplyBox<Context>>();
        _MPAssistantModifyLocalSystemMusicContext(
            uids ? *uids : std::vector<pf::String>(), [box, command, routedOptions, destination](pf::ErrorRef error) {
                if (error) {
                    MPAssistantLog().error("Modifiied local system music context. error: %@", error->description());
                } else {
                    MPAssistantLog().log("Modifiied local system music context.");
                    {
                        // Once the caller has been answered, nothing more is sent on its behalf.
                        std::lock_guard lock(box->mutex);
                        if (box->value.answered)
                            return;
                    }
                    // Sent without holding the lock, because this call can block for the whole
                    // reply timeout and the waiter needs the same mutex to give up and answer its
                    // caller.
                    auto local = MPAssistantSendCommandToLocalDestination(command, routedOptions, destination);
                    std::lock_guard lock(box->mutex);
                    box->value.succeeded = true;
                    box->value.localResult = std::move(local);
                }
                box->done.signal();
            });
        box->done.wait(replyTimeout);
        std::lock_guard lock(box->mutex);
        // Set under the lock that the handler takes before sending, so a context change finishing
        // after this point finds the flag and stops.
        box->value.answered = true;
        // If neither branch applies, result keeps the external attempt's not-controllable error:
        // the fallback was tried, did not succeed, and the original reason is reported.
        if (box->value.succeeded)
            result = box->value.localResult;
        else if (localRequested)
            // This device was asked for and could not be prepared: nothing was sent.
            result = std::make_shared<MPAssistantSendCommandResult>(
                std::nullopt, MTAssistantCreateError(MTAssistantErrorOutputContextNotPrepared));
    }

    if (!completion)
        return;
    MTAssistantReturnStatuses statuses = result ? result->returnStatuses() : std::nullopt;
    pf::ErrorRef error = result ? result->error() : nullptr;
    // No error gives 0 for both codes, even if the player refused the command; the statuses are
    // passed along so the caller can tell.
    if (!error) {
        completion(0, 0, statuses);
        return;
    }
    // A send error keeps its original number in userInfo, and that number is handed back as the
    // first argument. It is looked up before the error code so the service's own value is not
    // lost.
    if (auto* status = error->userInfo().get(MTAssistantRemlinkSendCommandErrorCodeUserInfoKey);
        status && status->isNumber()) {
        completion(status->uint32Value(), 0, statuses);
        return;
    }
    if (error->code() == MTAssistantErrorStoppedPlaybackOnPrimary
        || error->code() == MTAssistantErrorStoppedPlaybackOnSilentPrimary) {
        // Playback stopping on a primary is passed as the assistant error with a send error of 0.
        // That second value is in the form MTAssistantSAMPErrorCodeFromReturnStatuses accepts as
        // assistantError.
        completion(0, error->code(), statuses);
        return;
    }
    // Errors with no send status and no stopped-playback code, such as devices not discovered, are
    // all reported as send error 2, so the caller cannot tell them apart from this value.
    completion(2, 0, statuses);
}

pf::dispatch::Group MPAssistantGetCommandGroup()
{
    // Created once on first use, which C++ makes thread-safe for a function-local static. The
    // object is never deleted, so no destructor runs on it at process exit while other threads
    // might still be using it.
    static pf::dispatch::Group* group = new pf::dispatch::Group;
    return *group;
}
