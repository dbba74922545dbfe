#pragma once

#include <mutex>
#include <utility>

namespace pf::dispatch {

// Runs a block exactly once, however many threads race to it; the others wait until it has run. A block that throws
// has not run: the next caller tries again.
class Once {
public:
    template <typename Block> void call(Block&& block) { std::call_once(m_flag, std::forward<Block>(block)); }

private:
    std::once_flag m_flag;
};

} // namespace pf::dispatch
