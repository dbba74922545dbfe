/*
 * Plays one scripted scrub on a video view controller and prints what changes. start() builds the
 * window, controller and touch driver and runs step(0); after that the caller's clock drives
 * step(), which takes the scrub from Waiting through Dragging to Done and compares the overlay's
 * visibility with the last one reported. No timer runs here, so a scrub begins on the first step
 * at or after its due time.
 */
#include "tools/player-demo/VideoScenarioRun.h"

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Views/GVVideoViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

// A setting that is absent or not a number falls back to 3 s, 2 s or the middle of the track.
// scrubTo is a fraction of the track, so 1.4 becomes 1.
VideoScenarioRun::VideoScenarioRun(std::shared_ptr<GVAVPlayer> engine, const pf::Dictionary& settings)
    : m_engine(std::move(engine))
    , m_scrubAt(settings["scrubAt"].isNumber() ? settings["scrubAt"].doubleValue() : 3)
    , m_scrubFor(settings["scrubFor"].isNumber() ? settings["scrubFor"].doubleValue() : 2)
    , m_scrubTo(settings["scrubTo"].isNumber() ? std::clamp(settings["scrubTo"].doubleValue(), 0.0, 1.0) : 0.5)
{
}

VideoScenarioRun::~VideoScenarioRun()
{
    m_touches = nullptr;
    if (m_window)
        m_window->setRootViewController(nullptr);
}

void VideoScenarioRun::report(const std::string& line) const
{
    std::printf("[%7.2f] video: %s\n", pf::Clock::media(), line.c_str());
}

void VideoScenarioRun::start()
{
    m_window = pf::Window::create(pf::Rect(0, 0, 1024, 768));
    m_window->setTraitCollection(
        pf::TraitCollection { pf::UserInterfaceSizeClass::Regular, pf::UserInterfaceSizeClass::Regular });
    m_controller = GVVideoViewController::create(m_engine->currentItem(), m_engine);
    m_window->setRootViewController(m_controller);
    m_window->makeKeyAndVisible();
    m_controller->setCanShowControlsOverlay(true);
    m_controller->setControlsOverlayVisible(true);
    m_window->layoutIfNeeded();
    m_touches = std::make_unique<pf::testing::TouchDriver>(m_window);
    step(0);
}

pf::Point VideoScenarioRun::thumbInWindow() const
{
    auto& scrubber = m_controller->videoOverlayView()->scrubber();
    pf::Rect bounds = scrubber->bounds();
    pf::Rect thumb = scrubber->thumbRectForBounds(bounds, scrubber->trackRectForBounds(bounds), scrubber->value());
    return scrubber->convertPointToView({ thumb.midX(), thumb.midY() }, m_window.get());
}

void VideoScenarioRun::step(double elapsed)
{
    if (!m_controller)
        return;
    auto& overlay = m_controller->videoOverlayView();
    if (m_scrub == Scrub::Waiting && elapsed >= m_scrubAt) {
        // The thumb's place is computed from the scrubber's bounds and value, so both are brought
        // up to date before it is read.
        m_window->layoutIfNeeded();
        overlay->updateTimeBasedValues();
        pf::Point thumb = thumbInWindow();
        auto& scrubber = overlay->scrubber();
        pf::Rect track = scrubber->trackRectForBounds(scrubber->bounds());
        m_fromX = thumb.x;
        m_toX = scrubber->convertPointToView({ track.minX() + track.width() * m_scrubTo, 0 }, m_window.get()).x;
        m_y = thumb.y;
        char line[96];
        std::snprintf(line, sizeof(line), "scrub begins, playhead %.2f s", m_engine->currentTime());
        report(line);
        m_touches->down(0, thumb);
        m_scrub = Scrub::Dragging;
    } else if (m_scrub == Scrub::Dragging) {
        // With scrubAt 3 and scrubFor 2, the step at 3.5 s gives 0.25 and the one at 5 s gives 1,
        // which lifts the finger. A scrubFor of 0 gives 1 without dividing by it.
        double progress = m_scrubFor > 0 ? std::min((elapsed - m_scrubAt) / m_scrubFor, 1.0) : 1;
        m_touches->move(0, { m_fromX + (m_toX - m_fromX) * progress, m_y });
        if (progress >= 1) {
            m_touches->up(0);
            char line[96];
            std::snprintf(line, sizeof(line), "scrub ends, playhead %.2f s", m_engine->currentTime());
            report(line);
            m_scrub = Scrub::Done;
        }
    }
    bool shown = !overlay->isHidden();
    // The step at 0 reports the overlay in either state; later steps report only a change.
    if (shown != m_overlayShown || elapsed == 0) {
        report(shown ? "overlay shown" : "overlay hidden");
        m_overlayShown = shown;
    }
}
