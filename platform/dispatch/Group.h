#pragma once

#include "platform/dispatch/Queue.h"

#include <functional>
#include <limits>
#include <memory>

namespace pf::dispatch {

// A dispatch group: counts outstanding work, waits for it and runs notifications when it is all done. Copies share one
// group.
class Group {
public:
    static constexpr double forever = std::numeric_limits<double>::infinity();

    Group();

    void enter();
    // Throws std::logic_error on a leave without a matching enter.
    void leave();
    // Submits block to queue (null: the default global queue) as part of the group.
    void async(const std::shared_ptr<Queue>&, std::function<void()> block);
    // Submits block to queue once the group is empty (at once if it is empty now).
    void notify(const std::shared_ptr<Queue>&, std::function<void()> block);
    // Waits at most timeout seconds of pf::Clock time for the group to be empty; answers false on time-out.
    bool wait(double timeout = forever);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace pf::dispatch
