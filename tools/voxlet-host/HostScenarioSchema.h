#pragma once

#include "platform/foundation/Value.h"

#include <string>

// The shape of a scenario file, checked before any scripted service sees it. The services read what they know and
// take a value of the wrong kind as absent, so without this check a delay of "soon", a status "a" or a misspelt key
// would quietly script something else than the file says.
class HostScenarioSchema {
public:
    // Longest delay a scenario may script, in seconds: the host never waits longer than a day.
    static constexpr double maximumDelay = 86400;

    // False with a one-line reason naming the field ("send[0].delay must be ..., not \"soon\"") when a known key
    // holds a value of the wrong kind or range, or a key is not one the services read.
    static bool check(const pf::Value& scenario, std::string& error);
};
