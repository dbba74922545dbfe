#pragma once

namespace pf {

// The system's stand-alone media controls screen, where the user picks where audio and video play. Headless:
// presenting it only records "presentMediaControls" (with the animated flag) in the media service.
class MediaControlsScreen {
public:
    static void present(bool animated);
};

} // namespace pf
