/*
 * Plays the system scheduler from a script. configure checks a section and stores it with its
 * generation; registerActivity takes a copy, creates the activity and queues its check-in and run
 * on the serial queue. Each queued step compares its generation with the scenario's current one
 * before it calls the handler. m_mutex guards the script, the generation and the exit action, and
 * is released before calls are recorded or the exit action runs.
 */
#include "platform/scheduler/BackgroundActivityScheduler.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/scheduler/SchedulerScenario.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pf {

namespace {

    ErrorRef scriptError(const std::string& problem)
    {
        return Error::make("SchedulerScenarioErrorDomain", 1,
            Dictionary { { LocalizedDescriptionKey, Value("scheduler: " + problem) } });
    }

    bool readDelay(const Value& value, const char* name, std::optional<double>& delay, ErrorRef* error)
    {
        delay.reset();
        if (value.isNone())
            return true;
        // Booleans are tested apart so that true cannot pass for 1 second; NaN, infinities and
        // negative numbers are refused as well.
        if (!value.isNumber() || value.isBool() || !std::isfinite(value.doubleValue()) || value.doubleValue() < 0) {
            setError(error, scriptError(std::string("\"") + name + "\" must be a number of seconds, 0 or more"));
            return false;
        }
        delay = value.doubleValue();
        return true;
    }

} // namespace

BackgroundActivityScheduler& BackgroundActivityScheduler::shared()
{
    // Never deleted, so queue threads can still use it while the process exits.
    static BackgroundActivityScheduler* scheduler = [] {
        auto* created = new BackgroundActivityScheduler;
        // Registrations and scripts go with the scenario; only the exit action is the scheduler's own.
        testing::registerSharedInstanceReset(
            "BackgroundActivityScheduler", [created] { created->setCleanExitAction(nullptr); });
        return created;
    }();
    return *scheduler;
}

BackgroundActivityScheduler::BackgroundActivityScheduler()
    : m_queue(dispatch::Queue::create("scheduler"))
{
}

bool BackgroundActivityScheduler::configure(const Value& section, uint64_t generation, ErrorRef* error)
{
    Script script;
    bool valid = true;
    if (!section.isNone()) {
        auto& dictionary = section.dictionaryValue();
        if (!section.isDictionary()) {
            setError(error, scriptError("the section is not a dictionary"));
            valid = false;
        } else {
            auto& checkIn = dictionary["checkIn"];
            if (!checkIn.isNone() && !checkIn.isBool()) {
                setError(error, scriptError("\"checkIn\" must be true or false"));
                valid = false;
            }
            script.checkIn = checkIn.boolValue(true);
            // The chain stops at the first bad value, so a later one does not replace its error.
            valid = valid && readDelay(dictionary["runAfter"], "runAfter", script.runAfter, error)
                && readDelay(dictionary["deferAfter"], "deferAfter", script.deferAfter, error);
            auto& refused = dictionary["refuseStates"];
            if (valid && !refused.isNone()) {
                if (!refused.isArray()) {
                    setError(error, scriptError("\"refuseStates\" must be an array of states"));
                    valid = false;
                }
                for (auto& state : refused.arrayValue()) {
                    if (!state.isInteger()) {
                        setError(error, scriptError("\"refuseStates\" must be an array of states"));
                        valid = false;
                        break;
                    }
                    script.refusedStates.insert(state.int64Value());
                }
            }
        }
    }
    std::lock_guard lock(m_mutex);
    // The script is built in full before the lock and stored whole. A bad section leaves the
    // defaults, a check-in and no run, not the previous script.
    m_script = valid ? script : Script {};
    // Passed in by the caller because SchedulerScenario::shared() may still be inside its own
    // initializer when this runs.
    m_generation = generation;
    return valid;
}

void BackgroundActivityScheduler::registerActivity(const String& identifier, Handler handler)
{
    // Must come before the lock and before m_script is read: the first use of the scenario loads
    // the one the environment names, which calls configure on this object and takes m_mutex.
    auto& scenario = SchedulerScenario::shared();
    Script script;
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        script = m_script;
        generation = m_generation;
    }
    scenario.record("scheduler.register " + identifier.utf8() + " check-in");
    auto activity = std::make_shared<BackgroundActivity>(identifier, generation);
    activity->configure(script.refusedStates, script.deferAfter);

    // Work left over from an earlier scenario (tests load one after another) is dropped, not delivered.
    auto current = [generation] { return SchedulerScenario::shared().generation() == generation; };
    if (script.checkIn) {
        m_queue->async([activity, handler, current] {
            if (current())
                handler(activity);
        });
    }
    // Tests whether a delay was given, so 0 still causes a run. With "runAfter" 2 and "deferAfter"
    // 5, the handler is called for the check-in and again after 2 seconds, and shouldDefer turns
    // to yes 5 seconds into that run.
    if (script.runAfter) {
        m_queue->after(*script.runAfter, [activity, handler, current] {
            if (!current())
                return;
            // Comes before the handler so that state() reads Run there and the defer time is
            // already counting.
            activity->beginRun();
            SchedulerScenario::shared().record("scheduler.run " + activity->identifier().utf8());
            handler(activity);
        });
    }
}

void BackgroundActivityScheduler::cleanExit()
{
    SchedulerScenario::shared().record("scheduler.cleanExit");
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that it runs without the lock and may itself call setCleanExitAction.
        action = m_cleanExitAction;
    }
    if (action) {
        action();
        return;
    }
    // _Exit need not flush the C streams, so buffered output could be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    // Other threads (queues, timers) are still running, so the process ends without running static destructors
    // under them.
    std::_Exit(0);
}

void BackgroundActivityScheduler::setCleanExitAction(std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_cleanExitAction = std::move(action);
}

} // namespace pf
