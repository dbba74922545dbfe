#include "platform/ui/TextView.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    constexpr double unlimited = 1e7;
    const char16_t ellipsis[] = u"\u2026";

    struct Stretch {
        double x { 0 };
        double width { 0 };
    };

    // The widest part of [0, width] that no exclusion crosses between top and bottom (the first of equals).
    Stretch freeStretch(double top, double bottom, double width, const std::vector<Path>& exclusions)
    {
        std::vector<std::pair<double, double>> blocked;
        for (const Path& path : exclusions) {
            Rect box = path.bounds();
            if (box.isNull() || box.isEmpty() || box.minY() >= bottom || box.maxY() <= top)
                continue;
            double from = std::clamp(box.minX(), 0.0, width), to = std::clamp(box.maxX(), 0.0, width);
            if (to > from)
                blocked.emplace_back(from, to);
        }
        if (blocked.empty())
            return { 0, width };
        std::sort(blocked.begin(), blocked.end());
        Stretch best;
        double x = 0;
        auto consider = [&](double from, double to) {
            if (to - from > best.width)
                best = { from, to - from };
        };
        for (const auto& [from, to] : blocked) {
            consider(x, from);
            x = std::max(x, to);
        }
        consider(x, width);
        return best;
    }

    double lineHeight(const TextLine& line)
    {
        return line.ascent() + line.descent() + line.leading();
    }

    // The first line of the text from `start` wrapped into the width, and where the line after it starts.
    std::pair<TextLine, uint64_t> firstLine(const AttributedString& text, uint64_t start, double width)
    {
        TextFrame frame = TextFrame::create(text, Rect(0, 0, width, unlimited), { start, text.length() - start });
        const auto& lines = frame.lines();
        if (lines.empty())
            return { TextLine::create(text, { start, text.length() - start }), text.length() };
        uint64_t next = lines.size() > 1 ? lines[1].range().location : text.length();
        return { lines.front(), std::max(next, start + 1) };
    }

} // namespace

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
    , m_font(Font::systemFont(12))
    , m_textContainer(std::make_shared<TextContainer>())
{
    setContentMode(ViewContentMode::Redraw);
    m_textContainer->setChangeHandler([this] { changed(); });
}

std::shared_ptr<TextView> TextView::create(const Rect& frame)
{
    return std::make_shared<TextView>(frame);
}

void TextView::changed()
{
    setNeedsDisplay();
    setNeedsLayout();
}

String TextView::text() const
{
    return m_attributedText ? m_attributedText->string() : String();
}

void TextView::setText(const String& text)
{
    if (text.isNull())
        setAttributedText(std::nullopt);
    else
        setAttributedText(AttributedString(text, TextAttributes::attributes(m_font, m_textColor)));
}

void TextView::setAttributedText(const std::optional<AttributedString>& text)
{
    m_attributedText = text;
    changed();
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    changed();
}

void TextView::setTextColor(const Color& color)
{
    m_textColor = color;
    changed();
}

void TextView::setTextAlignment(Alignment alignment)
{
    m_alignment = alignment;
    changed();
}

void TextView::setTextContainerInset(const EdgeInsets& inset)
{
    m_textContainerInset = inset;
    changed();
}

void TextView::setFrame(const Rect& frame)
{
    bool resized = frame.size != this->frame().size;
    ScrollView::setFrame(frame);
    if (resized)
        changed();
}

void TextView::setBounds(const Rect& bounds)
{
    bool resized = bounds.size != this->bounds().size;
    ScrollView::setBounds(bounds);
    if (resized)
        changed();
}

AttributedString TextView::displayedText() const
{
    if (!m_attributedText)
        return AttributedString(String(""), Attributes());
    return TextAttributes::withDefaults(*m_attributedText, m_font, m_textColor);
}

std::vector<TextView::PlacedLine> TextView::linesForWidth(double width) const
{
    std::vector<PlacedLine> placed;
    AttributedString text = displayedText();
    if (!text.length())
        return placed;
    const EdgeInsets& inset = m_textContainerInset;
    double containerWidth = width > 0 && std::isfinite(width) ? width - inset.left - inset.right : unlimited;
    double padding = m_textContainer->lineFragmentPadding();
    uint64_t limit = m_textContainer->maximumNumberOfLines();
    auto mode = m_textContainer->lineBreakMode();
    bool truncates = mode == TextAttributes::LineBreak::TruncateHead || mode == TextAttributes::LineBreak::TruncateTail
        || mode == TextAttributes::LineBreak::TruncateMiddle;
    AttributedString token(ellipsis, text.attributesAt(text.length() - 1));

    double y = 0;
    uint64_t start = 0;
    // A line wholly covered by exclusions is passed over; this many in a row end the layout.
    int skipped = 0;
    while (start < text.length() && skipped < 1000) {
        auto [probe, probeNext] = firstLine(text, start, std::max(containerWidth - 2 * padding, 1.0));
        double height = lineHeight(probe);
        Stretch stretch = freeStretch(y, y + height, containerWidth, m_textContainer->exclusionPaths());
        double available = stretch.width - 2 * padding;
        if (available <= 0) {
            y += height > 0 ? height : 1;
            ++skipped;
            continue;
        }
        skipped = 0;
        TextLine line = probe;
        uint64_t next = probeNext;
        if (stretch.width < containerWidth)
            std::tie(line, next) = firstLine(text, start, available);
        bool last = limit && placed.size() + 1 == limit && next < text.length();
        if (last && truncates) {
            line = TextLine::create(text, { start, text.length() - start });
            if (line.typographicWidth() > available) {
                if (auto cut = line.truncated(available, token))
                    line = *cut;
            }
        }
        double slack = available - line.typographicWidth();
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
        Point origin { inset.left + stretch.x + padding + x, inset.top + y + line.ascent() };
        placed.push_back({ line, origin });
        y += height;
        start = next;
        if (last)
            break;
    }
    return placed;
}

Size TextView::sizeThatFits(Size size)
{
    const EdgeInsets& inset = m_textContainerInset;
    auto lines = linesForWidth(size.width);
    double height = inset.top + inset.bottom;
    double widest = 0;
    if (lines.empty()) {
        height += m_font.ascender() - m_font.descender();
    } else {
        const PlacedLine& bottom = lines.back();
        height = bottom.origin.y + bottom.line.descent() + bottom.line.leading() + inset.bottom;
        for (const auto& placed : lines)
            widest = std::max(widest, placed.line.typographicWidth());
    }
    double width = size.width > 0 && std::isfinite(size.width)
        ? size.width
        : widest + 2 * m_textContainer->lineFragmentPadding() + inset.left + inset.right;
    return { width, height };
}

void TextView::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    for (const auto& placed : linesForWidth(bounds().size.width)) {
        context->saveGState();
        context->translate(placed.origin.x, placed.origin.y);
        context->scale(1, -1);
        placed.line.draw(*context, { 0, 0 });
        context->restoreGState();
    }
}

} // namespace pf
