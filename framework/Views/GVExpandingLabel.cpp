/*
 * Cuts a text to a line limit and works out at each layout whether a more button is needed and
 * where it goes. The setters and the button's tap update the state and the text container, then
 * ask for a layout; the measuring waits for layoutSubviews. There a collapsed label with a button
 * compares the text's full and limited heights, then either hides the button or keeps its
 * rectangle free of text. The direction that setText finds in the text picks the button's side.
 */
#include "framework/Views/GVExpandingLabel.h"

#include "framework/Utilities/AttributedString+GVAdditions.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/text/LanguageIdentification.h"
#include "platform/text/Locale.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Registration, addTarget and removeTarget must all use this same name, or a tap would not find
// its method.
constexpr const char* moreButtonAction = "moreButtonTapped";
constexpr uint64_t rightToLeft = static_cast<uint64_t>(pf::LanguageDirection::RightToLeft);

void registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVExpandingLabel>(
            "GVExpandingLabel", "View", [](pf::ClassBuilder<GVExpandingLabel>& builder) {
                builder.method(moreButtonAction, "v@:", [](GVExpandingLabel& label, const pf::Arguments&) {
                    label.moreButtonTapped();
                    return pf::Value();
                });
            });
    });
}

// Going through float first drops tiny excesses left by double arithmetic: 40.0000000001 becomes
// 40 and stays 40, where a plain ceil would give 41.
double ceilInSinglePrecision(double value)
{
    return std::ceil(static_cast<float>(value));
}

} // namespace

GVExpandingLabel::GVExpandingLabel(const pf::Rect& frame)
    : pf::View(frame)
    , m_gradientLayer(pf::GradientLayer::create())
    , m_gradientClearColor(pf::Color::grey(1, 0.1))
    , m_gradientSemiClearColor(pf::Color::grey(1, 0.33))
    , m_gradientSolidColor(pf::Color::grey(1, 1))
    , m_textView(pf::TextView::create(bounds()))
{
    registerClass();
    setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    setContentMode(pf::ViewContentMode::Top);
    setAutoresizesSubviews(true);

    m_textView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    m_textView->setScrollEnabled(false);
    m_textView->setEditable(false);
    m_textView->textContainer()->setLineBreakMode(pf::TextAttributes::LineBreak::TruncateTail);
    // With no padding or insets, fitting heights measure the text alone, and the label's
    // coordinates match the container's, which layoutSubviews relies on when it uses the button's
    // frame as an exclusion path.
    m_textView->textContainer()->setLineFragmentPadding(0);
    m_textView->setTextContainerInset({});
    m_textView->setContentInset({});
    m_textView->setBackgroundColor(pf::Color::clear());
    m_textView->setDataDetectorTypes(
        pf::DataDetectorTypePhoneNumber | pf::DataDetectorTypeLink | pf::DataDetectorTypeAddress);
    m_textView->setTextAlignment(pf::TextAttributes::Alignment::Left);
}

std::shared_ptr<GVExpandingLabel> GVExpandingLabel::create(const pf::Rect& frame)
{
    auto label = std::make_shared<GVExpandingLabel>(frame);
    label->addSubview(label->m_textView);
    return label;
}

