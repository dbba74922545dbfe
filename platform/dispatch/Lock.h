#pragma once

#include <mutex>

namespace pf {

// A plain, non-recursive mutual-exclusion lock. Also usable with std::lock_guard and std::unique_lock.
class Lock {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }
    bool try_lock() { return tryLock(); }

private:
    std::mutex m_mutex;
};

} // namespace pf
