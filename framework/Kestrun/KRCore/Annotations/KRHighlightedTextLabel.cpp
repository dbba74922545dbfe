/*
 * Draws an annotation's text into a text view and places highlight layers beneath it. Each draw
 * prepares the text, lays it out in a frame, shortens the last line, draws line by line and
 * collects one highlight line for each line holding marked runs. Those lines go as one highlight,
 * under a fresh key, to the rendering controller, whose layers are then inserted into the label,
 * either at once or by way of a background queue. The stored key is the only handle for removing
 * that highlight, so it is dropped before every draw and on a change of annotation. Sizing runs
 * the same text preparation and layout without drawing, so both must change together.
 */
#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabel.h"

#include "platform/dispatch/Queue.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/text/RegularExpression.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The flip of drawing: (x, y) to (x, H - y), for a rectangle.
pf::Rect flipped(const pf::Rect& rect, double height)
{
    // The old bottom edge becomes the new top: with a height of 40, a rectangle at y 10 and 16
    // high moves to y 14. Applying it twice gives the original back.
    return { rect.minX(), height - rect.maxY(), rect.width(), rect.height() };
}

// The font's metrics as the layout reads them: ascent, descent (positive) and leading.
struct Metrics {
    double ascent;
    double descent;
    double leading;
};

Metrics metricsOf(const pf::Font& font)
{
    // The font reports its descender as a negative number, hence the sign change.
    return { font.ascender(), -font.descender(), font.leading() };
}

// The display text for about 45 characters a line, with the line spacing the font's leading asks for; null when
// the annotation has no text.
std::shared_ptr<pf::MutableAttributedString> preparedText(
    const KRAnnotationProtocol& annotation, int64_t numberOfLines, const Metrics& metrics)
{
    // Two lines ask for 90 characters; a negative count is taken as zero.
    uint64_t possible = static_cast<uint64_t>(std::max<int64_t>(numberOfLines, 0)) * 45;
    auto text = KRAnnotation::annotatedAttributedStringForAnnotation(annotation, possible);
    if (!text)
        return nullptr;
    // Works on a copy, so the attributes added here and by the callers stay out of the string the
    // annotation handed over.
    auto prepared = std::make_shared<pf::MutableAttributedString>(*text);
    if (metrics.leading > 0) {
        pf::TextAttributes::ParagraphStyle style;
        // Spacing is capped at a fifth of the glyph height. Ascent 10, descent 4 and leading 5
        // give min(5, 2.8) = 2.8, while the line height may still reach 19.
        style.maximumLineSpacing = std::min(metrics.leading, 0.2 * (metrics.ascent + metrics.descent));
        style.maximumLineHeight = metrics.ascent + metrics.descent + metrics.leading;
        prepared->addAttribute(
            pf::ParagraphStyleAttributeName, pf::TextAttributes::paragraphStyleValue(style), { 0, prepared->length() });
    }
    return prepared;
}

pf::Range wholeRange(const pf::AttributedString& text)
{
    return { 0, text.length() };
}

// The mere presence of the attribute marks a run; its value is not looked at.
bool isMarked(const pf::GlyphRun& run)
{
    return run.attributes().contains(kKRAnnotationStyleAttributeName);
}

} // namespace

void KRHighlightedTextLabel::registerClass()
{
    // Every constructor calls this, so the flag keeps the registration to a single pass, also when
    // labels are made on several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        pf::registerViewClasses(registry);
        registry.registerClass<KRHighlightedTextLabel>(
            className_, "View", [](pf::ClassBuilder<KRHighlightedTextLabel>& builder) {
                builder.method("annotation", "@@:", [](KRHighlightedTextLabel& label, const pf::Arguments&) {
                    return pf::Value(std::dynamic_pointer_cast<pf::Object>(label.annotation()));
                });
            });
    });
}

std::shared_ptr<KRHighlightedTextLabel> KRHighlightedTextLabel::create(
    const pf::Rect& frame, bool generateHighlightAsynchronously)
{
    auto label = std::make_shared<KRHighlightedTextLabel>(frame, generateHighlightAsynchronously);
    // Both need the label's shared owner, which its constructor does not have yet.
    label->m_textView->setDelegate(label);
    label->addSubview(label->m_textView);
    return label;
}