void GVExpandingLabel::setText(const pf::String& text)
{
    // Attributes or a mode set since the last call do not restyle an equal text, because it
    // returns here; setting null first lets the same text through again.
    if (!text.isNull() && !m_text.isNull() && text == m_text)
        return;
    m_text = text;
    if (!text.isNull()) {
        // In the detecting modes a text without HTML takes the plain branch, so mode 8 leaves the
        // blanks around a plain text alone.
        bool html = m_textMode == TextModeHTML
            || ((m_textMode == TextModeDetectHTML || m_textMode == TextModeDetectHTMLTrimmed)
                && String_GVAdditions::hasHTML(text));
        pf::AttributedString shown;
        if (html) {
            auto read = AttributedString_GVAdditions::safeAttributedStringWithHTML(text, m_textAttributes);
            // HTML that cannot be read shows as an empty text, not as raw markup.
            shown = read ? pf::AttributedString(*read) : pf::AttributedString(pf::String(""), pf::Attributes());
            if (m_textMode == TextModeDetectHTMLTrimmed)
                shown = AttributedString_GVAdditions::
                    attributedStringByTrimmingWhitespaceNewlinesAndObjectReplacementCharacters(shown);
        } else {
            shown = pf::AttributedString(text, m_textAttributes.value_or(pf::Attributes()));
        }
        m_textView->setAttributedText(shown);
        // The language is judged from what the text view holds, after HTML has been read, so tags
        // do not sway the guess.
        pf::String language = pf::likelyLanguage(m_textView->text());
        m_languageDirection = static_cast<uint64_t>(pf::Locale::characterDirectionForLanguage(language));
    } else {
        m_textView->setText(pf::String());
        m_languageDirection = static_cast<uint64_t>(pf::LanguageDirection::LeftToRight);
    }
    m_textView->setTextAlignment(m_languageDirection == rightToLeft ? pf::TextAttributes::Alignment::Right
                                                                    : pf::TextAttributes::Alignment::Left);
    setNeedsLayout();
}

void GVExpandingLabel::showMoreButton(bool shown)
{
    if (m_moreButton)
        m_moreButton->setHidden(!shown);
}

// Collapsing again is harmless and reapplies the line limit. The delegate hears only of a real
// change from collapsed to expanded, and last, when the state is already set but the layout is
// still pending.
void GVExpandingLabel::setExpanded(bool expanded)
{
    bool wasExpanded = m_expanded;
    m_expanded = expanded;
    auto& container = *m_textView->textContainer();
    if (!expanded) {
        container.setMaximumNumberOfLines(m_numberOfLines);
        showMoreButton(true);
        setNeedsLayout();
        return;
    }
    container.setMaximumNumberOfLines(0);
    // The hidden button's rectangle would otherwise remain as a hole in the full text.
    container.setExclusionPaths({});
    showMoreButton(false);
    setNeedsLayout();
    if (!wasExpanded) {
        if (auto delegate = m_delegate.lock())
            delegate->expandingLabelShouldExpand(*this);
    }
}

// Null just removes the old button. The label still collapses, and without a button layoutSubviews
// never lifts the line limit.
void GVExpandingLabel::setMoreButton(std::shared_ptr<pf::Button> button)
{
    if (m_moreButton) {
        // Without this, a button still held elsewhere would go on expanding this label.
        m_moreButton->removeTarget(this, moreButtonAction, pf::ControlEventTouchUpInside);
        m_moreButton->removeFromSuperview();
    }
    m_moreButton = std::move(button);
    if (m_moreButton) {
        addSubview(m_moreButton);
        // shared_from_this needs a label already owned by a shared_ptr, so this cannot run from
        // the constructor.
        m_moreButton->addTarget(shared_from_this(), moreButtonAction, pf::ControlEventTouchUpInside);
    }
    setExpanded(false);
}

void GVExpandingLabel::moreButtonTapped()
{
    setExpanded(true);
}

// While expanded the number is only stored, and the next collapse applies it. Zero means no limit.
void GVExpandingLabel::setNumberOfLines(uint64_t lines)
{
    m_numberOfLines = lines;
    if (m_expanded)
        return;
    m_textView->textContainer()->setMaximumNumberOfLines(lines);
    setNeedsLayout();
}

void GVExpandingLabel::setHasGradient(bool hasGradient)
{
    m_hasGradient = hasGradient;
    m_textView->layer().setMask(hasGradient ? m_gradientLayer : nullptr);
    setNeedsLayout();
}

void GVExpandingLabel::setGradientHeight(double height)
{
    m_gradientHeight = height;
    setNeedsLayout();
}

// Measures with the container's current line limit and exclusion paths, so a collapsed label gives
// its cut height and an expanded one the whole.
double GVExpandingLabel::heightForWidth(double width)
{
    pf::Size fitting = m_textView->sizeThatFits({ width, std::numeric_limits<float>::max() });
    return ceilInSinglePrecision(fitting.height);
}

