#include "platform/scheduler/UserIdentity.h"

#include "platform/scheduler/SchedulerScenario.h"

#include <atomic>
#include <unistd.h>

namespace pf {

namespace {

    // Bit 32 marks an override; the low 32 bits hold it.
    std::atomic<uint64_t> overridingID { 0 };
    constexpr uint64_t overrideSet = 1ull << 32;

} // namespace

uint32_t UserIdentity::effectiveUserID()
{
    // A scenario may say who the process runs as; make sure it has been read.
    SchedulerScenario::shared();
    uint64_t value = overridingID.load(std::memory_order_acquire);
    if (value & overrideSet)
        return static_cast<uint32_t>(value);
    return static_cast<uint32_t>(geteuid());
}

void UserIdentity::setEffectiveUserID(std::optional<uint32_t> id)
{
    overridingID.store(id ? (overrideSet | *id) : 0, std::memory_order_release);
}

} // namespace pf
