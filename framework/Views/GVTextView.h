#pragma once

#include "platform/runtime/Protocol.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <optional>

// A multi-line text view that shows a placeholder while it is empty: a label placed where the caret of the empty
// document sits, on the leading side for the writing direction. The view is its own platform delegate, so that it
// sees every change, and hands every delegate call on to the delegate its owner sets (proxyDelegate). With
// disableScrollWhenEmpty (the default) scrolling is off exactly while the view is empty. Main thread only.
class GVTextView : public pf::TextView, public pf::TextViewDelegate {
public:
    // initWithFrame:textContainer: the text view, itself as its platform delegate, disableScrollWhenEmpty YES, a
    // caret spacer of (2, 0) and natural alignment.
    static std::shared_ptr<GVTextView> create(
        const pf::Rect& frame = {}, std::shared_ptr<pf::TextContainer> container = nullptr);
    GVTextView(const pf::Rect& frame, std::shared_ptr<pf::TextContainer> container);

    // The owner's delegate, held weakly; the platform delegate stays the view itself.
    void setDelegate(std::weak_ptr<pf::TextViewDelegate>) override;
    std::shared_ptr<pf::TextViewDelegate> proxyDelegate() const { return m_proxyDelegate.lock(); }

    // Yes for an operation of the delegate protocol that proxyDelegate implements; else whether the view implements
    // it itself (textViewDidChange: only).
    bool respondsToSelector(const pf::String& selector) const override;
    // Yes when the protocol declares the selector as an optional instance operation, else whether it declares it as
    // a required one.
    static bool protocolHasInstanceMethod(const pf::Protocol&, const pf::String& selector);

    // Placeholder visibility first, then proxyDelegate when it implements it.
    void textViewDidChange(pf::TextView&) override;
    // The rest go to proxyDelegate unchanged; the platform calls them only when respondsToSelector said yes.
    bool textViewShouldBeginEditing(pf::TextView&) override;
    void textViewDidBeginEditing(pf::TextView&) override;
    bool textViewShouldEndEditing(pf::TextView&) override;
    void textViewDidEndEditing(pf::TextView&) override;
    bool textViewShouldChangeTextInRange(pf::TextView&, pf::Range, const pf::String&) override;
    void textViewDidChangeSelection(pf::TextView&) override;

    // Made on first use: unlimited lines, truncating the tail, natural alignment, behind the text.
    const std::shared_ptr<pf::Label>& placeholderLabel();
    void setPlaceholderLabel(std::shared_ptr<pf::Label> label) { m_placeholderLabel = std::move(label); }
    const std::optional<pf::AttributedString>& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::optional<pf::AttributedString>&);

    void setText(const pf::String&) override;
    void setAttributedText(const pf::AttributedString&) override;

    bool disableScrollWhenEmpty() const { return m_disableScrollWhenEmpty; }
    // NO turns scrolling on.
    void setDisableScrollWhenEmpty(bool);
    pf::Point caretSpacer() const { return m_caretSpacer; }
    void setCaretSpacer(pf::Point);

    // Keeps the content offset's distance from the top and left insets.
    void setContentInset(const pf::EdgeInsets&) override;
    void setTextContainerInset(const pf::EdgeInsets&) override;
    // Also turns tiled drawing and non-contiguous layout off. The text container keeps following the view's width,
    // so the text still wraps at the view's width after a resize, and never follows its height.
    void setScrollEnabled(bool) override;

    void layoutSubviews() override;
    // Shows the placeholder exactly while there is no text and, with disableScrollWhenEmpty, turns scrolling on
    // exactly while there is; a placeholder that appears scrolls the view back to its top inset.
    void updatePlaceholderVisibility();

    pf::String className() const override { return "GVTextView"; }

private:
    // proxyDelegate when the selector is one of the protocol's operations and proxyDelegate implements it.
    std::shared_ptr<pf::TextViewDelegate> forwardingTarget(const char* selector) const;

    std::shared_ptr<pf::Label> m_placeholderLabel;
    std::weak_ptr<pf::TextViewDelegate> m_proxyDelegate;
    bool m_disableScrollWhenEmpty { true };
    pf::Point m_caretSpacer { 2, 0 };
    std::optional<pf::AttributedString> m_placeholder;
};
