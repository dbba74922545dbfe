#pragma once

#include "platform/ui/Button.h"

#include <memory>

// The now-playing screen's back button: a 42 x 44 arrow on a stretchable bar-button background, drawn 7 points in
// from the top and the bottom. Main thread only.
class GVNowPlayingBackButton : public pf::Button {
public:
    GVNowPlayingBackButton()
        : pf::Button(pf::ButtonType::Custom)
    {
    }

    // The button made ready: images, backgrounds (loaded once per process), frame, insets and the spoken "Back".
    static std::shared_ptr<GVNowPlayingBackButton> button();

    pf::Rect backgroundRectForBounds(const pf::Rect&) override;
    pf::String className() const override { return "GVNowPlayingBackButton"; }
    // Registers the class with the runtime (once), with button as a class operation.
    static void registerClass();

private:
    static std::shared_ptr<GVNowPlayingBackButton> builtInButton();
};