KRHighlightedTextLabel::KRHighlightedTextLabel(const pf::Rect& frame, bool generateHighlightAsynchronously)
    : pf::View(frame)
    , m_asynchronous(generateHighlightAsynchronously)
    , m_renderingController(std::make_shared<KRHighlightRenderingController>())
{
    registerClass();
    m_renderingController->setUseSinglePassRender(true);
    // Wrapping and the highlight boxes depend on the size, so a resize has to draw again instead
    // of stretching the old content.
    setContentMode(pf::ViewContentMode::Redraw);
    setUserInteractionEnabled(false);
    m_textView = std::make_shared<KRHighlightedTextLabelTextView>(bounds());
    // The highlight layers lie beneath this view and show only through a clear, non-opaque
    // background.
    m_textView->setOpaque(false);
    m_textView->setBackgroundColor(pf::Color::clear());
}

void KRHighlightedTextLabel::setAnnotation(const std::shared_ptr<KRAnnotationProtocol>& annotation)
{
    // Compares pointers: setting the same object again does not redraw, even if its text has
    // changed meanwhile.
    if (annotation == m_annotation)
        return;
    removeStoredHighlight();
    m_annotation = annotation;
    setNeedsDisplay();
}

void KRHighlightedTextLabel::setTheme(const std::shared_ptr<GVTheme>& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_renderingController->setInvertedContent(false);
    setBackgroundColor(m_theme ? m_theme->contentBackgroundColor() : std::nullopt);
}

pf::Color KRHighlightedTextLabel::textColor() const
{
    auto color = m_theme ? m_theme->contentTextColor() : std::nullopt;
    return color.value_or(pf::Color::black());
}

void KRHighlightedTextLabel::removeStoredHighlight()
{
    // Must pass the very key object that addHighlight was given; without a key nothing is stored
    // and the call does nothing.
    if (m_highlightKey)
        m_renderingController->removeHighlightForData(m_highlightKey.get());
    m_highlightKey.reset();
}

void KRHighlightedTextLabel::clearHighlights()
{
    removeStoredHighlight();
}

void KRHighlightedTextLabel::setFrame(const pf::Rect& frame)
{
    pf::View::performWithoutAnimation([&] { pf::View::setFrame(frame); });
}

void KRHighlightedTextLabel::layoutSubviews()
{
    pf::View::layoutSubviews();
    m_textView->setFrame(bounds());
}

pf::Size KRHighlightedTextLabel::sizeThatFits(pf::Size size)
{
    // Only the width limits the result; the height offered is ignored.
    return sizeForAnnotation(m_annotation, font(), size.width, m_numberOfLines);
}

void KRHighlightedTextLabel::collapseNewlinesForMutableAttributedString(pf::MutableAttributedString& text)
{
    static const auto newlines = pf::RegularExpression::create("[\\r\\n]+");
    if (!newlines)
        return;
    // Each match is a whole run of breaks, so "a\r\n\nb" has one match and ends as "a\nb".
    auto runs = newlines->matches(text.string(), wholeRange(text));
    // From the end, so the ranges still to come stay where they were.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        text.replaceCharacters(run->range(), pf::String("\n"));
}

pf::Rect KRHighlightedTextLabel::highlightBoxForLine(const pf::TextLine& line, const pf::Rect& lineBox)
{
    const auto& runs = line.glyphRuns();
    double lineWidth = line.typographicWidth();
    if (runs.size() == 1) {
        // Only a marked run: an unmarked line carries no highlight at all.
        if (!isMarked(runs.front()))
            return pf::Rect();
        double x = runs.front().isRightToLeft() ? lineBox.maxX() - lineWidth : lineBox.minX();
        return { x, lineBox.minY(), lineWidth, lineBox.height() };
    }
    pf::Rect box;
    bool found = false;
    for (const auto& run : runs) {
        if (!isMarked(run))
            continue;
        // The offset counts from the line's start, so it fits the box's coordinates as long as the
        // box starts at x 0, as the one from drawLabelInRect does.
        double x = line.offsetForStringIndex(run.range().location);
        double runWidth = run.typographicWidth();
        if (run.isRightToLeft())
            x = lineBox.maxX() - (lineWidth - x + runWidth);
        pf::Rect runBox(x, lineBox.minY(), runWidth, lineBox.height());
        // The union also covers unmarked words in between: runs at 10 to 40 and 70 to 90 give one
        // box from 10 to 90.
        box = found ? box.unionWith(runBox) : runBox;
        found = true;
    }
    return box;
}

