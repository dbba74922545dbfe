#include "tools/voxlet-host/HostScenario.h"

#include "platform/assistant/SecurityConnection.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "tools/voxlet-host/HostInput.h"

namespace {

std::string describe(const pf::ErrorRef& error)
{
    return error ? error->localizedDescription().utf8() : std::string("unknown error");
}

} // namespace

bool HostScenario::load(const std::string& path, std::string& error)
{
    auto& service = pf::NowPlayingService::shared();
    pf::ErrorRef loadError;
    if (path.empty()) {
        if (!service.loadFromEnvironment(&loadError)) {
            error = "invalid scenario in " + std::string(pf::NowPlayingService::environmentVariable) + ": "
                + describe(loadError);
            return false;
        }
        return true;
    }

    pf::Value scenario = HostInput::readFile(path, error);
    if (scenario.isNone())
        return false;
    if (!scenario.isDictionary()) {
        error = "scenario '" + path + "' is not a dictionary";
        return false;
    }
    if (!service.load(scenario, &loadError)) {
        error = "invalid scenario '" + path + "': " + describe(loadError);
        return false;
    }
    if (auto* connection = scenario.dictionaryValue().get("securityConnection")) {
        if (!pf::SecurityConnection::configure(*connection, &loadError)) {
            error = "invalid securityConnection in scenario '" + path + "': " + describe(loadError);
            return false;
        }
    }
    return true;
}
