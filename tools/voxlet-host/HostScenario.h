#pragma once

#include <string>

// Hands a scenario to the scripted services: the whole dictionary to the now-playing service (which reads its own
// keys), and its "securityConnection" entry, when there is one, to the security connection. Without a file, the
// now-playing service reads the file its environment variable names, if any.
class HostScenario {
public:
    static bool load(const std::string& path, std::string& error);
};
