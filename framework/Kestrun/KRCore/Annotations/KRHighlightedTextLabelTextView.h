#pragma once

#include "platform/ui/View.h"

#include <memory>

class KRHighlightedTextLabelTextViewDelegate {
public:
    virtual ~KRHighlightedTextLabelTextViewDelegate() = default;
    virtual void drawLabelInRect(const pf::Rect&) = 0;
};

// The transparent view that draws a highlighted text label's text: each draw calls back into its delegate (the
// label). Redrawn whenever its size changes; frame changes never animate. Main thread only.
class KRHighlightedTextLabelTextView : public pf::View {
public:
    explicit KRHighlightedTextLabelTextView(const pf::Rect& frame = {});

    std::shared_ptr<KRHighlightedTextLabelTextViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<KRHighlightedTextLabelTextViewDelegate>& delegate) { m_delegate = delegate; }

    void setFrame(const pf::Rect&) override;
    void drawRect(const pf::Rect&) override;
    pf::String className() const override { return "KRHighlightedTextLabelTextView"; }

private:
    std::weak_ptr<KRHighlightedTextLabelTextViewDelegate> m_delegate;
};
