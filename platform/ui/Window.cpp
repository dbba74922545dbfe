#include "platform/ui/Window.h"

#include "platform/ui/Compositor.h"

namespace pf {

namespace {

    std::weak_ptr<Window>& keyWindowSlot()
    {
        static std::weak_ptr<Window> key;
        return key;
    }

} // namespace

std::shared_ptr<Window> Window::create(const Rect& frame)
{
    return std::make_shared<Window>(frame);
}

Window::Window(const Rect& frame)
    : View(frame)
{
}

bool Window::isKeyWindow() const
{
    return keyWindowSlot().lock().get() == this;
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    keyWindowSlot() = std::static_pointer_cast<Window>(shared_from_this());
}

void Window::resignKeyWindow()
{
    if (isKeyWindow())
        keyWindowSlot().reset();
}

std::shared_ptr<Window> Window::keyWindow()
{
    return keyWindowSlot().lock();
}

void Window::layoutAndDisplay()
{
    layoutIfNeeded();
    displayIfNeeded();
}

namespace testing {

    std::shared_ptr<BitmapImage> renderWindow(Window& window)
    {
        window.layoutAndDisplay();
        auto screen = window.screen();
        return renderLayerToImage(window.layer(), screen->bounds(), screen->scale());
    }

} // namespace testing

} // namespace pf
