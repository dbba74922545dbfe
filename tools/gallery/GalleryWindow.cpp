/*
 * Puts the shared device into a chosen state around a drawing and restores it afterwards.
 * renderInWindow does this within one call and changes only the main screen's bounds, while
 * DeviceForDrawing also sets idiom and orientation and ties the restoring to its own lifetime.
 * Both save and write back the same device, so nested uses must end in the reverse order of their
 * start.
 */
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

std::shared_ptr<const pf::BitmapImage> renderInWindow(
    pf::Size size, const std::function<void(pf::Window&)>& build, bool presented)
{
    auto& device = pf::Device::current();
    pf::ScreenFacts saved = device.mainScreen();
    pf::ScreenFacts screen = saved;
    screen.boundsWidth = size.width;
    screen.boundsHeight = size.height;
    // Set before the window is created, so that `build` already sees a screen of the window's
    // size.
    device.setMainScreen(screen);
    auto window = pf::Window::create(pf::Rect(0, 0, size.width, size.height));
    window->setBackgroundColor(pf::Color::white());
    build(*window);
    auto render = presented ? pf::testing::renderPresentation(*window) : pf::testing::renderWindow(*window);
    device.setMainScreen(saved);
    return render;
}

DeviceForDrawing::DeviceForDrawing(
    pf::UserInterfaceIdiom idiom, pf::InterfaceOrientation orientation, pf::Size screenSize)
    : m_idiom(pf::Device::current().idiom())
    , m_orientation(pf::Device::current().statusBarOrientation())
    , m_screen(pf::Device::current().mainScreen())
{
    auto& device = pf::Device::current();
    device.setIdiom(idiom);
    device.setStatusBarOrientation(orientation);
    pf::ScreenFacts screen = m_screen;
    screen.boundsWidth = screenSize.width;
    screen.boundsHeight = screenSize.height;
    device.setMainScreen(screen);
    // Comes last, once idiom, orientation and screen are all in place, as in the destructor.
    GVResetPlatformCaches();
}

DeviceForDrawing::~DeviceForDrawing()
{
    auto& device = pf::Device::current();
    device.setIdiom(m_idiom);
    device.setStatusBarOrientation(m_orientation);
    device.setMainScreen(m_screen);
    GVResetPlatformCaches();
}

} // namespace Gallery