void KRHighlightedTextLabel::drawLabelInRect(const pf::Rect& rect)
{
    auto* context = pf::GraphicsContext::current();
    double height = rect.height();
    // Comes before the early returns, so a draw without context, annotation or text still clears
    // the previous highlight.
    removeStoredHighlight();
    if (!context || !m_annotation)
        return;
    pf::Font shownFont = font();
    Metrics metrics = metricsOf(shownFont);
    auto text = preparedText(*m_annotation, m_numberOfLines, metrics);
    if (!text)
        return;
    text->addAttribute(pf::FontAttributeName, pf::TextAttributes::fontValue(shownFont), wholeRange(*text));
    text->addAttribute(
        pf::ForegroundColorAttributeName, pf::TextAttributes::colorValue(textColor()), wholeRange(*text));
    collapseNewlinesForMutableAttributedString(*text);

    // The height of the rectangle decides how many lines appear; m_numberOfLines only limits how
    // much text was asked for.
    auto frame = pf::TextFrame::create(*text, rect);
    std::vector<pf::TextLine> lines = frame.lines();
    if (!lines.empty()) {
        // The frame's last line ends where it wrapped. It is rebuilt from its start to the end of
        // the text, so that truncation sees everything left over; if truncation yields no line,
        // the frame's own stays.
        uint64_t start = lines.back().range().location;
        auto rest = pf::TextLine::create(*text, { start, text->length() - start });
        pf::Attributes tokenAttributes = text->length() ? text->attributesAt(0) : pf::Attributes();
        // The ellipsis takes the look of the first character but not its mark, otherwise it would
        // widen the highlight box.
        tokenAttributes.remove(kKRAnnotationStyleAttributeName);
        pf::AttributedString token(
            pf::Bundle::mainBundle()->localizedString("Email_Ellipsis", "", pf::String()), tokenAttributes);
        if (auto cut = rest.truncated(rect.width(), token))
            lines.back() = *cut;
    }

    context->saveGState();
    // Text layout has y pointing up, so the context is flipped for the drawing; the saved state
    // undoes this afterwards.
    context->translate(0, height);
    context->scale(1, -1);
    auto origins = frame.lineOrigins();
    bool lighten = m_theme && m_theme->contentBackgroundColor() == pf::Color::black();
    std::vector<std::shared_ptr<KRHighlightLine>> highlightLines;
    double labelWidth = bounds().width();
    for (size_t index = 0; index < lines.size() && index < origins.size(); ++index) {
        const auto& line = lines[index];
        pf::Point origin(origins[index].x + rect.minX(), origins[index].y + rect.minY());
        pf::Rect lineBox
            = pf::Rect(0, origin.y - line.descent(), labelWidth, line.ascent() + line.descent()).integral();
        pf::Rect box = highlightBoxForLine(line, lineBox);
        // Drawn before the check for an empty box, since lines without marked words must appear
        // too.
        line.draw(*context, origin);
        if (box.isEmpty())
            continue;
        auto highlighted = std::make_shared<KRHighlightLine>();
        highlighted->setFullLineRect(flipped(lineBox, height).integral());
        // Layers use y down, so the box is flipped back. The current rectangle then starts 3
        // higher and ends 1 higher: 14 to 30 becomes 11 to 29.
        pf::Rect c = flipped(box, height);
        pf::Rect current(c.minX(), c.minY() - 3, c.width(), c.height() + 2);
        highlighted->setCurrentLineRect(current.integral());
        highlighted->setLightenBlend(lighten);
        // The old metrics place the underline by the font's ascent: with the box's top at 14 and
        // an ascent of 12.5 it lies at ceil(26.5) = 27, against 29 for the bottom of a current
        // rectangle spanning 11 to 29.
        highlighted->setUnderlinePosition(
            m_useOldUnderlineMetrics ? std::ceil(metrics.ascent + (c.minY() - 3) + 3) : current.maxY());
        highlightLines.push_back(std::move(highlighted));
    }
    context->restoreGState();

    auto highlight = std::make_shared<KRHighlight>();
    highlight->setAnnotation(m_annotation);
    highlight->setLines(std::move(highlightLines));
    m_highlightKey = std::make_shared<HighlightKey>(m_annotation->annotationUuid());
    if (!m_asynchronous) {
        m_renderingController->addHighlight(highlight, m_highlightKey);
        insertHighlightLayers(m_renderingController->highlightLayers());
        return;
    }
    // The label is held weakly: one that goes, or leaves its window, before the layers are made gets none.
    std::weak_ptr<KRHighlightedTextLabel> weakLabel
        = std::static_pointer_cast<KRHighlightedTextLabel>(shared_from_this());
    // Controller and key are captured by shared pointer, so the background work can finish even
    // when the label is gone.
    auto controller = m_renderingController;
    auto key = m_highlightKey;
    pf::dispatch::Queue::global(pf::dispatch::Priority::High)->async([weakLabel, controller, highlight, key] {
        controller->addHighlight(highlight, key);
        auto layers = controller->highlightLayers();
        pf::dispatch::Queue::main()->async([weakLabel, layers] {
            auto label = weakLabel.lock();
            if (label && label->window())
                label->insertHighlightLayers(layers);
        });
    });
}

