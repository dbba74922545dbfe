#pragma once

#include "platform/ui/Accessibility.h"

#include <memory>

// The text part of an expanding label as the screen reader sees it: it speaks the delegate's label and covers the
// delegate's frame. The delegate (the label) is not retained. Main thread only.
class GVAXMoreLabelElement : public pf::AccessibilityElement {
public:
    // initWithAccessibilityContainer:delegate:
    static std::shared_ptr<GVAXMoreLabelElement> create(const pf::ObjectRef& container, const pf::ObjectRef& delegate);

    pf::ObjectRef delegate() const { return m_delegate.lock(); }
    void setDelegate(const pf::ObjectRef& delegate) { m_delegate = delegate; }

    // The delegate's accessibility label and frame; none and the zero rect without a delegate.
    pf::String accessibilityLabel() const override;
    pf::Rect accessibilityFrame() const override;

    pf::String className() const override { return "GVAXMoreLabelElement"; }

private:
    std::weak_ptr<pf::Object> m_delegate;
};
