#pragma once

#include <cstdint>

namespace pf {

// The system's on-screen volume indicator. It shows on a volume change unless some volume slider is marked as on
// screen; update asks it to look again, and each update is counted for tests. Main thread only.
class VolumeHUDController {
public:
    static VolumeHUDController& shared();

    void update();
    // Whether a volume change would show the indicator now.
    bool showsIndicator() const;
    uint64_t updateCount() const { return m_updates; }

    // Volume sliders tell it when they are marked as on screen and when that ends.
    void noteOnScreenSlider(int delta) { m_onScreenSliders += delta; }

private:
    int m_onScreenSliders { 0 };
    uint64_t m_updates { 0 };
};

} // namespace pf
