#pragma once

#include <mutex>
#include <utility>

namespace pf {

// A value that any thread reads and writes whole: an atomic property of a type std::atomic cannot hold (strings,
// dates, index paths). Readers get a copy taken under the lock.
template <typename T> class AtomicValue {
public:
    AtomicValue() = default;
    explicit AtomicValue(T value)
        : m_value(std::move(value))
    {
    }
    AtomicValue(const AtomicValue&) = delete;
    AtomicValue& operator=(const AtomicValue&) = delete;

    T load() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void store(T value)
    {
        T old;
        {
            std::lock_guard lock(m_mutex);
            old = std::exchange(m_value, std::move(value));
        }
        // The old value is released outside the lock.
    }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

} // namespace pf
