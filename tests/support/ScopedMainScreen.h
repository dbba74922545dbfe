#pragma once

#include "platform/device/Device.h"

#include <optional>

// Gives the device a main screen of scale 1 (and of the bounds, when given) while it lives, and puts back the screen
// it found when it goes: drawings compared with golden images are made at one pixel per point.
class ScopedMainScreen {
public:
    explicit ScopedMainScreen(std::optional<pf::Size> bounds = std::nullopt)
        : m_saved(pf::Device::current().mainScreen())
    {
        pf::ScreenFacts facts = m_saved;
        if (bounds) {
            facts.boundsWidth = bounds->width;
            facts.boundsHeight = bounds->height;
        }
        facts.scale = 1;
        pf::Device::current().setMainScreen(facts);
    }
    ~ScopedMainScreen() { pf::Device::current().setMainScreen(m_saved); }
    ScopedMainScreen(const ScopedMainScreen&) = delete;
    ScopedMainScreen& operator=(const ScopedMainScreen&) = delete;

private:
    pf::ScreenFacts m_saved;
};
