/*
 * Keeps yes/no restrictions by setting name in one locked, process-wide map, and counts how often
 * they are queried. A setting without an entry reads as NotSet, so apply() and the setter clear a
 * restriction by erasing it.
 */
#include "platform/device/Restrictions.h"

namespace pf {

Restrictions& Restrictions::sharedConnection()
{
    static Restrictions restrictions;
    return restrictions;
}

Restrictions::BoolValue Restrictions::effectiveRestrictedBoolValueForSetting(const String& setting)
{
    std::lock_guard lock(m_lock);
    // Counted before the lookup, so queries for unknown settings count too.
    m_queryCount++;
    auto found = m_values.find(setting);
    return found == m_values.end() ? BoolValue::NotSet : found->second;
}

void Restrictions::setEffectiveBoolValue(const String& setting, BoolValue value)
{
    std::lock_guard lock(m_lock);
    if (value == BoolValue::NotSet)
        m_values.erase(setting);
    else
        m_values[setting] = value;
}

uint64_t Restrictions::queryCount() const
{
    std::lock_guard lock(m_lock);
    return m_queryCount;
}

void Restrictions::apply(const Dictionary& scenario)
{
    // Numbers become explicit answers, null clears, and other types are skipped.
    for (const auto& [setting, value] : scenario) {
        if (value.isNumber())
            setEffectiveBoolValue(setting, value.boolValue() ? BoolValue::ExplicitYes : BoolValue::ExplicitNo);
        else if (value.isNull())
            setEffectiveBoolValue(setting, BoolValue::NotSet);
    }
}

void Restrictions::reset()
{
    std::lock_guard lock(m_lock);
    m_values.clear();
    m_queryCount = 0;
}

} // namespace pf
