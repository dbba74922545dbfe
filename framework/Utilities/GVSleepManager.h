#pragma once

#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <vector>

// Decides when the application's idle timer is off. Any number of holders may ask for it to be off, each as many
// times as it likes (a counted set); and the manager itself can hold it off for a delay after the last user event,
// which needs the application to be a GVApplication. Once the delay has passed without input being seen it looks
// again every inputCheckInterval seconds, and holds the timer off again when there was input since.
//
// States: idle (no timer), holding (the re-enable timer runs, the manager among the holders), checking (the input
// check runs). sharedInstance takes a lock; everything else belongs to the main thread, whose run loop the timers
// run on.
class GVSleepManager : public pf::Object {
public:
    static constexpr double inputCheckInterval = 15.0;

    static std::shared_ptr<GVSleepManager> sharedInstance();

    // A null holder stands for the null object, which retainIdleTimerDisabled uses. The holders are retained,
    // the manager's own hold excepted.
    void retainIdleTimerDisabledForObject(const pf::ObjectRef& holder);
    // One occurrence fewer; nothing when the holder has none.
    void releaseIdleTimerDisabledForObject(const pf::ObjectRef& holder);
    void retainIdleTimerDisabled() { retainIdleTimerDisabledForObject(nullptr); }
    void releaseIdleTimerDisabled() { releaseIdleTimerDisabledForObject(nullptr); }
    bool hasObjectRetainedIdleTimerDisabled(const pf::ObjectRef& holder) const;
    // Distinct holders, not occurrences.
    uint64_t idleTimerDisableRefCount() const { return m_holders.size(); }
    bool idleTimerDisabled() const { return idleTimerDisableRefCount() != 0; }
    // Sets the application's idle-timer flag: off while anyone holds it.
    void reevaluateIdleTimerDisabled();

    // 0 at creation. Setting another delay starts holding from the last event; without a GVApplication it is
    // logged and not stored.
    double idleTimerDelay() const { return m_idleTimerDelay; }
    void setIdleTimerDelay(double seconds);

    // The steps of holding off after the last event. The time since it is never taken as less than 0, so a clock
    // set back cannot stretch the hold beyond the delay.
    void startIdleTimer(double seconds);
    void cancelIdleTimer();
    // The timer that fired (may be null; it is not read).
    void idleTimerFired(pf::dispatch::RunLoopTimer*);
    void startInputCheck();
    void idleTimerInputCheck(pf::dispatch::RunLoopTimer*);

    // The timers while they run, else null.
    const std::shared_ptr<pf::dispatch::RunLoopTimer>& idleTimerReenableTimer() const
    {
        return m_idleTimerReenableTimer;
    }
    const std::shared_ptr<pf::dispatch::RunLoopTimer>& idleTimerInputCheck() const { return m_idleTimerInputCheck; }

    pf::String className() const override { return "GVSleepManager"; }

private:
    struct Holder {
        const pf::Object* key; // null: the null object
        pf::ObjectRef retained; // null for the null object and for the manager itself
        uint64_t count;
    };

    void retainHolder(const pf::Object* key, const pf::ObjectRef& retained);
    void releaseHolder(const pf::Object* key);
    // Seconds since the last event, never below 0; none without a GVApplication.
    double idleTime() const;

    double m_idleTimerDelay { 0 };
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_idleTimerReenableTimer;
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_idleTimerInputCheck;
    std::vector<Holder> m_holders;
};
