#pragma once

#include "platform/foundation/String.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

namespace pf {

// One registered background activity, as its handler sees it. States are numbered as the scheduler numbers them.
class BackgroundActivity {
public:
    enum State : int64_t {
        CheckIn = 0,
        Wait = 1,
        Run = 2,
        Defer = 3,
        Continue = 4,
        Done = 5,
    };

    BackgroundActivity(const String& identifier, uint64_t generation);

    const String& identifier() const { return m_identifier; }

    State state() const;
    // False, leaving the state as it was, when the scheduler refuses the change.
    bool setState(State);
    // Whether the scheduler wants the running activity to stop and try again later.
    bool shouldDefer() const;

    // Used by the scheduler: the refused states and defer point from the scenario, and the change to run.
    void configure(std::set<int64_t> refusedStates, std::optional<double> deferAfter);
    void beginRun();

private:
    String m_identifier;
    uint64_t m_generation;
    mutable std::mutex m_mutex;
    State m_state { CheckIn };
    std::set<int64_t> m_refusedStates;
    std::optional<double> m_deferAfter;
    std::optional<double> m_runStart; // monotonic time of the last run
};

} // namespace pf
