/*
 * Passes a wakeup from pulse to wait through a flag that wait clears again.
 */
#include "framework/Utilities/GVPulseEvent.h"

void GVPulseEvent::wait()
{
    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [this] { return m_gateOpen != 0; });
    m_gateOpen = 0;
}

void GVPulseEvent::pulse()
{
    std::lock_guard lock(m_mutex);
    m_gateOpen = 1;
    m_cond.notify_one();
}
