/*
 * Shares one airplane-mode switch among many preference objects, each with its own remembered
 * copy. A device change posts a call to each live object's delegate on the main queue; the copy
 * moves only when refresh() runs. The device state and each object have separate locks, and no
 * function holds both at once.
 */
#include "platform/device/RadioPreferences.h"

#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <vector>

namespace pf {

namespace {

    struct DeviceRadio {
        std::mutex lock;
        bool airplaneMode { false };
        uint64_t refreshCount { 0 };
        // Weak, so being listed here does not keep an object alive.
        std::vector<std::weak_ptr<RadioPreferences>> objects;
    };

    DeviceRadio& deviceRadio()
    {
        static DeviceRadio radio;
        return radio;
    }

} // namespace

std::shared_ptr<RadioPreferences> RadioPreferences::create()
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<RadioPreferences> preferences(new RadioPreferences);
    DeviceRadio& radio = deviceRadio();
    std::lock_guard lock(radio.lock);
    std::erase_if(radio.objects, [](const auto& object) { return object.expired(); });
    radio.objects.push_back(preferences);
    // Listing the object and reading the state under one lock means a change is either read here
    // or announced to it later.
    preferences->m_airplaneMode = radio.airplaneMode;
    return preferences;
}

std::shared_ptr<RadioPreferencesDelegate> RadioPreferences::delegate() const
{
    std::lock_guard lock(m_lock);
    return m_delegate.lock();
}

void RadioPreferences::setDelegate(const std::shared_ptr<RadioPreferencesDelegate>& delegate)
{
    std::lock_guard lock(m_lock);
    // Held weakly: the caller must keep the delegate alive, or delegate() returns null.
    m_delegate = delegate;
}

void RadioPreferences::refresh()
{
    bool state;
    {
        DeviceRadio& radio = deviceRadio();
        std::lock_guard lock(radio.lock);
        radio.refreshCount++;
        state = radio.airplaneMode;
    }
    std::lock_guard lock(m_lock);
    m_airplaneMode = state;
}

bool RadioPreferences::airplaneMode() const
{
    std::lock_guard lock(m_lock);
    return m_airplaneMode;
}

bool RadioPreferences::deviceAirplaneMode()
{
    DeviceRadio& radio = deviceRadio();
    std::lock_guard lock(radio.lock);
    return radio.airplaneMode;
}

void RadioPreferences::setDeviceAirplaneMode(bool enabled)
{
    std::vector<std::weak_ptr<RadioPreferences>> objects;
    {
        DeviceRadio& radio = deviceRadio();
        std::lock_guard lock(radio.lock);
        if (radio.airplaneMode == enabled)
            return;
        radio.airplaneMode = enabled;
        std::erase_if(radio.objects, [](const auto& object) { return object.expired(); });
        // Copied so that posting happens after the lock is released.
        objects = radio.objects;
    }
    for (auto& object : objects) {
        // The object and its delegate are looked up when the block runs, so an object destroyed
        // meanwhile is skipped.
        dispatch::Queue::main()->async([object] {
            if (auto preferences = object.lock()) {
                if (auto delegate = preferences->delegate())
                    delegate->airplaneModeChanged();
            }
        });
    }
}

uint64_t RadioPreferences::refreshCount()
{
    DeviceRadio& radio = deviceRadio();
    std::lock_guard lock(radio.lock);
    return radio.refreshCount;
}

void RadioPreferences::apply(const Dictionary& scenario)
{
    if (const Value* value = scenario.get("airplaneMode"); value && value->isNumber())
        setDeviceAirplaneMode(value->boolValue());
}

void RadioPreferences::reset()
{
    DeviceRadio& radio = deviceRadio();
    std::lock_guard lock(radio.lock);
    // Objects stay listed and keep their remembered state until they refresh.
    radio.airplaneMode = false;
    radio.refreshCount = 0;
}

} // namespace pf
