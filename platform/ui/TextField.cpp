/*
 * Draws and edits a single line of text, with an optional border, image, left view and clear
 * button. Setters store a value and call changed, which requests both drawing and layout. Typing,
 * deleting and clearing ask the delegate before touching m_text, then send EditingChanged. Focus
 * changes flip m_editing, which the view modes consult, so the same rect operations give different
 * results while editing. Drawing and hit testing share those rect operations, which keeps the
 * clear button's picture and its touch area together.
 */
#include "platform/ui/TextField.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextDrawing.h"
#include "platform/ui/Application.h"
#include "platform/ui/Touch.h"

#include <cmath>

namespace pf {

namespace {

    constexpr double borderPadding = 7;
    constexpr double clearButtonSide = 19;
    constexpr double clearButtonInset = 6;

    TextDrawing::Alignment drawingAlignment(TextAttributes::Alignment alignment)
    {
        // Natural is resolved to Left or Right first, so it does not fall to the default case as
        // itself.
        switch (resolvedTextAlignment(alignment)) {
        case TextAttributes::Alignment::Center:
            return TextDrawing::Alignment::Center;
        case TextAttributes::Alignment::Right:
            return TextDrawing::Alignment::Right;
        default:
            return TextDrawing::Alignment::Left;
        }
    }

