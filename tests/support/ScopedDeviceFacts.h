/*
 * Saves three facts of the shared pf::Device on construction, lets set() and its shortcuts change
 * them together, and writes the saved ones back on destruction.
 */
#pragma once

#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"

// Sets the device kind, the status-bar orientation and the platform release while it lives, and puts back what it
// found when it goes; the framework's cached answers are dropped both times.
class ScopedDeviceFacts {
public:
    // Only reads: the device keeps its facts until set() or a shortcut is called.
    ScopedDeviceFacts()
        : m_idiom(pf::Device::current().idiom())
        , m_orientation(pf::Device::current().statusBarOrientation())
        , m_version(pf::Device::current().systemVersion())
    {
    }
    ~ScopedDeviceFacts()
    {
        auto& device = pf::Device::current();
        device.setIdiom(m_idiom);
        device.setStatusBarOrientation(m_orientation);
        device.setSystemVersion(m_version);
        // Comes after the setters, so that no answer worked out from the test's facts outlives
        // them.
        GVResetPlatformCaches();
    }
    ScopedDeviceFacts(const ScopedDeviceFacts&) = delete;
    ScopedDeviceFacts& operator=(const ScopedDeviceFacts&) = delete;

    // Writes all three facts at each call, so a call without a release goes back to "7.0" even if
    // an earlier one named another. May be called repeatedly; the saved facts stay those from
    // construction.
    void set(pf::UserInterfaceIdiom idiom, pf::InterfaceOrientation orientation, const char* release = "7.0")
    {
        auto& device = pf::Device::current();
        device.setIdiom(idiom);
        device.setStatusBarOrientation(orientation);
        device.setSystemVersion(release);
        GVResetPlatformCaches();
    }
    void phoneInLandscape(const char* release = "7.0")
    {
        set(pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::LandscapeLeft, release);
    }
    void phoneInPortrait(const char* release = "7.0")
    {
        set(pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::Portrait, release);
    }
    void tabletInLandscape(const char* release = "7.0")
    {
        set(pf::UserInterfaceIdiom::Pad, pf::InterfaceOrientation::LandscapeLeft, release);
    }

private:
    pf::UserInterfaceIdiom m_idiom;
    pf::InterfaceOrientation m_orientation;
    pf::String m_version;
};
