/*
 * Keeps a list of titles and a selected index, and draws and hit-tests the segments from rects
 * worked out afresh from the bounds each time. The setters store looks in maps keyed by state,
 * position and metrics and ask for a redraw; drawing works out each segment's state and position
 * and looks up the best match for them. A touch that ends inside goes through the same rects,
 * changes the selection and then sends the action. Setting the selection from code sends no
 * action.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextDrawing.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    constexpr double defaultHeight = 30;
    constexpr double segmentTitlePadding = 10;
    constexpr double titleFontSize = 13;

    // Gives null when the key is absent, so callers can chain fallbacks. The pointer leads into
    // the map and holds only while that entry stays, which is why the callers copy the value out
    // at once.
    template <typename Map, typename Key> const typename Map::mapped_type* lookUp(const Map& map, const Key& key)
    {
        auto found = map.find(key);
        return found == map.end() ? nullptr : &found->second;
    }

} // namespace

std::shared_ptr<SegmentedControl> SegmentedControl::create(const std::vector<String>& titles)
{
    auto control = std::make_shared<SegmentedControl>();
    for (const auto& title : titles)
        control->insertSegmentWithTitle(title, control->numberOfSegments(), false);
    // The titles go in first, because sizeThatFits measures them.
    control->sizeToFit();
    return control;
}

SegmentedControl::SegmentedControl(const Rect& frame)
    : Control(frame)
{
}

void SegmentedControl::insertSegmentWithTitle(const String& title, uint64_t index, bool)
{
    // An index past the end appends.
    index = std::min<uint64_t>(index, m_titles.size());
    m_titles.insert(m_titles.begin() + static_cast<std::ptrdiff_t>(index), title);
    // Keeps the same title selected when one goes in at or before it: with 1 selected, inserting
    // at 0 makes it 2. With no selection, -1 is below any index and stays.
    if (m_selected >= static_cast<int64_t>(index))
        ++m_selected;
    setNeedsDisplay();
}

String SegmentedControl::titleForSegmentAtIndex(uint64_t index) const
{
    return index < m_titles.size() ? m_titles[index] : String();
}

void SegmentedControl::setSelectedSegmentIndex(int64_t index)
{
    // Checked against the titles present now, so a selection made before its segment is inserted
    // is dropped rather than remembered.
    m_selected = index >= 0 && index < static_cast<int64_t>(m_titles.size()) ? index : noSegment;
    setNeedsDisplay();
}

void SegmentedControl::setBarMetrics(BarMetrics metrics)
{
    m_metrics = metrics;
    setNeedsDisplay();
}

void SegmentedControl::setBackgroundImage(std::shared_ptr<Image> image, uint64_t state, BarMetrics metrics)
{
    storeLook(m_backgrounds, std::pair { state, metrics }, std::move(image));
    setNeedsDisplay();
}

std::shared_ptr<Image> SegmentedControl::backgroundImageForState(uint64_t state, BarMetrics metrics) const
{
    // Metrics outrank state: the order is the state in these metrics, normal in these metrics, the
    // state in the default metrics, normal in the default metrics. A normal image for the asked
    // metrics therefore beats a selected image set only for the default ones.
    for (auto candidate : { metrics, BarMetrics::Default }) {
        for (uint64_t wanted : { state, uint64_t(ControlStateNormal) }) {
            if (auto* image = lookUp(m_backgrounds, std::pair { wanted, candidate }))
                return *image;
        }
    }
    return nullptr;
}

void SegmentedControl::setDividerImage(
    std::shared_ptr<Image> image, uint64_t leftState, uint64_t rightState, BarMetrics metrics)
{
    storeLook(m_dividers, std::tuple { leftState, rightState, metrics }, std::move(image));
    setNeedsDisplay();
}

std::shared_ptr<Image> SegmentedControl::dividerImageForLeftSegmentState(
    uint64_t leftState, uint64_t rightState, BarMetrics metrics) const
{
    // Both states must match together. A pair with only one side set, such as selected on the left
    // and normal on the right, falls straight to normal and normal before the default metrics are
    // tried.
    for (auto candidate : { metrics, BarMetrics::Default }) {
        if (auto* image = lookUp(m_dividers, std::tuple { leftState, rightState, candidate }))
            return *image;
        if (auto* image
            = lookUp(m_dividers, std::tuple { uint64_t(ControlStateNormal), uint64_t(ControlStateNormal), candidate }))
            return *image;
    }
    return nullptr;
}

void SegmentedControl::setTitleTextAttributes(std::optional<TitleTextAttributes> attributes, uint64_t state)
{
    if (attributes)
        m_titleAttributes[state] = std::move(*attributes);
    else
        m_titleAttributes.erase(state);
    setNeedsDisplay();
}

// Falls back as a whole, not field by field: attributes for the selected state that set only a
// colour do not take their font from the normal ones.
std::optional<TitleTextAttributes> SegmentedControl::titleTextAttributesForState(uint64_t state) const
{
    if (auto* attributes = lookUp(m_titleAttributes, state))
        return *attributes;
    if (auto* attributes = lookUp(m_titleAttributes, uint64_t(ControlStateNormal)))
        return *attributes;
    return std::nullopt;
}

void SegmentedControl::setContentPositionAdjustment(Size adjustment, SegmentedControlSegment type, BarMetrics metrics)
{
    m_adjustments[{ type, metrics }] = adjustment;
    setNeedsDisplay();
}

void SegmentedControl::setContentOffsetForSegmentAtIndex(Size offset, uint64_t index)
{
    m_contentOffsets[index] = offset;
    setNeedsDisplay();
}

Size SegmentedControl::contentOffsetForSegmentAtIndex(uint64_t index) const
{
    auto found = m_contentOffsets.find(index);
    return found == m_contentOffsets.end() ? Size {} : found->second;
}

Size SegmentedControl::contentPositionAdjustmentForSegmentType(SegmentedControlSegment type, BarMetrics metrics) const
{
    // The exact position comes before Any, and the asked metrics before the default ones. A stored
    // zero adjustment counts as found and ends the search, so it can switch off a wider one.
    for (auto candidate : { metrics, BarMetrics::Default }) {
        for (auto wanted : { type, SegmentedControlSegment::Any }) {
            if (auto* adjustment = lookUp(m_adjustments, std::pair { wanted, candidate }))
                return *adjustment;
        }
    }
    return { 0, 0 };
}

Rect SegmentedControl::rectForSegmentAtIndex(uint64_t index)
{
    Rect area = bounds();
    if (m_titles.empty())
        return Rect(area.origin.x, area.origin.y, 0, area.size.height);
    double width = area.size.width / double(m_titles.size());
    // Both edges are rounded, and the width is their difference, so neighbours share an edge with
    // no gap or overlap. A width of 100 with three segments gives edges 0, 33, 67 and 100, and so
    // widths 33, 34 and 33.
    double x = std::round(area.origin.x + width * double(index));
    double next = std::round(area.origin.x + width * double(index + 1));
    return Rect(x, area.origin.y, next - x, area.size.height);
}

uint64_t SegmentedControl::segmentState(uint64_t index) const
{
    // Disabled wins over selected, so a disabled control draws its selected segment like the
    // others.
    if (!isEnabled())
        return ControlStateDisabled;
    return static_cast<int64_t>(index) == m_selected ? ControlStateSelected : ControlStateNormal;
}

SegmentedControlSegment SegmentedControl::segmentType(uint64_t index) const
{
    // Tested first, since a single segment is at index 0 and would otherwise count as Left.
    if (m_titles.size() == 1)
        return SegmentedControlSegment::Alone;
    if (index == 0)
        return SegmentedControlSegment::Left;
    if (index + 1 == m_titles.size())
        return SegmentedControlSegment::Right;
    return SegmentedControlSegment::Center;
}

void SegmentedControl::endTrackingWithTouch(Touch& touch, const Event&)
{
    if (!isTouchInside() || m_titles.empty())
        return;
    Point point = touch.locationInView(this);
    for (uint64_t index = 0; index < m_titles.size(); ++index) {
        if (rectForSegmentAtIndex(index).contains(point)) {
            // A tap on the segment already selected sends nothing. The selection changes before
            // the action goes out, so a handler reads the new index.
            if (static_cast<int64_t>(index) != m_selected) {
                setSelectedSegmentIndex(static_cast<int64_t>(index));
                sendActionsForControlEvents(ControlEventValueChanged);
            }
            return;
        }
    }
}

// Ignores the size offered. Each segment gets the width of the widest title, rounded up, plus
// padding on both sides: three titles with a widest of 40 give (40 + 20) * 3 = 180 by 30. Only the
// normal state's font is measured.
Size SegmentedControl::sizeThatFits(Size)
{
    double widest = 0;
    auto attributes = titleTextAttributesForState(ControlStateNormal);
    Font font = attributes && attributes->font ? *attributes->font : Font::boldSystemFont(titleFontSize);
    for (const auto& title : m_titles)
        widest = std::max(widest, std::ceil(TextDrawing::sizeWithFont(title, font).width));
    return { (widest + 2 * segmentTitlePadding) * double(m_titles.size()), defaultHeight };
}

void SegmentedControl::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    for (uint64_t index = 0; index < m_titles.size(); ++index) {
        Rect segment = rectForSegmentAtIndex(index);
        uint64_t state = segmentState(index);
        if (auto background = backgroundImageForState(state, m_metrics))
            background->drawInRect(segment);
        else {
            context->setFillColor(state == ControlStateSelected ? Color::grey(0.45) : Color::grey(0.85));
            context->fillRect(segment);
        }
        auto attributes = titleTextAttributesForState(state);
        Font font = attributes && attributes->font ? *attributes->font : Font::boldSystemFont(titleFontSize);
        Color color = attributes && attributes->textColor ? *attributes->textColor : Color::black();
        Size adjustment = contentPositionAdjustmentForSegmentType(segmentType(index), m_metrics);
        Size offset = contentOffsetForSegmentAtIndex(index);
        // The offset of the position and that of the single segment add up.
        adjustment = { adjustment.width + offset.width, adjustment.height + offset.height };
        Size text = TextDrawing::sizeWithFont(m_titles[index], font);
        // As wide as the segment, because the centred alignment places the text across; only the
        // vertical position is worked out here. The rounding keeps the centring shift whole: a
        // text 17 high in 30 moves down by 7 (6.5 rounded).
        Rect textRect(segment.origin.x + adjustment.width,
            segment.origin.y + std::round((segment.size.height - text.height) / 2) + adjustment.height,
            segment.size.width, text.height);
        if (attributes && attributes->textShadowColor) {
            // This offset is the shadow's and hides the title offset above, which is already part
            // of textRect. The shadow is drawn first so that the title lies over it.
            Size offset = attributes->textShadowOffset.value_or(Size { 0, -1 });
            TextDrawing::drawInRect(*context, m_titles[index], textRect.offsetBy(offset.width, offset.height), font,
                *attributes->textShadowColor, TextDrawing::Alignment::Center);
        }
        TextDrawing::drawInRect(*context, m_titles[index], textRect, font, color, TextDrawing::Alignment::Center);
        if (index + 1 < m_titles.size()) {
            auto divider = dividerImageForLeftSegmentState(state, segmentState(index + 1), m_metrics);
            Rect next = rectForSegmentAtIndex(index + 1);
            // Without an image the line is 1 wide, and round(0.5) = 1 moves it left by 1, so it
            // takes up the last point of the left segment.
            double width = divider ? divider->size().width : 1;
            Rect line(next.origin.x - std::round(width / 2), segment.origin.y, width, segment.size.height);
            if (divider)
                divider->drawInRect(line);
            else {
                context->setFillColor(Color::grey(0.5));
                context->fillRect(line);
            }
        }
    }
}

} // namespace pf
