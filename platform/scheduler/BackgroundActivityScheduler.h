#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/scheduler/BackgroundActivity.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace pf::dispatch {
class Queue;
}

namespace pf {

// The system's background-activity scheduler, scripted by the "scheduler" section of the scenario. Handlers are
// called on the scheduler's own serial queue.
class BackgroundActivityScheduler {
public:
    using Handler = std::function<void(const std::shared_ptr<BackgroundActivity>&)>;

    static BackgroundActivityScheduler& shared();

    // Registers in check-in mode: the criteria come from the launch configuration, not from the caller.
    void registerActivity(const String& identifier, Handler);

    // Ends the process cleanly, as a daemon the scheduler launched must. The exit itself can be replaced (tests
    // record it instead); the default flushes standard output and error and ends the process with status 0.
    void cleanExit();
    void setCleanExitAction(std::function<void()>);

    // From SchedulerScenario: the section to follow, and the scenario generation it belongs to.
    bool configure(const Value& section, uint64_t generation, ErrorRef* error);

private:
    BackgroundActivityScheduler();

    struct Script {
        bool checkIn { true };
        std::optional<double> runAfter;
        std::optional<double> deferAfter;
        std::set<int64_t> refusedStates;
    };

    std::shared_ptr<dispatch::Queue> m_queue;
    mutable std::mutex m_mutex;
    Script m_script;
    uint64_t m_generation { 0 };
    std::function<void()> m_cleanExitAction;
};

} // namespace pf
