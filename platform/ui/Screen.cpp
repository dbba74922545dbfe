/*
 * Answers the geometry of two kinds of screen: the main one, which asks Device on each call, and
 * external ones, which keep the values they were made with. The external screens sit in one shared
 * list that screens() copies and the testing functions change.
 */
#include "platform/ui/Screen.h"

#include "platform/device/Device.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace pf {

const char* const ScreenDidConnectNotification = "ScreenDidConnectNotification";
const char* const ScreenDidDisconnectNotification = "ScreenDidDisconnectNotification";

namespace {

    // The list is read and changed only with the mutex held.
    struct ExternalScreens {
        std::mutex mutex;
        std::vector<std::shared_ptr<Screen>> screens;
    };

    ExternalScreens& externalScreens()
    {
        static ExternalScreens external;
        return external;
    }

} // namespace

std::shared_ptr<Screen> Screen::mainScreen()
{
    static const auto screen = std::make_shared<Screen>();
    return screen;
}

// A scale of zero or less is stored as 1, so dividing by scale() stays possible.
Screen::Screen(const Rect& bounds, double scale)
    : m_external(true)
    , m_bounds(bounds)
    , m_scale(scale > 0 ? scale : 1)
{
}

Rect Screen::bounds() const
{
    if (m_external)
        return m_bounds;
    ScreenFacts facts = Device::current().mainScreen();
    return Rect(0, 0, facts.boundsWidth, facts.boundsHeight);
}

Rect Screen::applicationFrame() const
{
    Rect frame = bounds();
    if (m_external)
        return frame;
    // A 320 x 20 bar on 320 x 480 bounds moves the top to 20 and leaves a height of 460. The clamp
    // keeps the height from going negative, and a bar of zero size takes nothing.
    Rect bar = Application::sharedApplication()->statusBarFrame();
    // The bar's short side is its height in either orientation.
    double strip = std::clamp(std::fmin(bar.size.width, bar.size.height), 0.0, frame.size.height);
    frame.origin.y += strip;
    frame.size.height -= strip;
    return frame;
}

double Screen::scale() const
{
    if (m_external)
        return m_scale;
    ScreenFacts facts = Device::current().mainScreen();
    // A device that reports no scale, or one that is not positive, counts as one pixel per point.
    return facts.hasScale && facts.scale > 0 ? facts.scale : 1;
}

std::vector<std::shared_ptr<Screen>> Screen::screens()
{
    std::vector<std::shared_ptr<Screen>> all { mainScreen() };
    auto& external = externalScreens();
    std::lock_guard lock(external.mutex);
    // Copied under the lock, so a caller can walk the result while screens come and go.
    all.insert(all.end(), external.screens.begin(), external.screens.end());
    return all;
}

namespace testing {

    std::shared_ptr<Screen> connectScreen(const Rect& bounds, double scale)
    {
        auto screen = std::make_shared<Screen>(bounds, scale);
        {
            auto& external = externalScreens();
            std::lock_guard lock(external.mutex);
            external.screens.push_back(screen);
        }
        // Posted after the lock is released: an observer called from here that asks for screens()
        // would otherwise wait on a mutex its own thread holds.
        NotificationCenter::defaultCenter()->post(ScreenDidConnectNotification, screen);
        return screen;
    }

    void disconnectScreen(const std::shared_ptr<Screen>& screen)
    {
        {
            auto& external = externalScreens();
            std::lock_guard lock(external.mutex);
            auto found = std::find(external.screens.begin(), external.screens.end(), screen);
            // A screen that was never connected, or is already disconnected, posts nothing.
            if (found == external.screens.end())
                return;
            external.screens.erase(found);
        }
        NotificationCenter::defaultCenter()->post(ScreenDidDisconnectNotification, screen);
    }

    void resetScreens()
    {
        auto& external = externalScreens();
        std::lock_guard lock(external.mutex);
        external.screens.clear();
    }

} // namespace testing

} // namespace pf
