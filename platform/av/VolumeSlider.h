#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/Slider.h"

#include <cstdint>
#include <map>
#include <memory>

namespace pf {

// The media framework's system volume slider: it shows the system volume and sets it as the user drags. While it is
// marked as on screen, the system's volume indicator stays away (VolumeHUDController). Main thread only.
class VolumeSlider : public Slider {
public:
    VolumeSlider(const Rect& frame, int64_t style);
    ~VolumeSlider() override;

    int64_t style() const { return m_style; }
    bool isOnScreenForVolumeDisplay() const { return m_onScreen; }
    void setOnScreenForVolumeDisplay(bool);
    // Shown at the low end of the track; recorded, the headless slider draws the track alone.
    const std::shared_ptr<Image>& minimumValueImage() const { return m_minimumValueImage; }
    void setMinimumValueImage(std::shared_ptr<Image> image) { m_minimumValueImage = std::move(image); }

    // Track images by state (exact state, else normal); recorded, the headless slider draws the track alone.
    void setMinimumTrackImage(std::shared_ptr<Image>, uint64_t state);
    std::shared_ptr<Image> minimumTrackImageForState(uint64_t state) const;
    void setMaximumTrackImage(std::shared_ptr<Image>, uint64_t state);
    std::shared_ptr<Image> maximumTrackImageForState(uint64_t state) const;
    // Also sets the system volume.
    void setValue(float) override;

    Size intrinsicContentSize() override { return { NoIntrinsicMetric, 34 }; }
    String className() const override { return "VolumeSlider"; }

private:
    int64_t m_style;
    bool m_onScreen { false };
    std::shared_ptr<Image> m_minimumValueImage;
    std::map<uint64_t, std::shared_ptr<Image>> m_minimumTrackImages;
    std::map<uint64_t, std::shared_ptr<Image>> m_maximumTrackImages;
};

} // namespace pf