    // The UTF-16 length of the last character of the text: 2 for a surrogate pair.
    uint64_t lastCharacterLength(const String& text)
    {
        uint64_t length = text.length();
        if (length >= 2) {
            // Both halves must match: an unpaired surrogate at the end counts as one unit.
            char16_t low = text.characterAt(length - 1), high = text.characterAt(length - 2);
            if (low >= 0xDC00 && low <= 0xDFFF && high >= 0xD800 && high <= 0xDBFF)
                return 2;
        }
        return length ? 1 : 0;
    }

} // namespace

TextAttributes::Alignment resolvedTextAlignment(TextAttributes::Alignment alignment)
{
    if (alignment != TextAttributes::Alignment::Natural)
        return alignment;
    return Application::sharedApplication()->userInterfaceLayoutDirection() == LayoutDirection::RightToLeft
        ? TextAttributes::Alignment::Right
        : TextAttributes::Alignment::Left;
}

TextField::TextField(const Rect& frame)
    : Control(frame)
    , m_font(Font::systemFont(12))
{
    // Not opaque, because drawRect fills no background: without an image, whatever lies behind the
    // field shows around the text.
    setOpaque(false);
    setContentMode(ViewContentMode::Redraw);
}

std::shared_ptr<TextField> TextField::create(const Rect& frame)
{
    return std::make_shared<TextField>(frame);
}

void TextField::changed()
{
    // Layout is needed as well as drawing, since layoutSubviews is what adds, places or removes
    // the left view when a mode or the editing state changes.
    setNeedsDisplay();
    setNeedsLayout();
}

void TextField::setText(const String& text)
{
    // Null becomes empty to keep m_text non-null. Setting text from code neither asks the delegate
    // nor sends EditingChanged, unlike the editing operations.
    m_text = text.isNull() ? String("") : text;
    changed();
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    changed();
}

void TextField::setTextColor(const Color& color)
{
    m_textColor = color;
    changed();
}

void TextField::setTextAlignment(Alignment alignment)
{
    m_alignment = alignment;
    changed();
}

void TextField::setPlaceholder(const String& placeholder)
{
    m_placeholder = placeholder;
    changed();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    m_borderStyle = style;
    changed();
}

void TextField::setBackground(std::shared_ptr<Image> background)
{
    m_background = std::move(background);
    changed();
}

void TextField::setClearButtonMode(TextFieldViewMode mode)
{
    m_clearButtonMode = mode;
    changed();
}

void TextField::setLeftView(std::shared_ptr<View> view)
{
    // The old view must go now, because layoutSubviews knows only the current m_leftView and would
    // leave the old one behind. The new view is added at the next layout, if its mode shows it.
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    changed();
}

void TextField::setLeftViewMode(TextFieldViewMode mode)
{
    m_leftViewMode = mode;
    changed();
}

Rect TextField::borderRectForBounds(const Rect& bounds)
{
    return bounds;
}

Rect TextField::textRectForBounds(const Rect& bounds)
{
    // For bounds 200 by 30 at the origin, with a border, a 20 point wide left view and the clear
    // button shown, left is 20 and right is 200 - 6 - 19 = 175. The text then starts at 27 and is
    // 175 - 20 - 14 = 141 wide.
    double left = isLeftViewShown() ? leftViewRectForBounds(bounds).maxX() : bounds.minX();
    double right = isClearButtonShown() ? clearButtonRectForBounds(bounds).minX() : bounds.maxX();
    double padding = m_borderStyle == TextBorderStyle::None ? 0 : borderPadding;
    // Rounded up so that a fractional line height still fits in the rect; the offset below is
    // rounded to a whole point.
    double lineHeight = std::ceil(m_font.lineHeight());
    double y = bounds.minY() + std::round((bounds.size.height - lineHeight) / 2);
    return Rect(left + padding, y, right - left - 2 * padding, lineHeight);
}

Rect TextField::leftViewRectForBounds(const Rect& bounds)
{
    if (!m_leftView)
        return Rect(bounds.minX(), bounds.midY(), 0, 0);
    Size size = m_leftView->frame().size;
    return Rect(
        bounds.minX(), bounds.minY() + std::round((bounds.size.height - size.height) / 2), size.width, size.height);
}

Rect TextField::clearButtonRectForBounds(const Rect& bounds)
{
    return Rect(bounds.maxX() - clearButtonInset - clearButtonSide,
        bounds.minY() + std::round((bounds.size.height - clearButtonSide) / 2), clearButtonSide, clearButtonSide);
}

void TextField::layoutSubviews()
{
    if (!m_leftView)
        return;
    if (isLeftViewShown()) {
        // Adds the view only when it is not already a child, so repeated layouts merely update its
        // frame.
        if (m_leftView->superview().get() != this)
            addSubview(m_leftView);
        m_leftView->setFrame(leftViewRectForBounds(bounds()));
    } else
        m_leftView->removeFromSuperview();
}

void TextField::drawPlaceholderInRect(const Rect& rect)
{
    if (auto* context = GraphicsContext::current())
        TextDrawing::drawInRect(*context, m_placeholder, rect, m_font, Color::grey(0.7), drawingAlignment(m_alignment));
}

void TextField::drawTextInRect(const Rect& rect)
{
    if (auto* context = GraphicsContext::current())
        TextDrawing::drawInRect(*context, m_text, rect, m_font, m_textColor, drawingAlignment(m_alignment));
}

void TextField::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    Rect area = bounds();
    if (m_borderStyle == TextBorderStyle::None && m_background)
        m_background->drawInRect(borderRectForBounds(area));
    if (m_borderStyle != TextBorderStyle::None) {
        Rect border = borderRectForBounds(area);
        context->saveGState();
        context->setStrokeColor(m_borderStyle == TextBorderStyle::Line ? Color::black() : Color::grey(0.6));
        context->setLineWidth(1);
        // A stroke is centred on its path, so a 1 point line needs a half point inset to stay
        // wholly inside the border rect.
        context->strokeRect(
            Rect(border.minX() + 0.5, border.minY() + 0.5, border.size.width - 1, border.size.height - 1));
        context->restoreGState();
    }
    // The placeholder depends on the text alone, so it stays visible during editing until
    // something is typed.
    if (m_text.isEmpty()) {
        if (!m_placeholder.isEmpty())
            drawPlaceholderInRect(placeholderRectForBounds(area));
    } else
        drawTextInRect(m_editing ? editingRectForBounds(area) : textRectForBounds(area));
    if (isClearButtonShown()) {
        // A grey disc with a white cross.
        Rect button = clearButtonRectForBounds(area);
        context->saveGState();
        context->setFillColor(Color::grey(0.7));
        context->fillEllipseInRect(button);
        context->setStrokeColor(Color::white());
        context->setLineWidth(1.5);
        // With the default 19 point button the inset is 5.7, so the cross runs from 5.7 to 13.3 in
        // both directions, inside the disc.
        double inset = button.size.width * 0.3;
        context->moveTo(button.minX() + inset, button.minY() + inset);
        context->addLineTo(button.maxX() - inset, button.maxY() - inset);
        context->moveTo(button.maxX() - inset, button.minY() + inset);
        context->addLineTo(button.minX() + inset, button.maxY() - inset);
        context->strokePath();
        context->restoreGState();
    }
}

