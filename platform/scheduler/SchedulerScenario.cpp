/*
 * Loads a scenario, hands its sections to the scheduler, the registry, the volumes and the user
 * identity, and keeps the log of calls they record. Each load or reset clears the log and raises
 * the generation, by which queued work can tell that its scenario is over. A failed load ends in
 * reset, so no scenario stays half applied. m_mutex covers only the log and the generation, and is
 * not held while the other parts are configured.
 */
#include "platform/scheduler/SchedulerScenario.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/scheduler/BackgroundActivityScheduler.h"
#include "platform/scheduler/DeviceRegistry.h"
#include "platform/scheduler/FileSystemControl.h"
#include "platform/foundation/JSONReader.h"
#include "platform/scheduler/UserIdentity.h"

#include <cstdio>
#include <cstdlib>

namespace pf {

SchedulerScenario& SchedulerScenario::shared()
{
    // The initializer works through created, because calling shared() from here, even by way of a
    // configure, would re-enter an unfinished initialization. It runs once, so a later reset does
    // not load the environment's scenario again.
    static SchedulerScenario* scenario = [] {
        auto* created = new SchedulerScenario;
        // The stand-ins follow the scenario the environment names from their first use on.
        ErrorRef error;
        if (!created->loadFromEnvironment(&error)) {
            std::fprintf(stderr, "scheduler stand-in: cannot load the scenario %s: %s\n",
                ProcessInfo::processInfo().environmentValue(environmentVariable).utf8().c_str(),
                error ? error->localizedDescription().utf8().c_str() : "unknown error");
            std::fflush(stderr);
            std::_Exit(1);
        }
        testing::registerSharedInstanceReset("SchedulerScenario", [created] { created->reset(); });
        return created;
    }();
    return *scenario;
}

bool SchedulerScenario::load(const Value& scenario, ErrorRef* error)
{
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        // Raised before anything is checked, so work from the previous scenario is dropped even
        // when this load fails. A failure raises it again in reset: from 4 to 5, then 6.
        generation = ++m_generation;
    }
    auto invalid = [&](const char* problem) {
        setError(error,
            Error::make("SchedulerScenarioErrorDomain", 1, Dictionary { { LocalizedDescriptionKey, Value(problem) } }));
        reset();
        return false;
    };
    if (!scenario.isNone() && !scenario.isDictionary())
        return invalid("a scenario must be a dictionary");
    auto& sections = scenario.dictionaryValue();
    auto& user = sections["user"];
    // Both ends are included: 0 and 4294967295 are accepted, -1 is not.
    if (!user.isNone() && (!user.isInteger() || user.int64Value() < 0 || user.int64Value() > UINT32_MAX))
        return invalid("\"user\" must be a user id");
    // Stops at the first section refused; reset then clears those already configured.
    if (!BackgroundActivityScheduler::shared().configure(sections["scheduler"], generation, error)
        || !DeviceRegistry::shared().configure(sections["registry"], error)
        || !FileSystemControl::shared().configure(sections["volumes"], error)) {
        ErrorRef cause = error ? *error : nullptr;
        reset();
        setError(error, cause);
        return false;
    }
    // Set last, once the other sections are accepted. Without a "user" entry it passes nullopt, as
    // reset does.
    UserIdentity::setEffectiveUserID(user.isNone() ? std::nullopt : std::optional<uint32_t>(user.uint32Value()));
    return true;
}

bool SchedulerScenario::loadFile(const String& path, ErrorRef* error)
{
    ErrorRef readError;
    Value scenario = JSONReader::readFile(path, &readError);
    if (readError) {
        setError(error, readError);
        // An unreadable file also drops the scenario loaded before it.
        reset();
        return false;
    }
    return load(scenario, error);
}

bool SchedulerScenario::loadFromEnvironment(ErrorRef* error)
{
    String path = ProcessInfo::processInfo().environmentValue(environmentVariable);
    // An unset variable is no error: nothing is loaded and the defaults stay.
    if (path.isNull())
        return true;
    return loadFile(path, error);
}

void SchedulerScenario::reset()
{
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        generation = ++m_generation;
    }
    // An empty Value is none, which each configure takes as a missing section and answers with its
    // defaults.
    BackgroundActivityScheduler::shared().configure({}, generation, nullptr);
    DeviceRegistry::shared().configure({}, nullptr);
    FileSystemControl::shared().configure({}, nullptr);
    UserIdentity::setEffectiveUserID(std::nullopt);
}

uint64_t SchedulerScenario::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void SchedulerScenario::record(std::string call)
{
    std::lock_guard lock(m_mutex);
    // Calls from several threads are listed in the order in which they got the lock.
    m_calls.push_back(std::move(call));
}

std::vector<std::string> SchedulerScenario::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace pf
