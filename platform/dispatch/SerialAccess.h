#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace pf::dispatch {

// Runs work one caller at a time, on the caller's own thread, which blocks until the work before it has ended: the
// ordering of a serial queue's synchronous calls without a hop to another thread. Entering again from work already
// running under it throws std::logic_error instead of deadlocking.
class SerialAccess {
public:
    explicit SerialAccess(std::string owner)
        : m_owner(std::move(owner))
    {
    }

    template <typename Work> auto perform(Work&& work)
    {
        if (m_holder.load() == std::this_thread::get_id())
            throw std::logic_error(m_owner + ": called from its own work");
        std::lock_guard lock(m_mutex);
        m_holder.store(std::this_thread::get_id());
        struct Release {
            std::atomic<std::thread::id>& holder;
            ~Release() { holder.store(std::thread::id()); }
        } release { m_holder };
        return work();
    }

private:
    std::string m_owner;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_holder {};
};

} // namespace pf::dispatch
