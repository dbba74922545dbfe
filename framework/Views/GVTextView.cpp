/*
 * Text set in code and text typed by the user both end in updatePlaceholderVisibility, which hides
 * or shows the label, switches scrolling and asks for a layout. layoutSubviews then measures the
 * caret at the start of the document and fits a visible placeholder to it. Delegate calls arrive
 * at the view itself, and forwardingTarget decides for each one whether the owner's delegate
 * receives it. Without such a receiver the questions are answered yes and the notifications go no
 * further.
 */
#include "framework/Views/GVTextView.h"

#include <cmath>

std::shared_ptr<GVTextView> GVTextView::create(const pf::Rect& frame, std::shared_ptr<pf::TextContainer> container)
{
    auto view = std::make_shared<GVTextView>(frame, std::move(container));
    // The qualified call goes past this class's own setDelegate, which would only store the view
    // as its proxy. It is made here because a constructor has no shared_ptr to the view yet.
    view->pf::TextView::setDelegate(std::static_pointer_cast<pf::TextViewDelegate>(view));
    return view;
}

GVTextView::GVTextView(const pf::Rect& frame, std::shared_ptr<pf::TextContainer> container)
    : pf::TextView(frame, std::move(container))
{
    setTextAlignment(pf::TextAttributes::Alignment::Natural);
}

void GVTextView::setDelegate(std::weak_ptr<pf::TextViewDelegate> delegate)
{
    m_proxyDelegate = std::move(delegate);
}

bool GVTextView::protocolHasInstanceMethod(const pf::Protocol& protocol, const pf::String& selector)
{
    if (protocol.methodDescription(selector, false, true))
        return true;
    return protocol.methodDescription(selector, true, true).has_value();
}

std::shared_ptr<pf::TextViewDelegate> GVTextView::forwardingTarget(const char* selector) const
{
    auto proxy = m_proxyDelegate.lock();
    // A view set as its own proxy counts as none; otherwise respondsToSelector and each forwarded
    // call would lead back here without end.
    if (!proxy || proxy.get() == this)
        return nullptr;
    auto protocol = pf::TextViewDelegate::protocol();
    // The returned shared_ptr keeps the proxy alive for the duration of the forwarded call.
    return protocol && protocolHasInstanceMethod(*protocol, selector) && proxy->respondsToSelector(selector) ? proxy
                                                                                                             : nullptr;
}

bool GVTextView::respondsToSelector(const pf::String& selector) const
{
    if (forwardingTarget(selector.utf8().c_str()))
        return true;
    // The answer is yes even without a proxy, because the placeholder depends on receiving this
    // call.
    return selector == pf::String(didChangeSelector);
}

void GVTextView::textViewDidChange(pf::TextView& textView)
{
    // The owner's delegate runs second and so finds the placeholder and scrolling already matching
    // the new text.
    updatePlaceholderVisibility();
    if (auto proxy = forwardingTarget(didChangeSelector))
        proxy->textViewDidChange(textView);
}

bool GVTextView::textViewShouldBeginEditing(pf::TextView& textView)
{
    auto proxy = forwardingTarget(shouldBeginEditingSelector);
    // With no proxy to ask, editing may begin; the two other questions below default to yes in the
    // same way.
    return !proxy || proxy->textViewShouldBeginEditing(textView);
}

void GVTextView::textViewDidBeginEditing(pf::TextView& textView)
{
    if (auto proxy = forwardingTarget(didBeginEditingSelector))
        proxy->textViewDidBeginEditing(textView);
}

bool GVTextView::textViewShouldEndEditing(pf::TextView& textView)
{
    auto proxy = forwardingTarget(shouldEndEditingSelector);
    return !proxy || proxy->textViewShouldEndEditing(textView);
}

void GVTextView::textViewDidEndEditing(pf::TextView& textView)
{
    if (auto proxy = forwardingTarget(didEndEditingSelector))
        proxy->textViewDidEndEditing(textView);
}

bool GVTextView::textViewShouldChangeTextInRange(pf::TextView& textView, pf::Range range, const pf::String& text)
{
    auto proxy = forwardingTarget(shouldChangeTextSelector);
    return !proxy || proxy->textViewShouldChangeTextInRange(textView, range, text);
}

void GVTextView::textViewDidChangeSelection(pf::TextView& textView)
{
    if (auto proxy = forwardingTarget(didChangeSelectionSelector))
        proxy->textViewDidChangeSelection(textView);
}

const std::shared_ptr<pf::Label>& GVTextView::placeholderLabel()
{
    if (!m_placeholderLabel) {
        auto label = pf::Label::create();
        label->setNumberOfLines(0);
        label->setLineBreakMode(pf::Label::LineBreak::TruncateTail);
        label->setTextAlignment(pf::Label::Alignment::Natural);
        // The member is set before the visibility check, which works on it, and the check precedes
        // the insertion, so a label made while there is text is already hidden when it joins the
        // view.
        m_placeholderLabel = label;
        updatePlaceholderVisibility();
        insertSubviewAt(label, 0);
    }
    return m_placeholderLabel;
}