void KRHighlightedTextLabel::insertHighlightLayers(const std::vector<std::shared_ptr<pf::Layer>>& layers)
{
    // Each insertion at index 0 pushes the earlier ones up, so the first layer of the list ends in
    // front of the others, and all of them lie behind the text view's layer.
    for (const auto& layer : layers)
        this->layer().insertSublayerAt(layer, 0);
}

pf::Size KRHighlightedTextLabel::sizeForAnnotation(
    const std::shared_ptr<KRAnnotationProtocol>& annotation, const pf::Font& font, double width, int64_t count)
{
    if (!annotation)
        return { 0, 0 };
    Metrics metrics = metricsOf(font);
    auto text = preparedText(*annotation, count, metrics);
    if (!text)
        return { 0, 0 };
    collapseNewlinesForMutableAttributedString(*text);
    text->addAttribute(pf::FontAttributeName, pf::TextAttributes::fontValue(font), wholeRange(*text));
    double lines = static_cast<double>(std::max<int64_t>(count, 0));
    // A trial height for the layout. Without leading it gets half as much again: two lines with
    // ascent plus descent of 16.7 give 17 * 2 * 1.5 = 51.
    double box = (std::ceil(metrics.leading) + std::ceil(metrics.ascent + metrics.descent)) * lines;
    if (metrics.leading == 0)
        box *= 1.5;
    auto frame = pf::TextFrame::create(*text, pf::Rect(0, 0, width, box));
    auto origins = frame.lineOrigins();
    double widest = 0;
    double lowest = box;
    for (size_t index = 0; index < frame.lines().size() && index < origins.size(); ++index) {
        // The roomier box can hold more lines than asked for; the surplus must not count towards
        // the size.
        if (static_cast<int64_t>(index) >= count)
            break;
        const auto& line = frame.lines()[index];
        widest = std::max(widest, line.typographicWidth() + origins[index].x);
        lowest = std::min(lowest, origins[index].y - line.descent());
    }
    float answerWidth = std::ceil(static_cast<float>(widest));
    // With y up, the height used runs from the box's top down to the lowest descent, rounded
    // outwards: a box of 51 and a lowest point of 17.2 give 51 - floor(16.7) = 35.
    float answerHeight = static_cast<float>(box) - std::floor(static_cast<float>(lowest) - 0.5f);
    return { answerWidth, answerHeight };
}
