#pragma once

#include <string>

// Hands a scenario to the scripted services: the whole dictionary to the now-playing service (which reads its own
// keys), and its "securityConnection" entry, when there is one, to the security connection. Without a file, the
// file the now-playing service's environment variable names, if any, is loaded the same way. A scenario of the
// wrong shape is refused before any service sees it (HostScenarioSchema).
class HostScenario {
public:
    static bool load(const std::string& path, std::string& error);
};
