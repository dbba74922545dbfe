#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <mutex>
#include <string>
#include <vector>

namespace pf {

// The script of the scheduler stand-ins (the background-activity scheduler, the device registry, the file-system
// control call and the process's user identity) and the record of every call they receive, in order.
//
// A scenario is a dictionary, usually read from a JSON file:
//   "user":      effective user id the process reports (absent: the real one)
//   "scheduler": { "checkIn": bool (default true: the handler is called once with the check-in state),
//                  "runAfter": seconds after registration when the scheduler says run (absent: never),
//                  "deferAfter": seconds after the run from which should-defer answers yes (absent: never),
//                  "refuseStates": [states the scheduler refuses to set] }
//   "registry":  { "<service class>": [ { "accepts": bool (default true), "properties": { name: value } } ] }
//                a class that is not listed matches no services at all
//   "volumes":   { "<path>": { "start": [...], "stop": [...], "states": [...] } }
//                start and stop list error numbers (0 succeeds), states list the states a read answers; see
//                ScriptedSequence for the entry forms. Any path not listed fails with ENOENT.
class SchedulerScenario {
public:
    static constexpr const char* environmentVariable = "COMPACTORD_SCENARIO";

    static SchedulerScenario& shared();

    // Replaces the scenario, clears the record and resets every stand-in (registrations included). On an invalid
    // scenario answers false with an error and leaves the stand-ins as an empty scenario would.
    bool load(const Value& scenario, ErrorRef* error = nullptr);
    bool loadFile(const String& path, ErrorRef* error = nullptr);
    // Loads the file that the environment variable names; true without loading anything when it is not set.
    bool loadFromEnvironment(ErrorRef* error = nullptr);
    // The empty scenario: nothing scheduled, no services, no volumes.
    void reset();

    // Bumped by every load; stand-ins drop work scheduled under an older scenario.
    uint64_t generation() const;

    void record(std::string call);
    std::vector<std::string> calls() const;

private:
    SchedulerScenario() = default;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    uint64_t m_generation { 0 };
};

} // namespace pf
