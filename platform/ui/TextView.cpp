/*
 * Keeps one attributed text and lays it out afresh whenever geometry is asked for: no laid-out
 * frame is stored, so drawing, caret placement and size fitting each build their own from the
 * current text and container. Setters and edits replace m_text and end in textChanged, which
 * schedules the layout that updates the content size and the drawing that shows the lines. Typed
 * input passes through replace, which asks the delegate first and reports afterwards, while the
 * setters bypass it. Line origins count upwards from the bottom of the layout rect and views count
 * downwards, so each use of an origin here flips it.
 */
#include "platform/ui/TextView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"

#include <cmath>
#include <mutex>

namespace pf {

namespace {

    constexpr double caretWidth = 2;
    // Stands in for a height without limit. Line origins are measured from the bottom of the rect,
    // so code that lays out in this height must subtract them from the same height to get
    // distances from the top.
    constexpr double unlimitedHeight = 1e7;

    // The two surrogate tests let deleteBackward recognise a character stored as two UTF-16 units:
    // a high unit followed by a low one.
    bool isLowSurrogate(char16_t c)
    {
        return c >= 0xDC00 && c <= 0xDFFF;
    }
    bool isHighSurrogate(char16_t c)
    {
        return c >= 0xD800 && c <= 0xDBFF;
    }

} // namespace

ProtocolRef TextViewDelegate::protocol()
{
    static std::once_flag once;
    // Registration runs once even when several threads make the first call together; the others
    // wait until it is done, so the lookup below finds the protocol registered.
    std::call_once(once, [] {
        std::vector<Protocol::MethodDescription> methods;
        for (const char* selector : { shouldBeginEditingSelector, didBeginEditingSelector, shouldEndEditingSelector,
                 didEndEditingSelector, shouldChangeTextSelector, didChangeSelector, didChangeSelectionSelector })
            methods.push_back({ selector, false, true });
        ProtocolRegistry::registerProtocol(protocolName, std::move(methods));
    });
    return ProtocolRegistry::protocolNamed(protocolName);
}

// The text starts as an empty string rather than a null one, and a missing container is replaced
// by a new one. No setter exchanges the container later, so the other methods use m_textContainer
// without a null check.
TextView::TextView(const Rect& frame, std::shared_ptr<TextContainer> container)
    : ScrollView(frame)
    , m_text(String(""))
    , m_font(Font::systemFont(12))
    , m_textContainer(container ? std::move(container) : std::make_shared<TextContainer>())
{
    // The lines depend on the view's size, so a resize has to draw them again rather than stretch
    // what was drawn before.
    setContentMode(ViewContentMode::Redraw);
    trackViewSize();
}

std::shared_ptr<TextView> TextView::create(const Rect& frame)
{
    return std::make_shared<TextView>(frame);
}

// Builds the attributes for plain text, used by setText for a whole text and by replace for typed
// characters. They come from the view's own font, colour and alignment, not from the text around
// the caret.
Attributes TextView::typingAttributes() const
{
    Attributes attributes = TextAttributes::attributes(m_font, m_textColor);
    // A natural alignment is left out altogether, so such text gets no paragraph style from here.
    if (m_alignment != TextAttributes::Alignment::Natural) {
        Dictionary style;
        style.set("alignment", Value(static_cast<int64_t>(m_alignment)));
        attributes.set(ParagraphStyleAttributeName, Value(style));
    }
    return attributes;
}

// Every change to the text, its look or its geometry ends here. Layout is needed as well as
// drawing because layoutSubviews derives the scrollable content size from the text.
void TextView::textChanged()
{
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setText(const String& text)
{
    // A null string is stored as an empty one. The new text takes the view's current look, and the
    // attributes of the old text are dropped with it.
    m_text = AttributedString(text.isNull() ? String("") : text, typingAttributes());
    // The old selection could lie beyond the new text, so the caret moves to the end.
    m_selectedRange = { m_text.length(), 0 };
    textChanged();
}

void TextView::setAttributedText(const AttributedString& text)
{
    // The text keeps the attributes it brings. The view's font, colour and alignment stay as they
    // were and still style characters typed later.
    m_text = text;
    m_selectedRange = { m_text.length(), 0 };
    textChanged();
}

// The font, colour and alignment apply to the whole text as it stands: a styled text keeps its other attributes.
void TextView::setFont(const Font& font)
{
    m_font = font;
    Value value = TextAttributes::fontValue(font);
    applyToWholeText(FontAttributeName, [&](const Attributes&) { return value; });
}

void TextView::setTextColor(const Color& color)
{
    m_textColor = color;
    Value value = TextAttributes::colorValue(color);
    applyToWholeText(ForegroundColorAttributeName, [&](const Attributes&) { return value; });
}

void TextView::setTextAlignment(TextAttributes::Alignment alignment)
{
    m_alignment = alignment;
    // The alignment is merged into each run's existing paragraph style, so other entries such as
    // "baseWritingDirection" survive. A run without a style gets a new one holding just the
    // alignment.
    applyToWholeText(ParagraphStyleAttributeName, [&](const Attributes& attributes) {
        Dictionary style;
        if (auto existing = attributes.get(ParagraphStyleAttributeName))
            style = existing->dictionaryValue();
        style.set("alignment", Value(static_cast<int64_t>(alignment)));
        return Value(style);
    });
}

// Computes the new value for each run from that run's own attributes. With a red run and a blue
// run, setting the font gives both the new font and leaves one red and the other blue.
void TextView::applyToWholeText(const String& name, const std::function<Value(const Attributes&)>& value)
{
    MutableAttributedString text(m_text);
    // The runs are collected first and written back afterwards, so the text is not changed while
    // it is being enumerated.
    std::vector<std::pair<Range, Attributes>> runs;
    text.enumerateAttributes({ 0, text.length() }, [&](const Attributes& attributes, Range range, bool&) {
        Attributes changed = attributes;
        changed.set(name, value(attributes));
        runs.emplace_back(range, std::move(changed));
    });
    // Each run gets its full set back, since the changed copy already holds the attributes that
    // must be kept.
    for (auto& [range, attributes] : runs)
        text.setAttributes(attributes, range);
    m_text = text;
    textChanged();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

// Clamps the range to the text, which replace relies on. In a text of length 10, {8, 5} becomes
// {8, 2} and {12, 3} becomes {10, 0}. Comparing the length with what remains avoids adding
// location and length, which could overflow.
void TextView::setSelectedRange(Range range)
{
    uint64_t location = std::min(range.location, m_text.length());
    m_selectedRange = { location, std::min(range.length, m_text.length() - location) };
}

void TextView::setTextContainerInset(const EdgeInsets& inset)
{
    m_textContainerInset = inset;
    trackViewSize();
    textChanged();
}

// Copies the view's size, less the insets, into whichever container dimensions track the view; the
// others keep their own value. Insets larger than the view give 0 rather than a negative size.
void TextView::trackViewSize()
{
    Size size = m_textContainer->size();
    Size view = bounds().size;
    if (m_textContainer->widthTracksTextView())
        size.width = std::fmax(0, view.width - m_textContainerInset.left - m_textContainerInset.right);
    if (m_textContainer->heightTracksTextView())
        size.height = std::fmax(0, view.height - m_textContainerInset.top - m_textContainerInset.bottom);
    m_textContainer->setSize(size);
}

Size TextView::textContainerSize()
{
    // Tracked sizes are refreshed on each query, so layout does not depend on an earlier call
    // having done it.
    trackViewSize();
    return m_textContainer->size();
}

void TextView::setFrame(const Rect& frame)
{
    ScrollView::setFrame(frame);
    trackViewSize();
    textChanged();
}

void TextView::setBounds(const Rect& bounds)
{
    // The old size must be read before the base class stores the new bounds. A change of origin
    // alone, as in scrolling, leaves the lines where they are and so skips the new layout.
    Size old = this->bounds().size;
    ScrollView::setBounds(bounds);
    if (!(bounds.size == old)) {
        trackViewSize();
        textChanged();
    }
}

// The rect the lines are laid out in, in bounds space. A container 300 wide with a line padding of
// 5 and a left inset of 0 gives x 5 and width 290.
Rect TextView::textRect()
{
    Size container = textContainerSize();
    double padding = m_textContainer->lineFragmentPadding();
    // A container that does not track its height and was never given one is as high as the text needs.
    double height = container.height > 0 ? container.height : unlimitedHeight;
    return Rect(m_textContainerInset.left + padding, m_textContainerInset.top,
        std::fmax(0, container.width - 2 * padding), height);
}

TextFrame TextView::textFrame()
{
    Rect rect = textRect();
    std::vector<Rect> exclusions;
    for (const auto& path : m_textContainer->exclusionPaths()) {
        Rect r = path.bounds();
        // Container space starts before the line padding.
        r.origin.x -= m_textContainer->lineFragmentPadding();
        exclusions.push_back(r);
    }
    int64_t maximum = m_textContainer->maximumNumberOfLines();
    if (maximum <= 0)
        return TextFrame::create(m_text, rect, exclusions);
    // Only the first lines are kept: lay out, then cut the text after the last line allowed.
    TextFrame full = TextFrame::create(m_text, rect, exclusions);
    if (full.lines().size() <= static_cast<size_t>(maximum))
        return full;
    uint64_t end = full.lines()[static_cast<size_t>(maximum) - 1].range().end();
    // The text is laid out again only up to the end of the last permitted line. With a maximum of
    // 2 and lines covering 0-10, 10-18 and 18-25, the second layout covers 0-18. The lower bound
    // of 1 keeps the range from being empty.
    return TextFrame::create(m_text, rect, exclusions, { 0, std::max<uint64_t>(end, 1) });
}

WritingDirection TextView::baseWritingDirectionForPosition(uint64_t position, bool) const
{
    if (m_text.length()) {
        // The end of the text has no character of its own, so it takes the attributes of the last
        // one.
        const Attributes& attributes = m_text.attributesAt(std::min(position, m_text.length() - 1));
        if (const Value* style = attributes.get(ParagraphStyleAttributeName); style && style->isDictionary()) {
            if (const Value* direction = style->dictionaryValue().get("baseWritingDirection");
                direction && direction->isInteger()) {
                int64_t value = direction->int64Value();
                // A number outside the enum's values is ignored and the view's own direction is
                // used. A stored -1 is in range and is returned as natural, without that fallback.
                if (value >= -1 && value <= 1)
                    return static_cast<WritingDirection>(value);
            }
        }
    }
    return m_baseWritingDirection;
}

void TextView::setBaseWritingDirection(WritingDirection direction)
{
    m_baseWritingDirection = direction;
    textChanged();
}

Rect TextView::caretRectForPosition(uint64_t position)
{
    Rect rect = textRect();
    double lineHeight = std::ceil(m_font.lineHeight());
    TextFrame frame = textFrame();
    uint64_t clamped = std::min(position, m_text.length());
    const auto& lines = frame.lines();
    auto origins = frame.lineOrigins();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        bool last = i + 1 == lines.size();
        // The last line also takes positions beyond its end, which occur when the maximum number
        // of lines has cut the text short.
        if (clamped < line.range().location || (clamped > line.range().end() && !last))
            continue;
        double x = rect.minX() + origins[i].x + line.offsetForStringIndex(clamped);
        // Turns the origin, counted up from the bottom of the rect, into a y counted down from the
        // top of the view. The height must be the one the frame was laid out with, which holds
        // because both come from textRect.
        double baseline = rect.minY() + rect.size.height - origins[i].y;
        double top = baseline - line.ascent();
        // In a right-to-left line the bar lies to the left of the offset instead of to its right.
        if (line.isRightToLeft())
            x -= caretWidth;
        // Keeps the whole bar inside the text rect, so a caret at the far right edge is not cut
        // off. The height is that of the line itself, which may differ from m_font in styled text.
        return Rect(std::fmax(rect.minX(), std::fmin(x, rect.maxX() - caretWidth)), top, caretWidth,
            std::ceil(line.ascent() + line.descent()));
    }
    // No line holds the position: an empty text, where the first character would go.
    TextAttributes::Alignment alignment = m_alignment;
    // An explicit alignment wins; the writing direction is consulted only when the alignment is
    // natural.
    if (alignment == TextAttributes::Alignment::Natural) {
        WritingDirection direction = baseWritingDirectionForPosition(0);
        if (direction != WritingDirection::Natural)
            alignment = direction == WritingDirection::RightToLeft ? TextAttributes::Alignment::Right
                                                                   : TextAttributes::Alignment::Left;
    }
    double x = rect.minX();
    switch (resolvedTextAlignment(alignment)) {
    case TextAttributes::Alignment::Right:
        x = rect.maxX() - caretWidth;
        break;
    case TextAttributes::Alignment::Center:
        // Half the bar lies on each side of the middle: in a rect from 0 to 100 it starts at 49.
        x = rect.midX() - caretWidth / 2;
        break;
    default:
        break;
    }
    return Rect(x, rect.minY(), caretWidth, lineHeight);
}

// Only the width of the argument matters; its height is ignored. An empty text is measured as one
// line of the view's font, so the view does not collapse to its insets.
Size TextView::sizeThatFits(Size size)
{
    double width = size.width > 0 ? size.width : bounds().size.width;
    Size container = m_textContainer->size();
    double padding = m_textContainer->lineFragmentPadding();
    double textWidth = m_textContainer->widthTracksTextView()
        ? width - m_textContainerInset.left - m_textContainerInset.right - 2 * padding
        : container.width - 2 * padding;
    Rect rect(0, 0, std::fmax(0, textWidth), unlimitedHeight);
    TextFrame frame = TextFrame::create(m_text, rect);
    double height = std::ceil(m_font.lineHeight());
    if (!frame.lines().empty()) {
        size_t count = frame.lines().size();
        if (int64_t maximum = m_textContainer->maximumNumberOfLines(); maximum > 0)
            count = std::min(count, static_cast<size_t>(maximum));
        const TextLine& last = frame.lines()[count - 1];
        // Distance from the top of the layout to the bottom of the last counted line. An origin of
        // 9999970 puts the baseline 30 down; with a descent of 3 the text is 33 high, and the
        // default insets of 8 and 8 make the result 49.
        height = unlimitedHeight - frame.lineOrigins()[count - 1].y + last.descent();
    }
    return { width, std::ceil(height + m_textContainerInset.top + m_textContainerInset.bottom) };
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    Size fitted = sizeThatFits({ bounds().size.width, 0 });
    // The content is as wide as the view, so only its height can exceed the bounds and scroll.
    setContentSize({ bounds().size.width, fitted.height });
}

void TextView::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    Rect rect = textRect();
    TextFrame frame = textFrame();
    auto origins = frame.lineOrigins();
    for (size_t i = 0; i < frame.lines().size(); ++i) {
        double baseline = rect.minY() + rect.size.height - origins[i].y;
        // The translation and flip below belong to one line; without the restore they would add up
        // from line to line.
        context->saveGState();
        context->translate(rect.minX() + origins[i].x, baseline);
        // Glyphs are drawn with y pointing up while the view's y points down, so the axis is
        // flipped about the baseline.
        context->scale(1, -1);
        frame.lines()[i].draw(*context, { 0, 0 });
        context->restoreGState();
    }
}

// Returns an owning pointer, which keeps the delegate alive for the length of the call made on it.
// Null covers both no delegate and a delegate that does not implement the selector, so callers
// need one test.
std::shared_ptr<TextViewDelegate> TextView::delegateFor(const char* selector) const
{
    auto delegate = m_delegate.lock();
    return delegate && delegate->respondsToSelector(selector) ? delegate : nullptr;
}

bool TextView::shouldBecomeFirstResponder()
{
    auto delegate = delegateFor(TextViewDelegate::shouldBeginEditingSelector);
    return !delegate || delegate->textViewShouldBeginEditing(*this);
}

void TextView::didBecomeFirstResponder()
{
    if (auto delegate = delegateFor(TextViewDelegate::didBeginEditingSelector))
        delegate->textViewDidBeginEditing(*this);
}

bool TextView::canResignFirstResponder()
{
    // A view that is not being edited has no editing to end, so the delegate is not asked.
    if (!isFirstResponder())
        return true;
    auto delegate = delegateFor(TextViewDelegate::shouldEndEditingSelector);
    return !delegate || delegate->textViewShouldEndEditing(*this);
}

void TextView::didResignFirstResponder()
{
    if (auto delegate = delegateFor(TextViewDelegate::didEndEditingSelector))
        delegate->textViewDidEndEditing(*this);
}

// The single path for typed changes. The delegate may veto before anything is altered; afterwards
// it hears of the selection first and of the text second. The range must lie within the text.
void TextView::replace(Range range, const String& replacement)
{
    if (auto delegate = delegateFor(TextViewDelegate::shouldChangeTextSelector);
        delegate && !delegate->textViewShouldChangeTextInRange(*this, range, replacement))
        return;
    MutableAttributedString text(m_text);
    text.replaceCharacters(range, AttributedString(replacement, typingAttributes()));
    m_text = text;
    // The caret lands after the inserted text: replacing {1, 3} with three units leaves it at 4.
    // Text and selection are both stored before the delegate is told, so it reads the new state.
    m_selectedRange = { range.location + replacement.length(), 0 };
    textChanged();
    if (auto delegate = delegateFor(TextViewDelegate::didChangeSelectionSelector))
        delegate->textViewDidChangeSelection(*this);
    if (auto delegate = delegateFor(TextViewDelegate::didChangeSelector))
        delegate->textViewDidChange(*this);
}

void TextView::insertText(const String& text)
{
    // A selected range is overwritten; an empty one makes this a plain insertion at the caret.
    if (m_editable)
        replace(m_selectedRange, text);
}

void TextView::deleteBackward()
{
    if (!m_editable)
        return;
    Range range = m_selectedRange;
    if (!range.length) {
        // At the start of the text there is nothing to delete, and the delegate is not asked.
        if (!range.location)
            return;
        const String& string = m_text.string();
        // A surrogate pair is removed whole, as half of it would not be a valid character. With
        // one letter followed by a pair and the caret at 3, the range becomes {1, 2}; after an
        // ordinary letter at 3 it is {2, 1}.
        uint64_t length = range.location >= 2 && isLowSurrogate(string.characterAt(range.location - 1))
                && isHighSurrogate(string.characterAt(range.location - 2))
            ? 2
            : 1;
        range = { range.location - length, length };
    }
    replace(range, String(""));
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    // A tap focuses an editable view; a drag is the scroll view's.
    if (!isDragging() && m_editable && !touches.empty() && pointInside(touches.front()->locationInView(this))) {
        becomeFirstResponder();
        return;
    }
    ScrollView::touchesEnded(touches, event);
}

} // namespace pf
