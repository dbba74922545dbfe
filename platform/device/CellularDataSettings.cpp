/*
 * Holds the process-wide cellular state behind one mutex, to be read by getters and overwritten by
 * setters or a scenario. One macro generates the accessors, and each of them locks for itself, so
 * apply() calls the setters without holding the lock, while reset() takes it once and writes the
 * fields directly.
 */
#include "platform/device/CellularDataSettings.h"

namespace pf {

CellularDataSettings& CellularDataSettings::shared()
{
    static CellularDataSettings settings;
    return settings;
}

// m_lock is not recursive, so none of these accessors may be called while it is held. Getters
// return a copy made under the lock.
#define PF_CELLULAR_ACCESSORS(Type, getter, setter, field)                                                             \
    Type CellularDataSettings::getter() const                                                                          \
    {                                                                                                                  \
        std::lock_guard lock(m_lock);                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void CellularDataSettings::setter(Type value)                                                                      \
    {                                                                                                                  \
        std::lock_guard lock(m_lock);                                                                                  \
        field = value;                                                                                                 \
    }

PF_CELLULAR_ACCESSORS(bool, isCellularDataEnabled, setCellularDataEnabled, m_enabled)
PF_CELLULAR_ACCESSORS(bool, deviceSupportsCellularData, setDeviceSupportsCellularData, m_supported)
PF_CELLULAR_ACCESSORS(int64_t, networkType, setNetworkType, m_networkType)
PF_CELLULAR_ACCESSORS(
    bool, isMusicStreamingOverCellularAllowed, setMusicStreamingOverCellularAllowed, m_streamingAllowed)
#undef PF_CELLULAR_ACCESSORS

bool CellularDataSettings::isCellularNetworkType(int64_t type)
{
    // Both ends count: 1 and 999 are cellular, while 0 (none) and 1000 (Wi-Fi) fall just outside.
    return type >= NetworkTypeCellularFirst && type <= NetworkTypeCellularLast;
}

void CellularDataSettings::apply(const Dictionary& scenario)
{
    // A missing or non-numeric entry leaves its field as it was, so a scenario can change one fact
    // alone.
    if (const Value* value = scenario.get("enabled"); value && value->isNumber())
        setCellularDataEnabled(value->boolValue());
    if (const Value* value = scenario.get("supported"); value && value->isNumber())
        setDeviceSupportsCellularData(value->boolValue());
    if (const Value* value = scenario.get("streamingAllowed"); value && value->isNumber())
        setMusicStreamingOverCellularAllowed(value->boolValue());
    if (const Value* value = scenario.get("networkType"); value && value->isNumber())
        setNetworkType(value->int64Value());
}

void CellularDataSettings::reset()
{
    // One lock spans the four writes, so no reader sees a half-reset state. The values repeat the
    // member initializers and must stay in step with them.
    std::lock_guard lock(m_lock);
    m_enabled = true;
    m_supported = true;
    m_networkType = NetworkTypeWiFi;
    m_streamingAllowed = true;
}

} // namespace pf
