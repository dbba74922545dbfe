/*
 * Lays out and draws the label's text. displayedText fills in the fonts and colours,
 * fontScaleForWidth may shrink them, and linesForWidth turns the result into lines with baselines
 * measured from the top. Sizing, baseline offsets and drawing all go through linesForWidth, so
 * they agree for the same width. Nothing is cached: each query lays the text out again, and each
 * setter ends in changed().
 */
#include "platform/ui/Label.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    constexpr double unlimitedHeight = 1e7;
    const char16_t ellipsis[] = u"\u2026";

    double usableWidth(double width)
    {
        // Zero, negative, infinite and NaN widths all mean no wrapping.
        return width > 0 && std::isfinite(width) ? width : unlimitedHeight;
    }

} // namespace

Label::Label(const Rect& frame)
    : View(frame)
    , m_font(Font::systemFont(17))
{
    setUserInteractionEnabled(false);
    setOpaque(false);
    setContentMode(ViewContentMode::Redraw);
}

std::shared_ptr<Label> Label::create(const Rect& frame)
{
    return std::make_shared<Label>(frame);
}

void Label::changed()
{
    // Any of the settings may alter pixels, layout or size, so all three are invalidated, even
    // when the new value equals the old.
    setNeedsDisplay();
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

std::optional<double> Label::firstBaselineOffsetFromTop()
{
    // Width 0 lays the text out unwrapped, as intrinsicContentSize does, so the offsets belong to
    // that size.
    auto lines = linesForWidth(0);
    if (lines.empty())
        return std::nullopt;
    return lines.front().baseline;
}

std::optional<double> Label::lastBaselineOffsetFromBottom()
{
    auto lines = linesForWidth(0);
    if (lines.empty())
        return std::nullopt;
    // The height is rounded up and the baseline is not, so the rounding ends up below the text:
    // baseline 15.9 and descent 4.2 give height 21 and an offset of 5.1.
    return intrinsicContentSize().height - lines.back().baseline;
}

void Label::setText(const String& text)
{
    m_text = text;
    m_attributedText.reset();
    changed();
}

AttributedString Label::attributedText() const
{
    if (m_attributedText)
        return *m_attributedText;
    // A null text reads as empty here, while text() still reports null.
    return AttributedString(m_text.isNull() ? String("") : m_text, TextAttributes::attributes(m_font, m_textColor));
}

void Label::setAttributedText(const std::optional<AttributedString>& text)
{
    m_attributedText = text;
    // Keeps text() in step with the attributed string. Passing none clears both; an earlier plain
    // text does not come back.
    m_text = text ? text->string() : String();
    changed();
}

void Label::setFont(const Font& font)
{
    m_font = font;
    changed();
}

void Label::setTextColor(const Color& color)
{
    m_textColor = color;
    changed();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    m_highlightedTextColor = std::move(color);
    changed();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    changed();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void Label::setTextAlignment(Alignment alignment)
{
    m_alignment = alignment;
    changed();
}

void Label::setLineBreakMode(LineBreak mode)
{
    m_lineBreak = mode;
    changed();
}

void Label::setNumberOfLines(int64_t lines)
{
    m_numberOfLines = std::max<int64_t>(0, lines);
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
    changed();
}

void Label::setMinimumScaleFactor(double factor)
{
    m_minimumScaleFactor = factor;
    changed();
}

double Label::fontScaleForWidth(double width) const
{
    double minimum = m_minimumScaleFactor;
    // The comparisons are negated so that NaN also ends in a scale of 1.
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1 || !(minimum > 0 && minimum < 1) || !(width > 0)
        || !std::isfinite(width))
        return 1;
    AttributedString text = displayedText();
    if (!text.length())
        return 1;
    double natural = TextLine::create(text).typographicWidth();
    if (!(natural > width))
        return 1;
    // Widths grow almost in proportion to the size; the few steps down cover what rounding in the layout adds.
    double scale = std::fmax(minimum, width / natural);
    // With a natural width of 200, a width of 150 and a minimum of 0.5, the first try is 0.75. If
    // that still measures wider than 150, the next is 0.7425, and so on until it fits, reaches the
    // minimum or has taken 20 steps.
    for (int step = 0; step < 20 && scale > minimum; ++step) {
        if (!(TextLine::create(displayedText(scale)).typographicWidth() > width))
            break;
        scale = std::fmax(minimum, scale * 0.99);
    }
    return scale;
}

void Label::setShadowColor(std::optional<Color> color)
{
    m_shadowColor = std::move(color);
    changed();
}

void Label::setShadowOffset(Size offset)
{
    m_shadowOffset = offset;
    changed();
}

AttributedString Label::displayedText(double fontScale) const
{
    MutableAttributedString text(attributedText());
    Color color = m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor;
    Value font = TextAttributes::fontValue(m_font);
    Value colorValue = TextAttributes::colorValue(color);
    // Collected first and applied after the walk, so that the runs do not change while they are
    // being enumerated.
    std::vector<std::pair<Range, Attributes>> filled;
    text.enumerateAttributes({ 0, text.length() }, [&](const Attributes& attributes, Range range, bool&) {
        Attributes complete = attributes;
        // Each run is scaled from its own size, which keeps proportions: at 0.75, runs of 10 and
        // 20 points become 7.5 and 15. Runs without a font start from the label's.
        if (fontScale != 1) {
            Font own = TextAttributes::fontFrom(complete, m_font);
            complete.set(FontAttributeName, TextAttributes::fontValue(own.fontWithSize(own.pointSize() * fontScale)));
        } else if (!complete.get(FontAttributeName))
            complete.set(FontAttributeName, font);
        // The highlight colour overrides even colours set in the attributed text; the ordinary
        // text colour only fills gaps.
        if (!complete.get(ForegroundColorAttributeName) || (m_highlighted && m_highlightedTextColor))
            complete.set(ForegroundColorAttributeName, colorValue);
        filled.emplace_back(range, std::move(complete));
    });
    for (auto& [range, attributes] : filled)
        text.setAttributes(attributes, range);
    return text;
}

std::vector<Label::PlacedLine> Label::linesForWidth(double width) const
{
    AttributedString text = displayedText(fontScaleForWidth(width));
    std::vector<PlacedLine> placed;
    if (!text.length())
        return placed;
    // The ellipsis takes the look of the last character. The empty check above must come first, as
    // length() - 1 would wrap around on an unsigned zero.
    AttributedString token(ellipsis, text.attributesAt(text.length() - 1));
    bool truncates
        = m_lineBreak != LineBreak::Clip && m_lineBreak != LineBreak::WordWrap && m_lineBreak != LineBreak::CharWrap;
    double limit = usableWidth(width);

    auto lastLine = [&](uint64_t start, double baseline) {
        // Takes everything from start to the end of the text as one line, so that truncation has
        // the leftover text to cut. If no truncated line can be made, the full line is kept.
        TextLine line = TextLine::create(text, { start, text.length() - start });
        if (truncates && line.typographicWidth() > limit) {
            if (auto cut = line.truncated(limit, token))
                line = *cut;
        }
        placed.push_back({ std::move(line), baseline });
    };

    if (m_numberOfLines == 1) {
        // A single line needs no frame: it holds the whole text, and its ascent as baseline puts
        // the top of the text at 0.
        TextLine probe = TextLine::create(text);
        lastLine(0, probe.ascent());
        return placed;
    }
    TextFrame frame = TextFrame::create(text, Rect(0, 0, limit, unlimitedHeight));
    auto origins = frame.lineOrigins();
    size_t count = frame.lines().size();
    size_t shown = m_numberOfLines > 0 ? std::min<size_t>(count, static_cast<size_t>(m_numberOfLines)) : count;
    for (size_t i = 0; i < shown; ++i) {
        // Origins count upwards from the frame's bottom, so an origin 16 below the frame's top
        // gives a baseline of 16.
        double baseline = unlimitedHeight - origins[i].y;
        // With five lines laid out and a limit of two, this holds for the second. The clip and
        // wrap modes fall through and keep the line as wrapped.
        if (i + 1 == shown && shown < count) {
            // The rest of the text runs on in the last line, cut where it no longer fits.
            uint64_t start = frame.lines()[i].range().location;
            if (truncates) {
                lastLine(start, baseline);
                break;
            }
        }
        placed.push_back({ frame.lines()[i], baseline });
    }
    return placed;
}

Size Label::sizeThatFits(Size size)
{
    auto lines = linesForWidth(size.width);
    if (lines.empty())
        return { 0, 0 };
    double width = 0;
    for (auto& placed : lines)
        width = std::fmax(width, placed.line.typographicWidth());
    // A line can be wider than the width asked for, for example when clipped, so the result is
    // capped. Rounding comes last: 80.5 still becomes 81.
    if (size.width > 0 && std::isfinite(size.width))
        width = std::fmin(width, size.width);
    double height = lines.back().baseline + lines.back().line.descent();
    return { std::ceil(width), std::ceil(height) };
}

Rect Label::textRectForBounds(const Rect& bounds, int64_t numberOfLines)
{
    int64_t kept = m_numberOfLines;
    // linesForWidth reads the limit from the member, so it is swapped for the measurement. Going
    // through setNumberOfLines instead would invalidate the label on every draw.
    m_numberOfLines = std::max<int64_t>(0, numberOfLines);
    Size fitted = sizeThatFits(bounds.size);
    m_numberOfLines = kept;
    return Rect(bounds.origin,
        Size { std::fmin(fitted.width, bounds.size.width), std::fmin(fitted.height, bounds.size.height) });
}

void Label::drawTextInRect(const Rect& rect)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    auto lines = linesForWidth(rect.size.width);
    context->saveGState();
    if (!m_enabled)
        context->setAlpha(context->alpha() / 3);
    // Pass 0 draws all the shadows and pass 1 all the text, so no line's shadow covers another
    // line's text. Without a shadow colour only pass 1 runs.
    for (int pass = m_shadowColor ? 0 : 1; pass < 2; ++pass) {
        Size offset = pass == 0 ? m_shadowOffset : Size { 0, 0 };
        for (auto& placed : lines) {
            const TextLine& line = placed.line;
            // Past the bottom of the rect nothing more is drawn.
            if (placed.baseline - line.ascent() > rect.size.height + 1e-6)
                break;
            // A 140 wide line in a 200 wide rect leaves 60: centred it starts at 30, right-aligned
            // at 60. For a line that is too wide the slack is negative and it overhangs.
            double slack = rect.size.width - line.typographicWidth();
            double x = 0;
            switch (m_alignment) {
            case Alignment::Center:
                x = slack / 2;
                break;
            case Alignment::Right:
                x = slack;
                break;
            case Alignment::Natural:
                x = line.isRightToLeft() ? slack : 0;
                break;
            default:
                break;
            }
            context->saveGState();
            context->translate(rect.origin.x + x + offset.width, rect.origin.y + placed.baseline + offset.height);
            // Text draws with y upwards. Moving to the baseline first makes the flip turn about
            // it, so the line stays in place.
            context->scale(1, -1);
            line.draw(*context, { 0, 0 }, pass == 0 ? m_shadowColor : std::nullopt);
            context->restoreGState();
        }
    }
    context->restoreGState();
}

void Label::drawRect(const Rect&)
{
    Rect bounds = this->bounds();
    Rect text = textRectForBounds(bounds, m_numberOfLines);
    // Centred vertically, the full width for alignment.
    Rect area(bounds.origin.x, bounds.origin.y + (bounds.size.height - text.size.height) / 2, bounds.size.width,
        text.size.height);
    drawTextInRect(area);
}

} // namespace pf
