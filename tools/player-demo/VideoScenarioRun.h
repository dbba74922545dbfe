#pragma once

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

class GVAVPlayer;
class GVVideoViewController;
namespace pf {
class Window;
namespace testing {
    class TouchDriver;
}
} // namespace pf

// The video part of a scenario ("video": {"scrubAt", "scrubFor", "scrubTo"}): the engine's current item shown by a
// video view controller in a headless window, its transport overlay up at the start, one scrub of the scrubber
// scripted through touches, and a line for every change that can be seen (the overlay shown or hidden, the scrub's
// start and end with the playhead).
class VideoScenarioRun {
public:
    VideoScenarioRun(std::shared_ptr<GVAVPlayer>, const pf::Dictionary& settings);
    ~VideoScenarioRun();

    // Puts the controller on screen with its overlay shown.
    void start();
    // Runs what falls due by `elapsed` seconds since the start; called after every step of the clock.
    void step(double elapsed);

private:
    void report(const std::string& line) const;
    pf::Point thumbInWindow() const;

    std::shared_ptr<GVAVPlayer> m_engine;
    double m_scrubAt;
    double m_scrubFor;
    double m_scrubTo;
    std::shared_ptr<pf::Window> m_window;
    std::shared_ptr<GVVideoViewController> m_controller;
    std::unique_ptr<pf::testing::TouchDriver> m_touches;
    bool m_overlayShown { false };
    enum class Scrub { Waiting, Dragging, Done } m_scrub { Scrub::Waiting };
    double m_fromX { 0 };
    double m_toX { 0 };
    double m_y { 0 };
};
