#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/ViewController.h"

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
    layer().setWindowLayer(true);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    auto old = std::move(m_rootViewController);
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;
    auto view = m_rootViewController->view();
    view->setFrame(bounds());
    m_rootViewController->beginAppearanceTransition(true, false);
    addSubview(view);
    m_rootViewController->endAppearanceTransition();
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

std::shared_ptr<Responder> Window::nextResponder() const
{
    return Application::sharedApplication();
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

    std::shared_ptr<BitmapImage> renderPresentation(Window& window)
    {
        window.layoutAndDisplay();
        auto screen = window.screen();
        return renderLayerToImage(*window.layer().presentation(), screen->bounds(), screen->scale());
    }

} // namespace testing

} // namespace pf
