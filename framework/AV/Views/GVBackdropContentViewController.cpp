/*
 * Hosts one child controller on a blurred backdrop and swaps it through the platform's containment
 * steps. The backdrop is built when the view loads, with the style held at that moment; a style
 * set later makes the loaded backdrop change over. Setting content that is not null loads the
 * view, since the child's view has to go into it.
 */
#include "framework/AV/Views/GVBackdropContentViewController.h"

#include "platform/ui/Screen.h"

std::shared_ptr<GVBackdropContentViewController> GVBackdropContentViewController::create(
    std::shared_ptr<pf::ViewController> content)
{
    auto container = std::make_shared<GVBackdropContentViewController>();
    // With content given, the backdrop is already loaded in the default style when this returns,
    // so a style set on the result goes through the transition.
    container->setContentViewController(std::move(content));
    return container;
}

GVBackdropContentViewController::GVBackdropContentViewController()
{
    setModalPresentationStyle(pf::ModalPresentationStyle::BlurOverFullScreen);
}

GVBackdropContentViewController::~GVBackdropContentViewController()
{
    setTransitioningDelegate({});
}

void GVBackdropContentViewController::setBackdropViewPrivateStyle(int64_t style)
{
    if (style == m_backdropViewPrivateStyle)
        return;
    m_backdropViewPrivateStyle = style;
    // Asking for the backdrop would load the view, so this is checked first; before loading, the
    // stored style is enough.
    if (isViewLoaded()) {
        if (auto backdrop = backdropView())
            backdrop->transitionToPrivateStyle(style);
    }
}

void GVBackdropContentViewController::loadView()
{
    auto backdrop = std::make_shared<pf::BackdropView>(pf::Screen::mainScreen()->bounds(), m_backdropViewPrivateStyle);
    backdrop->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    backdrop->setUserInteractionEnabled(true);
    setView(backdrop);
}

std::shared_ptr<pf::BackdropView> GVBackdropContentViewController::backdropView()
{
    return std::dynamic_pointer_cast<pf::BackdropView>(view());
}

void GVBackdropContentViewController::setContentViewController(std::shared_ptr<pf::ViewController> content)
{
    if (content == m_contentViewController)
        return;
    // Content that has meanwhile moved to another parent is left where it is; only a child of this
    // container is taken out.
    if (m_contentViewController && m_contentViewController->parentViewController().get() == this) {
        m_contentViewController->willMoveToParentViewController(nullptr);
        m_contentViewController->view()->removeFromSuperview();
        m_contentViewController->removeFromParentViewController();
    }
    m_contentViewController = std::move(content);
    if (!m_contentViewController)
        return;
    // The child is registered before its view goes in and told of the move last; the removal above
    // likewise starts with its notice and ends by dropping the child.
    addChildViewController(m_contentViewController);
    auto backdrop = backdropView();
    // A view put in place of the backdrop holds the content itself.
    std::shared_ptr<pf::View> contentView = backdrop ? backdrop->contentView() : view();
    contentView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    auto childView = m_contentViewController->view();
    childView->setFrame(contentView->bounds());
    contentView->addSubview(childView);
    m_contentViewController->didMoveToParentViewController(this);
}
