/*
 * Builds a tree of check functions that mirrors the layout of a scenario, and runs a value through
 * it. Small helpers make the checks for delays, statuses and scripted rules, and scenarioCheck
 * joins them with the fixed shapes into one check for the whole dictionary. That tree is built
 * once and reused by later calls. A key the services learn to read has to be added here too, or
 * scenarios that use it are refused.
 */
#include "tools/voxlet-host/HostScenarioSchema.h"

#include "tools/common/ScenarioSchema.h"

#include <cstdint>

namespace {

using Check = ScenarioSchema::Check;
using Fields = ScenarioSchema::Fields;
using S = ScenarioSchema;

// The bound comes from maximumDelay but the message spells out 86400, so a change to one needs a
// change to the other.
Check seconds()
{
    return S::number(0, HostScenarioSchema::maximumDelay, "a number of seconds from 0 to 86400");
}

// A command status is a 32-bit value that callers read as signed or unsigned.
Check status()
{
    // The range joins both readings: -1 and 4294967295 are the same 32 bits, and either may be
    // written.
    return S::wholeNumber(INT32_MIN, UINT32_MAX, "a whole number from -2147483648 to 4294967295");
}

// The answers scripted for one operation: a rule, or a list of rules tried in order.
Check rules(Fields answerFields)
{
    // These four fields are open to the rules of every operation; the caller's own fields are
    // added behind them, so answerFields should not name them again.
    Fields fields { { "comment", S::text() }, { "times", S::count() }, { "silent", S::flag() },
        { "delay", seconds() } };
    fields.insert(fields.end(), answerFields.begin(), answerFields.end());
    auto rule = S::object(std::move(fields));
    auto list = S::listOf(rule, "a rule or a list of rules");
    // The lambda holds copies of both checks because it outlives this call. A dictionary is taken
    // as a single rule and anything else goes to the list check, whose message therefore mentions
    // both forms. So { "delay": 5 } passes as one rule, [{ "delay": 5 }] passes as a list, and a
    // delay of 90000 fails in either form.
    return [rule, list](const pf::Value& value, const std::string& path, std::string& error) {
        return value.isDictionary() ? rule(value, path, error) : list(value, path, error);
    };
}

const Check& scenarioCheck()
{
    // A function-local static is initialised once, on the first call, even with several threads,
    // so the returned reference stays valid for later callers.
    static const Check check = [] {
        // Inner shapes are built first because the outer ones take them as arguments. This one
        // serves both the devices of an endpoint and the endpoints of a discovery batch: those are
        // lists of strings, while the top-level "devices" and "endpoints" hold dictionaries.
        auto strings = S::listOf(S::text(), "a list of strings");
        auto device = S::object({ { "uid", S::text() }, { "name", S::text() }, { "remoteControllable", S::flag() },
                                    { "groupLeader", S::flag() } },
            { "uid" });
        auto externalDevice = S::object({ { "origin", S::text() },
            { "connection", S::choice({ "connected", "failed", "silent" }, "\"connected\", \"failed\" or \"silent\"") },
            { "delay", seconds() } });
        auto endpoint = S::object({ { "identifier", S::text() }, { "name", S::text() }, { "devices", strings },
                                      { "externalDevice", externalDevice }, { "proxyGroupPlayer", S::flag() } },
            { "identifier" });
        auto batch = S::object({ { "endpoints", strings }, { "delay", seconds() } });
        auto securityConnection = S::object(
            { { "answers", S::choice({ "answer", "silent", "fail" }, "\"answer\", \"silent\" or \"fail\"") },
                { "key", S::text() }, { "present", S::flag() }, { "delay", seconds() } });
        // Shared by the five operations whose rules add nothing but an error to the common fields.
        auto failing = rules({ { "error", S::errorAnswer() } });

        return S::object({
            { "comment", S::text() },
            { "localOrigin", S::object({ { "identifier", S::text() }, { "name", S::text() } }) },
            { "devices", S::listOf(device, "a list of devices") },
            { "endpoints", S::listOf(endpoint, "a list of endpoints") },
            { "discovery", S::listOf(batch, "a list of discovery batches") },
            { "systemMediaApplication", S::text() },
            { "olderMusicApplicationIsSystemMediaApplication", S::flag() },
            { "audioAccessory", S::flag() },
            { "encodesPlaybackQueues", S::flag() },
            { "securityConnection", securityConnection },
            { "send",
                rules({ { "to",
                            S::choice({ "application", "nowPlaying", "player", "group" },
                                "\"application\", \"nowPlaying\", \"player\" or \"group\"") },
                    { "command", S::unsigned32() }, { "origin", S::text() }, { "bundle", S::textOrNull() },
                    { "player", S::textOrNull() }, { "sendError", S::unsigned32() },
                    { "statuses", S::listOf(status(), "a list of statuses") }, { "error", S::errorAnswer() } }) },
            { "pairingIdentity", rules({ { "value", S::text() } }) },
            { "groupLeader", rules({ { "endpoint", S::text() }, { "error", S::errorAnswer() } }) },
            { "search", rules({ { "features", S::unsigned32() }, { "error", S::errorAnswer() } }) },
            { "activeSystemEndpoint", failing },
            { "removeActiveSystemEndpoint", failing },
            { "sharedAudioPresentation", failing },
            { "routePicker", failing },
            { "audioSessionCategory", failing },
            { "nowPlayingClient",
                rules({ { "origin", S::text() }, { "clientBundle", S::text() }, { "error", S::errorAnswer() } }) },
            { "supportedCommands",
                rules({ { "origin", S::text() }, { "commands", S::listOf(S::unsigned32(), "a list of commands") } }) },
            { "nowPlayingInfo", rules({ { "origin", S::text() }, { "info", S::dictionary() } }) },
        });
    }();
    return check;
}

} // namespace

bool HostScenarioSchema::check(const pf::Value& scenario, std::string& error)
{
    return ScenarioSchema::checkScenario(scenario, scenarioCheck(), error);
}
