#pragma once

#include <mutex>

namespace pf {

// A lock that the thread holding it may take again; it is free once unlocked as often as it was locked.
class RecursiveLock {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }
    bool try_lock() { return tryLock(); }

private:
    std::recursive_mutex m_mutex;
};

} // namespace pf