bool TextField::shouldBecomeFirstResponder()
{
    // The delegate is held weakly; one that has gone counts as agreeing, like one that gives no
    // answer.
    auto delegate = m_delegate.lock();
    return !delegate || delegate->textFieldShouldBeginEditing(*this).value_or(true);
}

void TextField::didBecomeFirstResponder()
{
    // Set before anyone is told, so the delegate and the action targets already see isEditing as
    // true. didResignFirstResponder follows the same order with false.
    m_editing = true;
    changed();
    if (auto delegate = m_delegate.lock())
        delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
}

bool TextField::canResignFirstResponder()
{
    // Without an editing session there is nothing to end, so the delegate is not asked.
    if (!m_editing)
        return true;
    auto delegate = m_delegate.lock();
    return !delegate || delegate->textFieldShouldEndEditing(*this).value_or(true);
}

void TextField::didResignFirstResponder()
{
    m_editing = false;
    changed();
    if (auto delegate = m_delegate.lock())
        delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
}

void TextField::replace(Range range, const String& replacement)
{
    // The delegate is asked while m_text still holds the old text, and a refusal leaves the field
    // untouched with no event sent.
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldChangeCharactersInRange(*this, range, replacement).value_or(true))
        return;
    String text = m_text;
    // Joins what precedes the range, the replacement and what follows the range: "abcd" with
    // location 1, length 2 and "X" gives "aXd".
    m_text = String(text.substringTo(range.location).characters() + replacement.characters()
        + text.substring(range.end()).characters());
    changed();
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::insertText(const String& text)
{
    // A lone newline stands for the return key: it leaves the text alone and sends
    // EditingDidEndOnExit instead of EditingChanged.
    if (text == String("\n")) {
        if (auto delegate = m_delegate.lock())
            delegate->textFieldShouldReturn(*this);
        sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        return;
    }
    // An empty range at the end of the text, so typing always appends.
    replace({ m_text.length(), 0 }, text);
}

void TextField::deleteBackward()
{
    // Removes a surrogate pair whole: for "a" plus a pair the length is 3, the range is location
    // 1, length 2, and "a" remains. On empty text the delegate is not asked.
    uint64_t last = lastCharacterLength(m_text);
    if (last)
        replace({ m_text.length() - last, last }, String(""));
}

void TextField::clear()
{
    // Clearing has its own delegate question and bypasses replace, so
    // textFieldShouldChangeCharactersInRange is not called.
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldClear(*this).value_or(true))
        return;
    m_text = String("");
    changed();
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::endTrackingWithTouch(Touch& touch, const Event& event)
{
    Control::endTrackingWithTouch(touch, event);
    // Only a touch lifted inside the field counts as a tap; one dragged out neither clears nor
    // focuses.
    Point location = touch.locationInView(this);
    if (!pointInside(location))
        return;
    // Clearing comes before focusing, so when the delegate agrees, the text is already empty by
    // the time editing begins.
    if (isClearButtonShown() && clearButtonRectForBounds(bounds()).contains(location))
        clear();
    becomeFirstResponder();
}

} // namespace pf
