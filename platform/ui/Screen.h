#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <vector>

namespace pf {

// The device's screen: bounds in points in the current interface orientation, and pixels per point, read from
// pf::Device on every call so tests and rotation can change them.
class Screen : public Object {
public:
    static std::shared_ptr<Screen> mainScreen();

    Rect bounds() const;
    double scale() const;
    // What the application may cover: the main screen's bounds less the status bar's strip along the top, the
    // whole bounds of an external screen.
    Rect applicationFrame() const;

    // The main screen first, then the connected external screens in the order they came.
    static std::vector<std::shared_ptr<Screen>> screens();

    // How the picture is shrunk to fit a television's visible area; 2 is none.
    int64_t overscanCompensation() const { return m_overscanCompensation; }
    void setOverscanCompensation(int64_t value) { m_overscanCompensation = value; }

    String className() const override { return "Screen"; }

    // An external screen of fixed bounds and scale; the main screen reads pf::Device instead.
    Screen() = default;
    Screen(const Rect& bounds, double scale);

private:
    bool m_external { false };
    Rect m_bounds;
    double m_scale { 1 };
    int64_t m_overscanCompensation { 0 };
};

// Posted on the main thread with the screen as sender.
extern const char* const ScreenDidConnectNotification;
extern const char* const ScreenDidDisconnectNotification;

namespace testing {

    // A scripted external screen appearing and going away; each posts its notification.
    std::shared_ptr<Screen> connectScreen(const Rect& bounds, double scale = 1);
    void disconnectScreen(const std::shared_ptr<Screen>&);
    // Drops every external screen without notifications.
    void resetScreens();

} // namespace testing

} // namespace pf
