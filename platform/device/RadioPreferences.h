#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace pf {

class RadioPreferencesDelegate {
public:
    virtual ~RadioPreferencesDelegate() = default;
    virtual void airplaneModeChanged() = 0;
};

// The device's radio preferences. Each object keeps the airplane-mode state it read last (at creation or the last
// refresh()); when the device's state changes, every live object's delegate hears airplaneModeChanged(),
// asynchronously on the main queue, and reads the new state after a refresh().
class RadioPreferences : public Object {
public:
    static std::shared_ptr<RadioPreferences> create();

    String className() const override { return "RadioPreferences"; }

    std::shared_ptr<RadioPreferencesDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<RadioPreferencesDelegate>&);

    void refresh();
    bool airplaneMode() const;

    // The device side, for tests and scenarios. A change (and only a change) reaches the delegates.
    static bool deviceAirplaneMode();
    static void setDeviceAirplaneMode(bool);
    // How many refresh() calls all objects have received since the last reset.
    static uint64_t refreshCount();
    // A scenario's "radio" dictionary: "airplaneMode" (bool).
    static void apply(const Dictionary& scenario);
    // Airplane mode off, without telling anyone; the refresh count back to 0.
    static void reset();

private:
    RadioPreferences() = default;

    mutable std::mutex m_lock;
    bool m_airplaneMode { false };
    std::weak_ptr<RadioPreferencesDelegate> m_delegate;
};

} // namespace pf
