/*
 * Answers questions about the device from one process-wide object whose facts sit behind a single
 * mutex. The constructor fills them through reset(), which mixes what the running machine reports
 * with fixed phone-like values. After that, setters replace single facts, and apply() turns a
 * scenario dictionary into calls to those same setters, checking types and clamping enum values on
 * the way. Since the accessors lock for themselves, apply() must not hold the lock when it calls
 * them.
 */
#include "platform/device/Device.h"

#include "platform/foundation/ProcessInfo.h"

#include <algorithm>
#include <sys/utsname.h>

namespace pf {

Device::Device()
{
    // The facts are set here rather than by the member initializers, so a new object and a reset
    // one start out the same.
    reset();
}

Device& Device::current()
{
    static Device device;
    return device;
}

void Device::reset()
{
    struct utsname name;
    // uname() returns 0 on success, so the non-zero branch is the failure case and gives "unknown"
    // without reading the unfilled struct.
    String machine = ::uname(&name) ? String("unknown") : String::fromUTF8Lossy(name.machine);
    auto& process = ProcessInfo::processInfo();
    std::lock_guard lock(m_lock);
    m_systemName = "Voxlet";
    m_systemVersion = "12.0";
    m_idiom = UserInterfaceIdiom::Phone;
    m_model = "Handra";
    m_machineName = machine;
    // The count is capped before the cast because narrowing alone would wrap: 4294967296 would
    // become 0, but is stored as 4294967295.
    m_processorCount = static_cast<uint32_t>(std::min<uint64_t>(process.processorCount(), UINT32_MAX));
    m_cpuSubtype = 0;
    m_physicalMemory = process.physicalMemory();
    // An answered "yes"; the state in which the device gives no answer comes only from
    // setMultitaskingSupported(std::nullopt).
    m_multitaskingSupported = true;
    m_screen = ScreenFacts();
    m_statusBarOrientation = InterfaceOrientation::Portrait;
    m_orientation = DeviceOrientation::Portrait;
    m_properties = Dictionary();
}

// For small types passed by value; the second macro below differs only in taking the setter's
// argument by const reference. Getters copy the field while the lock is held, so callers never
// keep a reference into the guarded state.
#define PF_DEVICE_ACCESSORS(Type, getter, setter, field)                                                               \
    Type Device::getter() const                                                                                        \
    {                                                                                                                  \
        std::lock_guard lock(m_lock);                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void Device::setter(Type value)                                                                                    \
    {                                                                                                                  \
        std::lock_guard lock(m_lock);                                                                                  \
        field = value;                                                                                                 \
    }

PF_DEVICE_ACCESSORS(UserInterfaceIdiom, idiom, setIdiom, m_idiom)
PF_DEVICE_ACCESSORS(uint32_t, processorCount, setProcessorCount, m_processorCount)
PF_DEVICE_ACCESSORS(int32_t, cpuSubtype, setCpuSubtype, m_cpuSubtype)
PF_DEVICE_ACCESSORS(uint64_t, physicalMemory, setPhysicalMemory, m_physicalMemory)
PF_DEVICE_ACCESSORS(std::optional<bool>, multitaskingSupported, setMultitaskingSupported, m_multitaskingSupported)
PF_DEVICE_ACCESSORS(InterfaceOrientation, statusBarOrientation, setStatusBarOrientation, m_statusBarOrientation)
PF_DEVICE_ACCESSORS(DeviceOrientation, orientation, setOrientation, m_orientation)
#undef PF_DEVICE_ACCESSORS

#define PF_DEVICE_REF_ACCESSORS(Type, getter, setter, field)                                                           \
    Type Device::getter() const                                                                                        \
    {                                                                                                                  \
        std::lock_guard lock(m_lock);                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void Device::setter(const Type& value)                                                                             \
    {                                                                                                                  \
        std::lock_guard lock(m_lock);                                                                                  \
        field = value;                                                                                                 \
    }

PF_DEVICE_REF_ACCESSORS(String, systemName, setSystemName, m_systemName)
PF_DEVICE_REF_ACCESSORS(String, systemVersion, setSystemVersion, m_systemVersion)
PF_DEVICE_REF_ACCESSORS(String, model, setModel, m_model)
PF_DEVICE_REF_ACCESSORS(String, machineName, setMachineName, m_machineName)
PF_DEVICE_REF_ACCESSORS(ScreenFacts, mainScreen, setMainScreen, m_screen)
#undef PF_DEVICE_REF_ACCESSORS

Value Device::deviceProperty(const String& key) const
{
    std::lock_guard lock(m_lock);
    // The result is returned by value and built before the guard unlocks, so a later
    // setDeviceProperty() cannot change it under the caller.
    return m_properties[key];
}

void Device::setDeviceProperty(const String& key, const Value& value)
{
    std::lock_guard lock(m_lock);
    // Removal has no branch of its own: a none value goes to Dictionary::set() like any other.
    m_properties.set(key, value);
}

void Device::apply(const Dictionary& scenario)
{
    // The four text facts share one setter signature, so a member pointer can select the target. A
    // missing key or a value that is not a string calls nothing, and the fact stays.
    auto string = [&](const char* key, void (Device::*setter)(const String&)) {
        if (const Value* value = scenario.get(key); value && value->isString())
            (this->*setter)(value->stringValue());
    };
    string("systemName", &Device::setSystemName);
    string("systemVersion", &Device::setSystemVersion);
    string("model", &Device::setModel);
    string("machine", &Device::setMachineName);
    // Clamping keeps the cast within the declared enumerators, -1 (Unspecified) to 2 (TV): a 7
    // becomes TV and a -5 becomes Unspecified. A new enumerator at either end needs the bound
    // moved as well.
    if (const Value* value = scenario.get("idiom"); value && value->isNumber())
        setIdiom(static_cast<UserInterfaceIdiom>(std::clamp<int64_t>(value->int64Value(), -1, 2)));
    if (const Value* value = scenario.get("processorCount"); value && value->isNumber())
        setProcessorCount(value->uint32Value());
    if (const Value* value = scenario.get("cpuSubtype"); value && value->isNumber())
        setCpuSubtype(value->int32Value());
    if (const Value* value = scenario.get("physicalMemory"); value && value->isNumber())
        setPhysicalMemory(value->uint64Value());
    // Null carries meaning here, unlike in the entries above: it makes the device give no answer.
    // A number sets yes or no, and a value of another type changes nothing.
    if (const Value* value = scenario.get("multitasking")) {
        if (value->isNull())
            setMultitaskingSupported(std::nullopt);
        else if (value->isNumber())
            setMultitaskingSupported(value->boolValue());
    }
    if (const Value* value = scenario.get("statusBarOrientation"); value && value->isNumber())
        setStatusBarOrientation(static_cast<InterfaceOrientation>(std::clamp<int64_t>(value->int64Value(), 0, 4)));
    // The upper bound is 6, not 4 as for the status bar, because a device can also lie face up (5)
    // or face down (6).
    if (const Value* value = scenario.get("orientation"); value && value->isNumber())
        setOrientation(static_cast<DeviceOrientation>(std::clamp<int64_t>(value->int64Value(), 0, 6)));
    if (const Value* value = scenario.get("screen"); value && value->isDictionary()) {
        // Editing starts from a copy of the current screen, so facts the scenario leaves out
        // survive. Nothing is derived from another fact: giving only "scale" 3 on the default
        // screen leaves nativeBoundsWidth at 750 and nativeScale at 2.
        ScreenFacts screen = mainScreen();
        const Dictionary& facts = value->dictionaryValue();
        auto number = [&](const char* key, double& field) {
            if (const Value* fact = facts.get(key); fact && fact->isNumber())
                field = fact->doubleValue();
        };
        number("boundsWidth", screen.boundsWidth);
        number("boundsHeight", screen.boundsHeight);
        number("scale", screen.scale);
        number("nativeBoundsWidth", screen.nativeBoundsWidth);
        number("nativeBoundsHeight", screen.nativeBoundsHeight);
        number("nativeScale", screen.nativeScale);
        number("modeWidth", screen.modeWidth);
        number("modeHeight", screen.modeHeight);
        // Handled apart from the others because the helper writes to a double and this field is a
        // bool.
        if (const Value* fact = facts.get("hasScale"); fact && fact->isNumber())
            screen.hasScale = fact->boolValue();
        // The finished copy is stored in one locked assignment, so a reader gets either the old
        // screen or the new one, never a mixture.
        setMainScreen(screen);
    }
    // Properties are merged key by key into those already set. An explicit null is turned into
    // none, so a scenario can remove a property by giving it as null.
    if (const Value* value = scenario.get("properties"); value && value->isDictionary()) {
        for (const auto& [key, property] : value->dictionaryValue())
            setDeviceProperty(key, property.isNull() ? Value() : property);
    }
}

} // namespace pf
