#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/Control.h"
#include "platform/ui/KeyInput.h"

#include <memory>
#include <optional>

namespace pf {

class TextField;

// What a text field asks and tells. The questions answer none when the delegate does not implement them, which
// means yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual std::optional<bool> textFieldShouldBeginEditing(TextField&) { return std::nullopt; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual std::optional<bool> textFieldShouldEndEditing(TextField&) { return std::nullopt; }
    virtual void textFieldDidEndEditing(TextField&) { }
    virtual std::optional<bool> textFieldShouldChangeCharactersInRange(TextField&, Range, const String&)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldClear(TextField&) { return std::nullopt; }
    virtual std::optional<bool> textFieldShouldReturn(TextField&) { return std::nullopt; }
};

enum class TextBorderStyle : int64_t { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
// When the clear button and the left view show.
enum class TextFieldViewMode : int64_t { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
// The keyboard's input traits, recorded for whoever shows the keyboard.
enum class TextAutocorrectionType : int64_t { Default = 0, No = 1, Yes = 2 };
enum class TextAutocapitalizationType : int64_t { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class ReturnKeyType : int64_t { Default = 0, Go = 1, Google = 2, Join = 3, Next = 4, Route = 5, Search = 6 };

// One line of editable text. A tap focuses it (becomeFirstResponder); typing goes to it while it is first
// responder, each change asked of the delegate first and announced as EditingChanged; a tap on the clear button
// empties it (when the delegate agrees) and then focuses it as any tap would. Geometry comes from the overridable
// rect operations, drawing from drawTextInRect and drawPlaceholderInRect, each drawing its text from the top of its
// rect. Main thread only.
class TextField : public Control, public KeyInput {
public:
    using Alignment = TextAttributes::Alignment;

    explicit TextField(const Rect& frame = {});
    static std::shared_ptr<TextField> create(const Rect& frame = {});

    // Empty, never null, from the start.
    virtual String text() const { return m_text; }
    virtual void setText(const String&);
    const Font& font() const { return m_font; } // the system font at 12 points
    void setFont(const Font&);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color&);
    Alignment textAlignment() const { return m_alignment; } // natural
    void setTextAlignment(Alignment);
    // Null until set.
    const String& placeholder() const { return m_placeholder; }
    void setPlaceholder(const String&);
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle);
    // Drawn over the border rect, behind the text, only without a border style. Null until set.
    const std::shared_ptr<Image>& background() const { return m_background; }
    void setBackground(std::shared_ptr<Image>);

    TextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode);
    std::shared_ptr<View> leftView() const { return m_leftView; }
    void setLeftView(std::shared_ptr<View>);
    TextFieldViewMode leftViewMode() const { return m_leftViewMode; }
    void setLeftViewMode(TextFieldViewMode);

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    TextAutocorrectionType autocorrectionType() const { return m_autocorrection; }
    void setAutocorrectionType(TextAutocorrectionType type) { m_autocorrection = type; }
    TextAutocapitalizationType autocapitalizationType() const { return m_autocapitalization; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { m_autocapitalization = type; }
    ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKey = type; }
    bool enablesReturnKeyAutomatically() const { return m_enablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool enables) { m_enablesReturnKeyAutomatically = enables; }

    // Between becoming first responder and resigning it.
    bool isEditing() const { return m_editing; }
    bool isClearButtonShown() const { return shows(m_clearButtonMode) && !m_text.isEmpty(); }
    bool isLeftViewShown() const { return m_leftView && shows(m_leftViewMode); }

    // The whole bounds.
    virtual Rect borderRectForBounds(const Rect& bounds);
    // One line of the font, centred vertically, between the left view (or the left edge) and the clear button (or
    // the right edge), 7 points in from each when there is a border.
    virtual Rect textRectForBounds(const Rect& bounds);
    virtual Rect editingRectForBounds(const Rect& bounds) { return textRectForBounds(bounds); }
    virtual Rect placeholderRectForBounds(const Rect& bounds) { return textRectForBounds(bounds); }
    // The left view's own size, at the left edge, centred vertically.
    virtual Rect leftViewRectForBounds(const Rect& bounds);
    // 19 points square, 6 points in from the right edge, centred vertically.
    virtual Rect clearButtonRectForBounds(const Rect& bounds);
    // The placeholder in a light grey, in the field's font and alignment.
    virtual void drawPlaceholderInRect(const Rect&);
    virtual void drawTextInRect(const Rect&);
    void drawRect(const Rect&) override;
    void layoutSubviews() override;

    // Editable while enabled.
    bool canBecomeFirstResponder() override { return isEnabled(); }
    bool canResignFirstResponder() override;

    bool hasText() const override { return !m_text.isEmpty(); }
    void insertText(const String&) override;
    void deleteBackward() override;

    void endTrackingWithTouch(Touch&, const Event&) override;
    String className() const override { return "TextField"; }

protected:
    bool shouldBecomeFirstResponder() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool shows(TextFieldViewMode mode) const
    {
        return mode == TextFieldViewMode::Always || (mode == TextFieldViewMode::WhileEditing && m_editing)
            || (mode == TextFieldViewMode::UnlessEditing && !m_editing);
    }
    // Asks the delegate, then replaces and announces the change.
    void replace(Range, const String&);
    void clear();
    void changed();

    String m_text { "" };
    Font m_font;
    Color m_textColor { Color::black() };
    Alignment m_alignment { Alignment::Natural };
    String m_placeholder;
    TextBorderStyle m_borderStyle { TextBorderStyle::None };
    std::shared_ptr<Image> m_background;
    TextFieldViewMode m_clearButtonMode { TextFieldViewMode::Never };
    std::shared_ptr<View> m_leftView;
    TextFieldViewMode m_leftViewMode { TextFieldViewMode::Never };
    std::weak_ptr<TextFieldDelegate> m_delegate;
    TextAutocorrectionType m_autocorrection { TextAutocorrectionType::Default };
    TextAutocapitalizationType m_autocapitalization { TextAutocapitalizationType::None };
    ReturnKeyType m_returnKey { ReturnKeyType::Default };
    bool m_enablesReturnKeyAutomatically { false };
    bool m_editing { false };
};

// How text drawn in a rect lines up for an alignment: natural follows the application's layout direction.
TextAttributes::Alignment resolvedTextAlignment(TextAttributes::Alignment);

} // namespace pf
