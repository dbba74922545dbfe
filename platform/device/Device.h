#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace pf {

enum class UserInterfaceIdiom : int64_t { Unspecified = -1, Phone = 0, Pad = 1, TV = 2 };

// Interface (status-bar) orientation.
enum class InterfaceOrientation : int64_t {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4
};

// Physical orientation of the device.
enum class DeviceOrientation : int64_t {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6
};

struct ScreenFacts {
    double boundsWidth { 375 }; // points, in the current interface orientation
    double boundsHeight { 667 };
    double scale { 2 };
    bool hasScale { true }; // whether the screen offers a scale at all
    double nativeBoundsWidth { 750 }; // pixels, fixed portrait space
    double nativeBoundsHeight { 1334 };
    double nativeScale { 2 };
    double modeWidth { 750 }; // current mode, pixels
    double modeHeight { 1334 };
};

// Facts about the device. They start from the machine the process runs on (processor count, memory, machine name)
// and a phone-like screen, and every one of them can be set by tests and by a scenario. Thread-safe.
class Device {
public:
    static Device& current();

    String systemName() const;
    String systemVersion() const;
    UserInterfaceIdiom idiom() const;
    String model() const; // "Pockel", "Handra", "Tabrel", "TV"...
    String machineName() const; // the hardware identification, e.g. "Handra7,1"
    uint32_t processorCount() const;
    int32_t cpuSubtype() const;
    uint64_t physicalMemory() const; // bytes
    std::optional<bool> multitaskingSupported() const; // nothing when the device does not answer the question
    ScreenFacts mainScreen() const;
    InterfaceOrientation statusBarOrientation() const;
    DeviceOrientation orientation() const;
    // The device-property service: answers by key (nothing when the device has no such property).
    Value deviceProperty(const String& key) const;

    void setSystemName(const String&);
    void setSystemVersion(const String&);
    void setIdiom(UserInterfaceIdiom);
    void setModel(const String&);
    void setMachineName(const String&);
    void setProcessorCount(uint32_t);
    void setCpuSubtype(int32_t);
    void setPhysicalMemory(uint64_t);
    void setMultitaskingSupported(std::optional<bool>);
    void setMainScreen(const ScreenFacts&);
    void setStatusBarOrientation(InterfaceOrientation);
    void setOrientation(DeviceOrientation);
    void setDeviceProperty(const String& key, const Value&); // none removes it

    // A scenario's "device" dictionary: any of the keys "systemName", "systemVersion", "idiom" (integer), "model",
    // "machine", "processorCount", "cpuSubtype", "physicalMemory", "multitasking" (bool), "statusBarOrientation",
    // "orientation" (integers), "screen" (dictionary with the ScreenFacts field names) and "properties" (dictionary).
    // Keys it does not hold keep their values.
    void apply(const Dictionary& scenario);
    // Back to the machine's own facts.
    void reset();

private:
    Device();

    mutable std::mutex m_lock;
    String m_systemName;
    String m_systemVersion;
    UserInterfaceIdiom m_idiom { UserInterfaceIdiom::Phone };
    String m_model;
    String m_machineName;
    uint32_t m_processorCount { 1 };
    int32_t m_cpuSubtype { 0 };
    uint64_t m_physicalMemory { 0 };
    std::optional<bool> m_multitaskingSupported;
    ScreenFacts m_screen;
    InterfaceOrientation m_statusBarOrientation { InterfaceOrientation::Portrait };
    DeviceOrientation m_orientation { DeviceOrientation::Portrait };
    Dictionary m_properties;
};

} // namespace pf