void GVExpandingLabel::layoutSubviews()
{
    pf::View::layoutSubviews();
    pf::Rect bounds = this->bounds();
    auto& container = *m_textView->textContainer();
    bool collapsedWithButton = m_moreButton && !m_expanded;

    if (collapsedWithButton) {
        pf::Size unbounded { bounds.size.width, std::numeric_limits<float>::max() };
        // The path left by the previous layout would push text onto further lines and falsify both
        // measurements.
        container.setExclusionPaths({});
        container.setMaximumNumberOfLines(0);
        double full = m_textView->sizeThatFits(unbounded).height;
        container.setMaximumNumberOfLines(m_numberOfLines);
        double limited = m_textView->sizeThatFits(unbounded).height;
        // Both sides are whole numbers, so this tests equality. With 20-point lines and a limit of
        // 2, three lines give 60 against 40 and keep the button; two lines give 40 twice and hide
        // it.
        if (std::fabs(ceilInSinglePrecision(full) - ceilInSinglePrecision(limited)) < DBL_EPSILON) {
            m_fitsWithinLineLimit = true;
            container.setMaximumNumberOfLines(0);
            showMoreButton(false);
        } else if (m_fitsWithinLineLimit) {
            // Runs only when a text that used to fit no longer does; otherwise the button is
            // already as setExpanded left it.
            m_fitsWithinLineLimit = false;
            container.setMaximumNumberOfLines(m_numberOfLines);
            showMoreButton(true);
        }
    }

    if (collapsedWithButton && !m_fitsWithinLineLimit) {
        pf::Rect frame = m_moreButton->frame();
        // The last line ends at the left in right-to-left text. Otherwise a 60-point button in a
        // 300-point label gets x 240.
        frame.origin.x = m_languageDirection == rightToLeft ? 0 : bounds.size.width - frame.size.width;
        // The limit is back and the exclusions are still empty here, so this height is the bottom
        // of the last visible line: 40 less an 18-point button gives y 22.
        frame.origin.y = heightForWidth(bounds.size.width) - frame.size.height;
        m_moreButton->setFrame(frame);
        container.setExclusionPaths({ pf::Path::rect(frame) });
    } else {
        container.setExclusionPaths({});
    }

    if (m_hasGradient)
        layOutGradient();
}

void GVExpandingLabel::layOutGradient()
{
    pf::Rect bounds = this->bounds();
    // A label with no height has nothing to fade; its fraction stays finite.
    double g = bounds.size.height > 0 ? m_gradientHeight / bounds.size.height : 0;
    auto single = [](double value) { return static_cast<double>(static_cast<float>(value)); };
    // For a height of 110 and a fade of 22, g is 0.2 and the stops fall at 0, 0.8, about 0.933 and
    // 0.983. The mask's alpha drops from 1 through 0.33 to 0.1, so the last stretch stays faintly
    // visible; when expanded, all four colours are solid and nothing fades.
    m_gradientLayer->setLocations({ 0, single(1 - g), single(1 - g / 3), single(1 - g / 12) });
    if (m_expanded)
        m_gradientLayer->setColors(
            { m_gradientSolidColor, m_gradientSolidColor, m_gradientSolidColor, m_gradientSolidColor });
    else
        m_gradientLayer->setColors(
            { m_gradientSolidColor, m_gradientSolidColor, m_gradientSemiClearColor, m_gradientClearColor });
    m_gradientLayer->setFrame(bounds);
}

pf::Value GVExpandingLabel::valueForKey(const pf::String& key) const
{
    if (key == "text")
        return m_text.isNull() ? pf::Value() : pf::Value(m_text);
    if (key == "moreButton")
        return m_moreButton ? pf::Value(std::static_pointer_cast<pf::Object>(m_moreButton)) : pf::Value();
    return pf::View::valueForKey(key);
}
