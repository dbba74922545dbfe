/*
 * Keeps the system's idle timer disabled while objects hold it so, and for a set delay after the
 * last user event. Holds are counted per object, and each change is pushed to the application. For
 * the delay the manager takes a hold of its own, which a timer ends; a check that re-arms itself
 * then looks for new input and takes the hold again.
 */
#include "framework/Utilities/GVSleepManager.h"

#include "framework/Utilities/GVApplication.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Date.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

std::mutex sharedMutex;
std::shared_ptr<GVSleepManager> sharedManager;

std::shared_ptr<GVApplication> eventStampingApplication()
{
    // Null when the running application is of another class, which has no event times to offer.
    return std::dynamic_pointer_cast<GVApplication>(pf::Application::sharedApplication());
}

} // namespace

std::shared_ptr<GVSleepManager> GVSleepManager::sharedInstance()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedManager) {
        sharedManager = std::make_shared<GVSleepManager>();
        pf::testing::registerSharedInstanceReset("GVSleepManager", [] {
            // Declared before the lock, so it is destroyed after the mutex is released.
            std::shared_ptr<GVSleepManager> dropped;
            std::lock_guard lock(sharedMutex);
            dropped = std::move(sharedManager);
            if (dropped)
                dropped->cancelIdleTimer();
        });
    }
    return sharedManager;
}

void GVSleepManager::retainHolder(const pf::Object* key, const pf::ObjectRef& retained)
{
    // Holders match by address. Two retains by one object make one entry with count 2, which takes
    // two releases to remove.
    auto found = std::find_if(m_holders.begin(), m_holders.end(), [&](const Holder& h) { return h.key == key; });
    if (found != m_holders.end())
        ++found->count;
    else
        m_holders.push_back({ key, retained, 1 });
    reevaluateIdleTimerDisabled();
}

void GVSleepManager::releaseHolder(const pf::Object* key)
{
    auto found = std::find_if(m_holders.begin(), m_holders.end(), [&](const Holder& h) { return h.key == key; });
    // A release without an entry changes no count, but the state is still pushed below.
    if (found != m_holders.end() && --found->count == 0)
        m_holders.erase(found);
    reevaluateIdleTimerDisabled();
}

void GVSleepManager::retainIdleTimerDisabledForObject(const pf::ObjectRef& holder)
{
    retainHolder(holder.get(), holder);
}

void GVSleepManager::releaseIdleTimerDisabledForObject(const pf::ObjectRef& holder)
{
    releaseHolder(holder.get());
}

bool GVSleepManager::hasObjectRetainedIdleTimerDisabled(const pf::ObjectRef& holder) const
{
    return std::any_of(m_holders.begin(), m_holders.end(), [&](const Holder& h) { return h.key == holder.get(); });
}

void GVSleepManager::reevaluateIdleTimerDisabled()
{
    pf::Application::sharedApplication()->setIdleTimerDisabled(idleTimerDisabled());
}

void GVSleepManager::setIdleTimerDelay(double seconds)
{
    if (!eventStampingApplication()) {
        pf::Log().log("-[GVSleepManager setIdleTimerDelay: requires GVApplication as app class.  Doing nothing now");
        return;
    }
    // Setting the same delay again leaves a running timer alone.
    if (seconds == m_idleTimerDelay)
        return;
    m_idleTimerDelay = seconds;
    startIdleTimer(seconds);
}

double GVSleepManager::idleTime() const
{
    auto application = eventStampingApplication();
    // Infinite idle time makes any delay count as already elapsed, so no hold is taken.
    if (!application)
        return std::numeric_limits<double>::infinity();
    double idle = pf::Date::now().timeIntervalSinceReferenceDate() - application->lastEventDate();
    // A last event dated after now, as when the clock is set back, counts as no idle time.
    return std::isnan(idle) ? 0 : std::max(0.0, idle);
}

void GVSleepManager::startIdleTimer(double seconds)
{
    cancelIdleTimer();
    // Zero, a negative number or NaN stops here, after the cancel above has ended the earlier
    // delay.
    if (!(seconds > 0))
        return;
    double idle = idleTime();
    if (!(seconds > idle))
        return;
    std::weak_ptr<GVSleepManager> weakThis = std::static_pointer_cast<GVSleepManager>(shared_from_this());
    // Time already idle counts towards the delay: with 600 seconds set and 20 idle, the timer
    // fires after 580.
    m_idleTimerReenableTimer = pf::dispatch::RunLoopTimer::scheduled(seconds - idle, 0, false, [weakThis] {
        if (auto self = weakThis.lock())
            self->idleTimerFired(self->m_idleTimerReenableTimer.get());
    });
    // The manager's own hold is not retained, or it would keep itself alive.
    retainHolder(this, nullptr);
}

void GVSleepManager::cancelIdleTimer()
{
    if (m_idleTimerInputCheck) {
        m_idleTimerInputCheck->invalidate();
        m_idleTimerInputCheck.reset();
    }
    // The manager's own hold is paired with this timer, so it is released only when the timer
    // exists; a second cancel releases nothing.
    if (m_idleTimerReenableTimer) {
        m_idleTimerReenableTimer->invalidate();
        m_idleTimerReenableTimer.reset();
        releaseHolder(this);
    }
}

void GVSleepManager::idleTimerFired(pf::dispatch::RunLoopTimer*)
{
    // Drops the manager's own hold; the idle timer stays disabled if other holders remain.
    cancelIdleTimer();
    startInputCheck();
}

void GVSleepManager::startInputCheck()
{
    if (m_idleTimerInputCheck)
        m_idleTimerInputCheck->invalidate();
    std::weak_ptr<GVSleepManager> weakThis = std::static_pointer_cast<GVSleepManager>(shared_from_this());
    m_idleTimerInputCheck = pf::dispatch::RunLoopTimer::scheduled(inputCheckInterval, 0, false, [weakThis] {
        if (auto self = weakThis.lock())
            self->idleTimerInputCheck(self->m_idleTimerInputCheck.get());
    });
}

void GVSleepManager::idleTimerInputCheck(pf::dispatch::RunLoopTimer*)
{
    if (m_idleTimerInputCheck) {
        m_idleTimerInputCheck->invalidate();
        m_idleTimerInputCheck.reset();
    }
    // Events do not move the running timer; they are noticed here. With a delay of 600 and the
    // last event at 500, the hold ends at 600, then this check finds about 100 seconds idle plus
    // its own interval and, if that is below 600, takes the hold for the rest.
    if (idleTime() < m_idleTimerDelay)
        startIdleTimer(m_idleTimerDelay);
    else
        startInputCheck();
}
