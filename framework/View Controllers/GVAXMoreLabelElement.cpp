/*
 * An accessibility element that borrows its label and frame from its delegate, asking again on
 * every query so that changes show at once. The delegate is not kept alive by it.
 */
#include "framework/View Controllers/GVAXMoreLabelElement.h"

#include "platform/ui/View.h"

std::shared_ptr<GVAXMoreLabelElement> GVAXMoreLabelElement::create(
    const pf::ObjectRef& container, const pf::ObjectRef& delegate)
{
    auto element = std::make_shared<GVAXMoreLabelElement>();
    element->setAccessibilityContainer(container);
    element->setDelegate(delegate);
    return element;
}

pf::String GVAXMoreLabelElement::accessibilityLabel() const
{
    // Locking holds the delegate for the length of the call; if it is gone, both casts yield null
    // and the empty label is returned.
    auto delegate = m_delegate.lock();
    if (auto* view = dynamic_cast<pf::View*>(delegate.get()))
        return view->accessibilityLabel();
    if (auto* element = dynamic_cast<pf::AccessibilityElement*>(delegate.get()))
        return element->accessibilityLabel();
    return pf::String();
}

pf::Rect GVAXMoreLabelElement::accessibilityFrame() const
{
    auto delegate = m_delegate.lock();
    if (auto* view = dynamic_cast<pf::View*>(delegate.get()))
        return view->accessibilityFrame();
    if (auto* element = dynamic_cast<pf::AccessibilityElement*>(delegate.get()))
        return element->accessibilityFrame();
    return pf::Rect();
}