void GVTextView::setPlaceholder(const std::optional<pf::AttributedString>& placeholder)
{
    m_placeholder = placeholder;
    // An empty optional also goes to the label, creating it if needed, and so clears an earlier
    // placeholder.
    placeholderLabel()->setAttributedText(placeholder);
    setNeedsLayout();
}

void GVTextView::setText(const pf::String& text)
{
    pf::TextView::setText(text);
    // The check is made here directly, so text set in code does not depend on a delegate call to
    // update the placeholder.
    updatePlaceholderVisibility();
}

void GVTextView::setAttributedText(const pf::AttributedString& text)
{
    pf::TextView::setAttributedText(text);
    updatePlaceholderVisibility();
}

void GVTextView::setDisableScrollWhenEmpty(bool disable)
{
    m_disableScrollWhenEmpty = disable;
    updatePlaceholderVisibility();
    // With the option off, updatePlaceholderVisibility leaves scrolling alone, so a view that was
    // stopped while empty has to be released here.
    if (!disable)
        setScrollEnabled(true);
}

void GVTextView::setCaretSpacer(pf::Point spacer)
{
    m_caretSpacer = spacer;
    setNeedsLayout();
}

void GVTextView::setContentInset(const pf::EdgeInsets& inset)
{
    // Offset and old inset are read before the base class changes them. An offset of 100 under a
    // top inset of 10 becomes 80 under an inset of 30: both sums are 110, so the content keeps its
    // place relative to the inset.
    pf::Point offset = contentOffset();
    pf::EdgeInsets old = contentInset();
    pf::TextView::setContentInset(inset);
    setContentOffset({ offset.x + old.left - inset.left, offset.y + old.top - inset.top });
    setNeedsLayout();
}

void GVTextView::setTextContainerInset(const pf::EdgeInsets& inset)
{
    pf::TextView::setTextContainerInset(inset);
    setNeedsLayout();
}

void GVTextView::setScrollEnabled(bool enabled)
{
    pf::TextView::setScrollEnabled(enabled);
    setUsesTiledViews(false);
    setAllowsNonContiguousLayout(false);
    // Stopping the width tracking here would leave the text wrapped at the width the view had when scrolling last
    // changed.
    textContainer()->setWidthTracksTextView(true);
    textContainer()->setHeightTracksTextView(false);
}

void GVTextView::updatePlaceholderVisibility()
{
    bool hasText = text().length() != 0;
    // Hidden should equal hasText, so a difference means the state has just flipped; otherwise no
    // layout is requested.
    if (m_placeholderLabel && m_placeholderLabel->isHidden() != hasText) {
        // The view returns to its top before scrolling is switched off below; with a top inset of
        // 20 the offset becomes -20.
        if (m_disableScrollWhenEmpty && !hasText)
            setContentOffset({ contentOffset().x, -contentInset().top });
        m_placeholderLabel->setHidden(hasText);
        setNeedsLayout();
    }
    // This stands outside the label's test so that it also works without a placeholder, and the
    // comparison avoids setting up the text container again on every keystroke.
    if (m_disableScrollWhenEmpty && isScrollEnabled() != hasText)
        setScrollEnabled(hasText);
}

void GVTextView::layoutSubviews()
{
    // The base class lays out first, so the caret is measured afterwards.
    pf::TextView::layoutSubviews();
    if (!m_placeholderLabel || m_placeholderLabel->isHidden())
        return;
    pf::Rect caret = caretRectForPosition(beginningOfDocument());
    const pf::EdgeInsets& inset = textContainerInset();
    pf::Rect area = bounds();
    double top = caret.minY() + m_caretSpacer.y;
    double availableHeight = area.size.height - top - inset.bottom;
    pf::WritingDirection direction = baseWritingDirectionForPosition(beginningOfDocument(), true);
    // A natural direction does not name a side, so the caret's position decides: in a 320 wide
    // view without side insets, a caret centred at 315 lies past the middle, 160, and counts as
    // right to left.
    bool rightToLeft = direction == pf::WritingDirection::RightToLeft
        || (direction == pf::WritingDirection::Natural && caret.midX() > pf::insetRect(area, inset).midX());
    double x, width;
    if (rightToLeft) {
        x = inset.left;
        width = caret.minX() - m_caretSpacer.x - inset.left;
    } else {
        // With a caret at 5, a spacer of 2 and a right inset of 5 in a width of 320, the label
        // starts at 7 and may be 308 wide.
        x = caret.minX() + m_caretSpacer.x;
        width = area.size.width - x - inset.right;
    }
    pf::Size size = m_placeholderLabel->sizeThatFits({ width, availableHeight });
    // The width is capped because the measured size can exceed what was offered. integral rounds
    // outwards to whole points: (7, 8.5, 99.3, 17.2) becomes (7, 8, 100, 18).
    m_placeholderLabel->setFrame(pf::Rect(x, top, std::fmin(size.width, width), size.height).integral());
}
