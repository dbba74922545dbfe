/*
 * Keeps one flag and a count behind a single mutex; only asking for the flag raises the count, and
 * setting it or reading the count does not.
 */
#include "platform/device/StoreRestrictions.h"

namespace pf {

StoreRestrictions& StoreRestrictions::shared()
{
    static StoreRestrictions restrictions;
    return restrictions;
}

bool StoreRestrictions::activeAccountCanChangeRestrictions()
{
    std::lock_guard lock(m_lock);
    m_queryCount++;
    return m_canChange;
}

void StoreRestrictions::setActiveAccountCanChangeRestrictions(bool canChange)
{
    std::lock_guard lock(m_lock);
    m_canChange = canChange;
}

uint64_t StoreRestrictions::queryCount() const
{
    std::lock_guard lock(m_lock);
    return m_queryCount;
}

void StoreRestrictions::apply(const Dictionary& scenario)
{
    // An absent or non-number entry leaves the flag as it was. The setter takes the lock, so this
    // method must not hold it.
    if (const Value* value = scenario.get("accountCanChangeRestrictions"); value && value->isNumber())
        setActiveAccountCanChangeRestrictions(value->boolValue());
}

void StoreRestrictions::reset()
{
    std::lock_guard lock(m_lock);
    m_canChange = true;
    m_queryCount = 0;
}

} // namespace pf
