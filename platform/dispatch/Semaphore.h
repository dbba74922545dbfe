#pragma once

#include <limits>
#include <memory>

namespace pf::dispatch {

// A counting semaphore. Copies share one count, so a copy can be captured by the block that signals.
class Semaphore {
public:
    static constexpr double forever = std::numeric_limits<double>::infinity();

    explicit Semaphore(long value = 0);

    // Decrements the count, waiting at most timeout seconds of pf::Clock time for it to be positive. Answers false on
    // time-out.
    bool wait(double timeout = forever);
    // Increments the count; answers whether a waiting thread was woken.
    bool signal();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace pf::dispatch
