#pragma once

#include <cstdint>
#include <optional>

class GVVideoOverlay;

// The events of a video overlay. Every operation is optional: the defaults do nothing, and those with an answer
// answer none, which the overlay reads as "not implemented".
class GVVideoOverlayDelegate {
public:
    virtual ~GVVideoOverlayDelegate() = default;

    virtual void overlayTappedBackButton(GVVideoOverlay&) { }
    virtual void overlayDidBeginScrubbing(GVVideoOverlay&) { }
    virtual void overlayDidEndScrubbing(GVVideoOverlay&) { }
    virtual void overlayTappedScaleModeButton(GVVideoOverlay&) { }
    virtual void overlayTappedFullscreenButton(GVVideoOverlay&) { }
    virtual void overlayTappedPictureInPictureButton(GVVideoOverlay&) { }
    virtual void overlayDidDismissAlternateTracksPicker(GVVideoOverlay&) { }
    virtual void overlayDidBeginUserEvent(GVVideoOverlay&, uint64_t event) { }
    virtual void overlayDidCancelUserEvent(GVVideoOverlay&, uint64_t event) { }
    virtual void overlayDidEndUserEvent(GVVideoOverlay&, uint64_t event) { }
    // Media time to displayed time, and media duration to displayed duration.
    virtual std::optional<double> overlayInterpretCurrentTime(GVVideoOverlay&, double seconds) { return std::nullopt; }
    virtual std::optional<double> overlayInterpretDuration(GVVideoOverlay&, double seconds) { return std::nullopt; }
    virtual std::optional<bool> overlayShouldAcceptSkipForwardEvent(GVVideoOverlay&) { return std::nullopt; }
    virtual std::optional<bool> overlayShouldAcceptSkipBackwardEvent(GVVideoOverlay&) { return std::nullopt; }
};
