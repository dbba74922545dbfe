#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/TextFrame.h"
#include "platform/runtime/Protocol.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextContainer.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <optional>

namespace pf {

class TextView;

// The writing directions: natural follows the text's first strong character.
enum class WritingDirection : int64_t { Natural = -1, LeftToRight = 0, RightToLeft = 1 };

// The data a text view recognises in its text, recorded for whoever links it.
enum DataDetectorTypes : uint64_t {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1 << 0,
    DataDetectorTypeLink = 1 << 1,
    DataDetectorTypeAddress = 1 << 2,
    DataDetectorTypeCalendarEvent = 1 << 3,
    DataDetectorTypeAll = UINT64_MAX,
};

// What a text view asks and tells. Every operation is optional: the text view asks respondsToSelector with the
// operation's selector before each call and leaves out the ones the delegate does not implement, so a delegate
// answers true exactly for the selectors of the operations it overrides.
class TextViewDelegate {
public:
    static constexpr const char* protocolName = "TextViewDelegate";
    static constexpr const char* shouldBeginEditingSelector = "textViewShouldBeginEditing:";
    static constexpr const char* didBeginEditingSelector = "textViewDidBeginEditing:";
    static constexpr const char* shouldEndEditingSelector = "textViewShouldEndEditing:";
    static constexpr const char* didEndEditingSelector = "textViewDidEndEditing:";
    static constexpr const char* shouldChangeTextSelector = "textView:shouldChangeTextInRange:replacementText:";
    static constexpr const char* didChangeSelector = "textViewDidChange:";
    static constexpr const char* didChangeSelectionSelector = "textViewDidChangeSelection:";
    // The protocol with its operations, all optional instance operations, registered on first use.
    static ProtocolRef protocol();

    virtual ~TextViewDelegate() = default;
    virtual bool respondsToSelector(const String&) const { return false; }

    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual bool textViewShouldChangeTextInRange(TextView&, Range, const String&) { return true; }
    virtual void textViewDidChange(TextView&) { }
    virtual void textViewDidChangeSelection(TextView&) { }
};

// Scrollable, editable, multi-line text. The text is laid out in the text container: the bounds less the text-
// container inset (8 points at the top and the bottom) while the container tracks the view, its own size otherwise,
// with the container's line padding at both ends of each line, around its exclusion paths and limited to its
// maximum number of lines. Typing goes to it while it is first responder (it can be while editable): each change is
// asked of the delegate (should-change) and then told (did-change). Text set from code tells the delegate nothing.
// The content size follows the text after each layout. Main thread only.
class TextView : public ScrollView, public KeyInput {
public:
    explicit TextView(const Rect& frame = {}, std::shared_ptr<TextContainer> = nullptr);
    static std::shared_ptr<TextView> create(const Rect& frame = {});

    String text() const { return m_text.string(); }
    virtual void setText(const String&);
    // The text as set; plain text carries the view's font and colour.
    const AttributedString& attributedText() const { return m_text; }
    virtual void setAttributedText(const AttributedString&);
    // The font and colour of plain text and of typed characters. The system font at 12 points, black.
    const Font& font() const { return m_font; }
    void setFont(const Font&);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color&);
    TextAttributes::Alignment textAlignment() const { return m_alignment; } // natural
    void setTextAlignment(TextAttributes::Alignment);

    bool isEditable() const { return m_editable; }
    void setEditable(bool);
    uint64_t dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(uint64_t types) { m_dataDetectorTypes = types; }
    Range selectedRange() const { return m_selectedRange; }
    void setSelectedRange(Range);

    const std::shared_ptr<TextContainer>& textContainer() const { return m_textContainer; }
    const EdgeInsets& textContainerInset() const { return m_textContainerInset; }
    virtual void setTextContainerInset(const EdgeInsets&);
    // The text container's size as the layout uses it: tracked dimensions follow the bounds less the inset.
    Size textContainerSize();

    // The drawing modes scrolling changes, recorded: the view's tiled drawing and its layout manager's
    // non-contiguous layout (both on from the start).
    bool usesTiledViews() const { return m_usesTiledViews; }
    void setUsesTiledViews(bool uses) { m_usesTiledViews = uses; }
    bool allowsNonContiguousLayout() const { return m_allowsNonContiguousLayout; }
    void setAllowsNonContiguousLayout(bool allows) { m_allowsNonContiguousLayout = allows; }

    // Positions are UTF-16 indices of the text.
    uint64_t beginningOfDocument() const { return 0; }
    uint64_t endOfDocument() const { return m_text.length(); }
    // A 2-point-wide bar one line of the font high, in bounds space: at the leading edge of the character at the
    // position, or where the first character would go in an empty text (the alignment's side; natural follows the
    // base writing direction, else the application's layout direction).
    Rect caretRectForPosition(uint64_t position);
    // The direction set for the paragraph at the position (the paragraph style's "baseWritingDirection", else the
    // direction last given to setBaseWritingDirection); natural when neither says.
    WritingDirection baseWritingDirectionForPosition(uint64_t position, bool forward = true) const;
    void setBaseWritingDirection(WritingDirection);

    // The given width (the current one when 0) and the height of the laid-out text with the insets, rounded up.
    Size sizeThatFits(Size) override;

    std::shared_ptr<TextViewDelegate> delegate() const { return m_delegate.lock(); }
    virtual void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The lines as laid out now, and the rect of the container they are placed in (bounds space).
    TextFrame textFrame();

    bool canBecomeFirstResponder() override { return m_editable; }
    bool canResignFirstResponder() override;
    bool hasText() const override { return m_text.length() != 0; }
    void insertText(const String&) override;
    void deleteBackward() override;

    void setFrame(const Rect&) override;
    void setBounds(const Rect&) override;
    void layoutSubviews() override;
    void drawRect(const Rect&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    String className() const override { return "TextView"; }

protected:
    bool shouldBecomeFirstResponder() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    // The delegate when it implements the selector.
    std::shared_ptr<TextViewDelegate> delegateFor(const char* selector) const;
    void replace(Range, const String&);
    void textChanged();
    // Sets one attribute over the whole text, keeping every other attribute of each run.
    void applyToWholeText(const String& name, const std::function<Value(const Attributes&)>& value);
    void trackViewSize();
    Rect textRect();
    Attributes typingAttributes() const;

    AttributedString m_text;
    Font m_font;
    Color m_textColor { Color::black() };
    TextAttributes::Alignment m_alignment { TextAttributes::Alignment::Natural };
    bool m_editable { true };
    uint64_t m_dataDetectorTypes { DataDetectorTypeNone };
    Range m_selectedRange;
    std::shared_ptr<TextContainer> m_textContainer;
    EdgeInsets m_textContainerInset { 8, 0, 8, 0 };
    bool m_usesTiledViews { true };
    bool m_allowsNonContiguousLayout { true };
    WritingDirection m_baseWritingDirection { WritingDirection::Natural };
    std::weak_ptr<TextViewDelegate> m_delegate;
};

} // namespace pf
