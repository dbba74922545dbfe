/*
 * Finds the scenario file, reads it and passes it through the schema check to the now-playing
 * service and then the security connection. The first step to fail writes its reason to error and
 * ends the load. Having no file at all counts as success.
 */
#include "tools/voxlet-host/HostScenario.h"

#include "platform/assistant/SecurityConnection.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "tools/voxlet-host/HostInput.h"
#include "tools/voxlet-host/HostScenarioSchema.h"

#include <cstdlib>

namespace {

// A call can fail without setting an error object, so a null reference gets a stock text instead
// of being dereferenced.
std::string describe(const pf::ErrorRef& error)
{
    return error ? error->localizedDescription().utf8() : std::string("unknown error");
}

} // namespace

bool HostScenario::load(const std::string& given, std::string& error)
{
    std::string path = given;
    if (path.empty()) {
        // The file the environment names is checked as one given on the command line would be.
        const char* named = std::getenv(pf::NowPlayingService::environmentVariable);
        // Unset and empty both mean that no scenario was asked for.
        if (!named || !*named)
            return true;
        path = named;
        if (!HostInput::checkFile(path, "scenario file", error))
            return false;
    }

    pf::Value scenario = HostInput::readFile(path, error);
    if (scenario.isNone())
        return false;
    if (!scenario.isDictionary()) {
        error = "scenario '" + path + "' is not a dictionary";
        return false;
    }
    std::string reason;
    if (!HostScenarioSchema::check(scenario, reason)) {
        error = "invalid scenario '" + path + "': " + reason;
        return false;
    }
    pf::ErrorRef loadError;
    if (!pf::NowPlayingService::shared().load(scenario, &loadError)) {
        error = "invalid scenario '" + path + "': " + describe(loadError);
        return false;
    }
    // The now-playing service has taken the scenario by this point and a failure here does not
    // undo that, so callers should give up on false, as main does.
    if (auto* connection = scenario.dictionaryValue().get("securityConnection")) {
        if (!pf::SecurityConnection::configure(*connection, &loadError)) {
            error = "invalid securityConnection in scenario '" + path + "': " + describe(loadError);
            return false;
        }
    }
    return true;
}
