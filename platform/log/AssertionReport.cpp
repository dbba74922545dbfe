/*
 * Logs a failed assertion as a fault and appends it to one process-wide list, guarded by a mutex,
 * that tests can copy or clear.
 */
#include "platform/log/AssertionReport.h"

#include "platform/log/Log.h"

#include <mutex>

namespace pf {

namespace {

    std::mutex reportsMutex;
    std::vector<AssertionReport>& reports()
    {
        static std::vector<AssertionReport> recorded;
        return recorded;
    }

} // namespace

void reportAssertionFailure(const String& function, const String& file, int64_t line, const String& message)
{
    // The log call comes before the lock, so delivery to the sinks never runs with the list's
    // mutex held.
    Log::create("pf", "assertions").fault("%@ %@:%lld %@", function, file, static_cast<long long>(line), message);
    std::lock_guard lock(reportsMutex);
    reports().push_back({ function, file, line, message });
}

namespace testing {

    std::vector<AssertionReport> assertionReports()
    {
        std::lock_guard lock(reportsMutex);
        return reports();
    }

    void clearAssertionReports()
    {
        std::lock_guard lock(reportsMutex);
        reports().clear();
    }

} // namespace testing

} // namespace pf
