#pragma once

#include "framework/Views/GVExpandingLabelDelegate.h"
#include "platform/graphics/Color.h"
#include "platform/text/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>

// A text, plain or HTML, shown in a text view cut to numberOfLines lines while collapsed, with a more button at the
// end of the last line (the text flows around it) and, with hasGradient, its last gradientHeight points fading out
// through a mask on the text view. The label starts expanded; setting a more button collapses it, and a tap on the
// button expands it to the whole text and tells the delegate. A collapsed text that fits in its lines hides the
// button and drops the limit until a narrower width no longer lets it fit. Main thread only.
class GVExpandingLabel : public pf::View {
public:
    // How setText: reads the text.
    enum TextMode : int64_t {
        TextModeHTML = 2, // always as HTML
        TextModeDetectHTML = 4, // as HTML when it holds any
        TextModeDetectHTMLTrimmed = 8, // the same, and HTML is trimmed of blanks at both ends
    };

    // The label with its text view as its subview (which the constructor cannot add: the label is not yet shared).
    static std::shared_ptr<GVExpandingLabel> create(const pf::Rect& frame = {});
    explicit GVExpandingLabel(const pf::Rect& frame = {});

    const pf::String& text() const { return m_text; }
    // A text equal to the current one is ignored (a null one never is). The text view shows the text as textMode
    // reads it, aligned to the right when its likely language runs right to left.
    void setText(const pf::String&);
    const std::optional<pf::Attributes>& textAttributes() const { return m_textAttributes; }
    void setTextAttributes(std::optional<pf::Attributes> attributes) { m_textAttributes = std::move(attributes); }
    const std::shared_ptr<pf::TextView>& textView() const { return m_textView; }
    const std::shared_ptr<pf::Button>& moreButton() const { return m_moreButton; }
    // The old button loses the label's action and leaves it; the new one is added with the action
    // moreButtonTapped (touch up inside). Then the label collapses.
    void setMoreButton(std::shared_ptr<pf::Button>);
    uint64_t numberOfLines() const { return m_numberOfLines; } // 2
    // Takes effect at once while collapsed.
    void setNumberOfLines(uint64_t);
    int64_t textMode() const { return m_textMode; } // 8
    // Applies to the next changed text.
    void setTextMode(int64_t mode) { m_textMode = mode; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool);
    bool hasGradient() const { return m_hasGradient; }
    // The gradient layer becomes (or stops being) the text view's mask.
    void setHasGradient(bool);
    double gradientHeight() const { return m_gradientHeight; } // 22
    void setGradientHeight(double);
    std::shared_ptr<GVExpandingLabelDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVExpandingLabelDelegate>& delegate) { m_delegate = delegate; }
    bool fitsWithinLineLimit() const { return m_fitsWithinLineLimit; }
    void setFitsWithinLineLimit(bool fits) { m_fitsWithinLineLimit = fits; }
    // 1 left to right, 2 right to left (0 when the text's language is unknown).
    uint64_t languageDirection() const { return m_languageDirection; }
    void setLanguageDirection(uint64_t direction) { m_languageDirection = direction; }
    bool isScrollEnabled() const { return m_textView->isScrollEnabled(); }
    void setScrollEnabled(bool enabled) { m_textView->setScrollEnabled(enabled); }

    const std::shared_ptr<pf::GradientLayer>& gradientLayer() const { return m_gradientLayer; }

    void moreButtonTapped();
    // The text view's fitting height for the width, rounded up to a whole number in single precision.
    double heightForWidth(double width);
    void layoutSubviews() override;

    // "text" and "moreButton" besides the view's keys.
    pf::Value valueForKey(const pf::String& key) const override;
    pf::String className() const override { return "GVExpandingLabel"; }

private:
    void showMoreButton(bool shown);
    void layOutGradient();

    std::shared_ptr<pf::GradientLayer> m_gradientLayer;
    pf::Color m_gradientClearColor;
    pf::Color m_gradientSemiClearColor;
    pf::Color m_gradientSolidColor;
    bool m_expanded { true };
    bool m_hasGradient { false };
    bool m_fitsWithinLineLimit { false };
    std::shared_ptr<pf::TextView> m_textView;
    pf::String m_text;
    std::optional<pf::Attributes> m_textAttributes;
    uint64_t m_numberOfLines { 2 };
    int64_t m_textMode { TextModeDetectHTMLTrimmed };
    std::shared_ptr<pf::Button> m_moreButton;
    double m_gradientHeight { 22 };
    std::weak_ptr<GVExpandingLabelDelegate> m_delegate;
    uint64_t m_languageDirection { 1 };
};
