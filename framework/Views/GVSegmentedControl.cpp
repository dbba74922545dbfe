/*
 * Turns a list of titles and images into a row of buttons and keeps their selection, frames,
 * backgrounds and fonts in step. A tap reaches tappedSegment through a registered selector; it
 * works out and stores the new selection, then calls the control's own targets. Changes of
 * selection, layout, background or divider lead to updateAppearance, which rebuilds the subviews
 * from the button vector. Selected indices refer to positions in that vector, while per-button
 * fonts are found by the button's address, so a button must be dropped from both the vector and
 * the font map.
 */
#include "framework/Views/GVSegmentedControl.h"

#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/ImageContext.h"
#include "platform/log/AssertionReport.h"
#include "platform/runtime/ClassRegistry.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// These are separate objects because two keys must never share an address; their equal values play
// no part in a lookup.
const char kGVSegmentedControlButtonLastState = 0;
const char kGVSegmentedControlButtonNormalFont = 0;
const char kGVSegmentedControlButtonHighlightedFont = 0;
const char kGVSegmentedControlButtonDisabledFont = 0;
const char kGVSegmentedControlButtonSelectedFont = 0;

namespace {

// The states are bits and can combine, but this code compares them for equality: a button that is
// both selected and highlighted has state 5 and matches none of the single states.
constexpr uint64_t stateNormal = 0, stateHighlighted = 1, stateDisabled = 2, stateSelected = 4;

// Makes tappedSegment: callable by name, which the buttons need because makeButton registers their
// action as a selector. The once flag lets every constructor call this while the registration
// happens a single time.
void registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVSegmentedControl>(
            "GVSegmentedControl", "Control", [](pf::ClassBuilder<GVSegmentedControl>& builder) {
                builder.method(
                    "tappedSegment:", "v@:@", [](GVSegmentedControl& control, const pf::Arguments& arguments) {
                        if (!arguments.empty())
                            control.tappedSegment(arguments[0].objectAs<pf::Button>());
                        return pf::Value();
                    });
            });
    });
}

// Halves away from zero.
double roundedSegmentWidth(double width, uint64_t count)
{
    // The zero check avoids a division by zero in a control without segments. A width of 320 over
    // 3 segments gives 107, and 100 over 3 gives 33.
    return count ? std::round(width / double(count)) : 0;
}

} // namespace

// Mirrors each segment button's highlight into its title label.
class GVSegmentedControl::HighlightObserver : public pf::KeyValueObserver {
public:
    // Reads the highlight from the button itself, not from the change dictionary, so the first
    // notification and later ones take the same path. The shadow is dropped while highlighted and
    // goes back to one point down afterwards.
    void observeValueForKeyPath(const pf::String&, pf::Object& object, const pf::Dictionary&, void*) override
    {
        auto* button = dynamic_cast<pf::Button*>(&object);
        if (!button)
            return;
        bool highlighted = button->isHighlighted();
        auto& label = button->titleLabel();
        label->setHighlighted(highlighted);
        label->setShadowOffset(highlighted ? pf::Size { 0, 0 } : pf::Size { 0, 1 });
    }
};

std::shared_ptr<GVSegmentedControl> GVSegmentedControl::create(
    const std::vector<GVSegmentedControlItem>& items, uint64_t controlEvents)
{
    // The buttons are made after make_shared returns, because makeButton calls shared_from_this,
    // which needs an owning shared pointer and so cannot work inside the constructor. The size is
    // fitted last, once there are buttons to add up.
    auto control = std::make_shared<GVSegmentedControl>();
    control->setFrame(pf::Rect(0, 0, 0, defaultHeightForStyle(0)));
    control->sharedInit(items, controlEvents);
    control->sizeToFit();
    return control;
}

GVSegmentedControl::GVSegmentedControl()
    : m_startingFont(pf::Font::boldSystemFont(12))
    , m_highlightObserver(std::make_shared<HighlightObserver>())
{
    registerClass();
}

GVSegmentedControl::~GVSegmentedControl()
{
    // A button can outlive the control when someone else holds it, so the observer is taken off
    // each one before it is destroyed with the control.
    for (const auto& button : m_buttonSegments)
        pf::removeObserver(*button, m_highlightObserver.get(), "highlighted");
}

float GVSegmentedControl::defaultHeightForStyle(int64_t style)
{
    return style == 2 ? 30.0f : 44.0f;
}

std::shared_ptr<pf::Button> GVSegmentedControl::newSegmentButton() const
{
    return pf::Button::buttonWithType(pf::ButtonType::Custom);
}

void GVSegmentedControl::sharedInit(const std::vector<GVSegmentedControlItem>& items, uint64_t controlEvents)
{
    m_items = items;
    m_buttonSegments.clear();
    m_buttonSegments.reserve(items.size());
    // This must be set before the loop, since makeButton registers each button's action for these
    // events.
    m_controlEvents = controlEvents;
    setAllowsMultipleSelection(false);
    setAllowsEmptySelection(false);
    setMomentary(false);
    m_lastPressedSegmentIndex = -1;
    // An item that is neither image nor title gets no button but stays in m_items, so the item
    // list can be longer than the button list, and an index into one need not fit the other.
    for (const auto& item : items) {
        if (auto* image = std::get_if<std::shared_ptr<pf::Image>>(&item)) {
            auto button = makeButton();
            button->setImage(*image, stateNormal);
            m_buttonSegments.push_back(button);
        } else if (auto* title = std::get_if<pf::String>(&item)) {
            auto button = makeButton();
            button->setTitle(*title, stateNormal);
            m_buttonSegments.push_back(button);
        }
    }
    setSelectedSegmentIndices({});
}

// Gives a new button its default look, its tap action and its highlight observer. The caller still
// has to set the title or image and put the button into m_buttonSegments, where tappedSegment
// looks for it and the destructor stops observing it.
std::shared_ptr<pf::Button> GVSegmentedControl::makeButton()
{
    auto button = newSegmentButton();
    button->setAdjustsImageWhenHighlighted(false);
    button->setReversesTitleShadowWhenHighlighted(true);
    auto& label = button->titleLabel();
    label->setFont(m_startingFont);
    label->setShadowOffset({ 0, 1 });
    label->setHighlightedTextColor(pf::Color::white());
    button->setTitleColor(pf::Color::rgb(83 / 255.0, 91 / 255.0, 98 / 255.0, 1), stateNormal);
    button->setTitleColor(pf::Color::rgb(1, 1, 1, 1), stateSelected);
    button->setTitleColor(pf::Color::rgb(152 / 255.0, 156 / 255.0, 159 / 255.0, 1), stateDisabled);
    button->setTitleShadowColor(pf::Color::clear(), stateNormal);
    button->addTarget(shared_from_this(), "tappedSegment:", m_controlEvents);
    // The initial option notifies at once, so the label matches the button's highlight from the
    // start.
    pf::addObserver(*button, m_highlightObserver, "highlighted", pf::KeyValueObservingOptionInitial);
    return button;
}

void GVSegmentedControl::insertButton(
    const std::shared_ptr<pf::Button>& button, const GVSegmentedControlItem& item, uint64_t index)
{
    // The item position is clamped to the end of the list. The button position is not, so callers
    // must have checked that it is at most the number of segments; an index equal to that number
    // appends.
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(index, m_items.size())), item);
    m_buttonSegments.insert(m_buttonSegments.begin() + static_cast<std::ptrdiff_t>(index), button);
    // The new button becomes a subview in the next layout pass, through updateAppearance.
    setNeedsLayout();
}

void GVSegmentedControl::insertSegmentWithTitle(const pf::String& title, uint64_t index, bool)
{
    // Checked before a button is made, because insertButton turns the index straight into a vector
    // position.
    PF_ASSERT_PARAM(index <= numberOfSegments());
    auto button = makeButton();
    button->setTitle(title, stateNormal);
    insertButton(button, title, index);
}

void GVSegmentedControl::insertSegmentWithImage(std::shared_ptr<pf::Image> image, uint64_t index, bool)
{
    PF_ASSERT_PARAM(index <= numberOfSegments());
    auto button = makeButton();
    button->setImage(image, stateNormal);
    insertButton(button, pf::String(""), index);
}

void GVSegmentedControl::stopObserving(const pf::Button& button)
{
    // Undoes what was attached to one button. The font entry must go as well: its key is a bare
    // address, and a later button allocated at the same place would otherwise take over the old
    // fonts.
    pf::removeObserver(button, m_highlightObserver.get(), "highlighted");
    m_buttonValues.erase(&button);
}

void GVSegmentedControl::removeSegmentAtIndex(uint64_t index, bool)
{
    if (index >= numberOfSegments())
        return;
    // Observation ends while the vector still holds the button, since the erase below may release
    // it.
    stopObserving(*m_buttonSegments[index]);
    if (index < m_items.size())
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    m_buttonSegments.erase(m_buttonSegments.begin() + static_cast<std::ptrdiff_t>(index));
    setNeedsLayout();
}

void GVSegmentedControl::removeAllSegments()
{
    for (const auto& button : m_buttonSegments)
        stopObserving(*button);
    // The buttons are cleared before the selection, so the appearance pass that a changed
    // selection sets off finds no segments and just takes the old views away. If the selection was
    // already empty, that setter returns early and the requested layout does the removal instead.
    m_items.clear();
    m_buttonSegments.clear();
    setSelectedSegmentIndex(-1);
    setNeedsLayout();
}

const pf::Button* GVSegmentedControl::button(uint64_t index) const
{
    return index < m_buttonSegments.size() ? m_buttonSegments[index].get() : nullptr;
}

pf::Button* GVSegmentedControl::button(uint64_t index)
{
    return index < m_buttonSegments.size() ? m_buttonSegments[index].get() : nullptr;
}

void GVSegmentedControl::setTitle(const pf::String& title, uint64_t index)
{
    if (auto* segment = button(index))
        segment->setTitle(title, stateNormal);
}

pf::String GVSegmentedControl::titleForSegmentAtIndex(uint64_t index) const
{
    auto* segment = const_cast<GVSegmentedControl*>(this)->button(index);
    return segment ? segment->titleLabel()->text() : pf::String();
}

void GVSegmentedControl::setImage(std::shared_ptr<pf::Image> image, uint64_t index)
{
    if (auto* segment = button(index))
        segment->setImage(std::move(image), stateNormal);
}

std::shared_ptr<pf::Image> GVSegmentedControl::imageForSegmentAtIndex(uint64_t index) const
{
    auto* segment = button(index);
    return segment ? segment->imageForState(stateNormal) : nullptr;
}

void GVSegmentedControl::setImageForState(std::shared_ptr<pf::Image> image, uint64_t state, uint64_t index)
{
    auto* segment = button(index);
    if (!segment)
        return;
    // A segment made from an image keeps its item in step with its normal picture. The copy into
    // m_items has to come before the move below, which empties the pointer.
    if (state == stateNormal && index < m_items.size()
        && std::holds_alternative<std::shared_ptr<pf::Image>>(m_items[index]))
        m_items[index] = image;
    segment->setImage(std::move(image), state);
}

void GVSegmentedControl::setTitleColor(const pf::Color& color, uint64_t state, uint64_t index)
{
    auto* segment = button(index);
    if (!segment)
        return;
    segment->setTitleColor(color, state);
    // The highlight observer switches the label itself to its highlighted look, so the colour must
    // be given to the label as well as to the button.
    if (state == stateHighlighted)
        segment->titleLabel()->setHighlightedTextColor(color);
}

void GVSegmentedControl::setTitleShadowColor(const pf::Color& color, uint64_t state, uint64_t index)
{
    if (auto* segment = button(index))
        segment->setTitleShadowColor(color, state);
}

std::shared_ptr<pf::Label> GVSegmentedControl::titleLabelForSegmentAtIndex(uint64_t index) const
{
    auto* segment = const_cast<GVSegmentedControl*>(this)->button(index);
    return segment ? segment->titleLabel() : nullptr;
}

void GVSegmentedControl::setAccessibilityLabel(const pf::String& label, uint64_t index)
{
    if (auto* segment = button(index))
        segment->setAccessibilityLabel(label);
}

void GVSegmentedControl::setTag(int64_t tag, uint64_t index)
{
    if (auto* segment = button(index))
        segment->setTag(tag);
}

int64_t GVSegmentedControl::tagForSegmentAtIndex(uint64_t index) const
{
    auto* segment = button(index);
    return segment ? segment->tag() : 0;
}

void GVSegmentedControl::setEnabled(bool enabled, uint64_t index)
{
    if (auto* segment = button(index))
        segment->setEnabled(enabled);
}

bool GVSegmentedControl::isEnabledForSegmentAtIndex(uint64_t index) const
{
    auto* segment = button(index);
    return segment && segment->isEnabled();
}

void GVSegmentedControl::setWidth(double width, uint64_t index)
{
    auto* segment = button(index);
    if (!segment)
        return;
    // Only the width changes here; align then moves the segments after this one. With two segments
    // 50 wide at x 0 and 51, widening the first to 70 moves the second to 71.
    pf::Rect frame = segment->frame();
    frame.size.width = width;
    segment->setFrame(frame);
    align();
}

double GVSegmentedControl::widthForSegmentAtIndex(uint64_t index) const
{
    auto* segment = const_cast<GVSegmentedControl*>(this)->button(index);
    return segment ? segment->frame().width() : 0;
}

void GVSegmentedControl::setContentOffset(pf::Size offset, uint64_t index)
{
    // The insets are ordered top, left, bottom, right, so the offset's height comes first: (3, 1)
    // becomes top 1 and left 3. The getter swaps them back.
    if (auto* segment = button(index))
        segment->setContentEdgeInsets({ offset.height, offset.width, 0, 0 });
}

pf::Size GVSegmentedControl::contentOffsetForSegmentAtIndex(uint64_t index) const
{
    auto* segment = button(index);
    if (!segment)
        return {};
    return { segment->contentEdgeInsets().left, segment->contentEdgeInsets().top };
}

int64_t GVSegmentedControl::segmentIndexForSegmentWithTag(int64_t tag) const
{
    // The search runs from the left, so among segments with the same tag the leftmost wins.
    for (size_t i = 0; i < m_buttonSegments.size(); ++i) {
        if (m_buttonSegments[i]->tag() == tag)
            return static_cast<int64_t>(i);
    }
    return static_cast<int64_t>(pf::NotFound);
}

void GVSegmentedControl::setTitleFont(const pf::Font& font, uint64_t state, uint64_t index)
{
    auto* segment = button(index);
    if (!segment)
        return;
    const char* key = &kGVSegmentedControlButtonNormalFont;
    if (state == stateHighlighted)
        key = &kGVSegmentedControlButtonHighlightedFont;
    else if (state == stateDisabled)
        key = &kGVSegmentedControlButtonDisabledFont;
    else if (state == stateSelected)
        key = &kGVSegmentedControlButtonSelectedFont;
    // Setting a font again for the same state replaces the earlier one.
    m_buttonValues[segment].fonts.insert_or_assign(key, font);
    // The update is forced because the button's state has not changed, and an unforced call would
    // then return without applying the new font.
    updateFontForButton(*segment, true);
}

void GVSegmentedControl::setTitleFont(const pf::Font& font, uint64_t index)
{
    setTitleFont(font, stateNormal, index);
}

void GVSegmentedControl::setSelectedSegmentIndices(const std::set<int64_t>& indices)
{
    // An unchanged selection costs nothing, which matters because updateAppearance takes down and
    // rebuilds every subview.
    if (indices == m_selectedSegmentIndices)
        return;
    m_selectedSegmentIndices = indices;
    // Each button is selected or deselected before the appearance pass, which picks fonts by
    // button state. An index with no button is stored but selects nothing.
    for (size_t i = 0; i < m_buttonSegments.size(); ++i)
        m_buttonSegments[i]->setSelected(indices.count(static_cast<int64_t>(i)) != 0);
    updateAppearance();
}

void GVSegmentedControl::setSelectedSegmentIndex(int64_t index)
{
    setSelectedSegmentIndices(index == -1 ? std::set<int64_t> {} : std::set<int64_t> { index });
}

int64_t GVSegmentedControl::selectedSegmentIndex() const
{
    if (m_allowsMultipleSelection)
        return -1;
    // The set is ordered, so its first element is the lowest index: {1, 3} answers 1.
    return m_selectedSegmentIndices.empty() ? static_cast<int64_t>(pf::NotFound) : *m_selectedSegmentIndices.begin();
}

void GVSegmentedControl::setAllowsMultipleSelection(bool allows)
{
    if (allows == m_allowsMultipleSelection)
        return;
    m_allowsMultipleSelection = allows;
    updateAppearance();
}

void GVSegmentedControl::setAllowsEmptySelection(bool allows)
{
    if (allows == m_allowsEmptySelection)
        return;
    m_allowsEmptySelection = allows;
    updateAppearance();
}

void GVSegmentedControl::setBackgroundImage(std::shared_ptr<pf::Image> image, uint64_t state)
{
    // Without caps the whole picture would be stretched and its edges distorted. A missing cap is
    // put just before the middle, so a 31 by 45 image gets 15 and 22 and stretches along its
    // centre; a cap that is already at least 1 is kept.
    if (image && (image->leftCapWidth() == 0 || image->topCapHeight() == 0)) {
        pf::Size size = image->size();
        auto left = image->leftCapWidth() >= 1 ? image->leftCapWidth()
                                               : pf::clampToInteger((size.width - 1) / 2, 0, INT32_MAX);
        auto top = image->topCapHeight() >= 1 ? image->topCapHeight()
                                              : pf::clampToInteger((size.height - 1) / 2, 0, INT32_MAX);
        image = image->stretchable(left, top);
    }
    if (state == stateNormal) {
        if (image != m_backgroundImage) {
            m_backgroundImage = std::move(image);
            updateAppearance();
        }
    } else if (state == stateSelected) {
        // Images are compared by pointer, so an equal picture in another object counts as a
        // change.
        if (image != m_backgroundImageSelected) {
            m_backgroundImageSelected = std::move(image);
            for (const auto& button : m_buttonSegments)
                button->setAdjustsImageWhenHighlighted(true);
            updateAppearance();
        }
    }
}

void GVSegmentedControl::setDividerImage(std::shared_ptr<pf::Image> image)
{
    if (image == m_dividerImage)
        return;
    m_dividerImage = std::move(image);
    updateAppearance();
}

void GVSegmentedControl::setAdjustsImageWhenHighlighted(bool adjusts)
{
    for (const auto& button : m_buttonSegments) {
        button->setAdjustsImageWhenHighlighted(adjusts);
        // When an empty selection is allowed, the normal background is copied over the selected
        // one. A later updateAppearance replaces that copy if it has a slice of a selected
        // background.
        if (adjusts)
            button->setBackgroundImage(
                button->backgroundImageForState(m_allowsEmptySelection ? stateNormal : stateSelected), stateSelected);
    }
}

void GVSegmentedControl::setSegmentedControlStyle(int64_t style)
{
    if (style == m_segmentedControlStyle)
        return;
    // The style is stored first because sizeToFit takes the new height from it through
    // sizeThatFits: changing to style 2 gives 30.
    m_segmentedControlStyle = style;
    sizeToFit();
}

pf::Size GVSegmentedControl::sizeThatFits(pf::Size)
{
    double width = 0;
    // Adds up the current frames, so widths given through setWidth count, while the one-point gaps
    // between buttons do not.
    for (const auto& button : m_buttonSegments)
        width += button->frame().width();
    return { width, defaultHeightForStyle(m_segmentedControlStyle) };
}

void GVSegmentedControl::layoutSubviews()
{
    pf::Size size = frame().size;
    uint64_t count = numberOfSegments();
    // Every segment gets the same rounded width, followed by a gap of one point, as in align.
    // Three segments in a width of 300 are 100 wide and start at 0, 101 and 202.
    double width = roundedSegmentWidth(size.width, count);
    double x = 0;
    for (const auto& button : m_buttonSegments) {
        button->setFrame(pf::Rect(x, 0, width, size.height));
        x += width + 1;
    }
    // The background slices depend on the control's size, so they are cut again after each layout.
    updateAppearance();
}

void GVSegmentedControl::align()
{
    if (m_buttonSegments.size() < 2)
        return;
    // Goes from left to right because each button is placed against its neighbour's new right
    // edge; the first button stays where it is.
    for (size_t i = 1; i < m_buttonSegments.size(); ++i) {
        pf::Rect previous = m_buttonSegments[i - 1]->frame();
        auto& button = m_buttonSegments[i];
        pf::Rect frame = button->frame();
        button->setFrame(pf::Rect(previous.maxX() + 1, button->bounds().minY(), frame.width(), frame.height()));
    }
}

std::shared_ptr<pf::Image> GVSegmentedControl::controllerImageForState(uint64_t state)
{
    // Any state other than normal selects the selected background. The image is drawn at the
    // control's full size first, so its caps are applied once across the whole row and not within
    // each segment.
    const auto& stored = state == stateNormal ? m_backgroundImage : m_backgroundImageSelected;
    if (!stored)
        return nullptr;
    pf::Size size = bounds().size;
    // Drawn upright in a top-left context, so that the slices keep the image's own orientation.
    if (!pf::ImageContext::begin(size, false, stored->scale()))
        return nullptr;
    stored->drawInRect(pf::Rect(0, 0, size.width, size.height));
    // The image has to be taken before the context ends, and the context ends on both outcomes so
    // that none stays open when drawing gave nothing.
    auto drawn = pf::ImageContext::image();
    pf::ImageContext::end();
    // The bitmap is wrapped again with the source's scale, so a crop in points matches the right
    // pixels.
    return drawn ? pf::Image::create(drawn->bitmap(), stored->scale(), stored->orientation()) : nullptr;
}

void GVSegmentedControl::updateAppearance()
{
    // The loop runs over a copy because removing a view changes the list being read. The buttons
    // survive in m_buttonSegments, whereas the dividers are made afresh below; a subview added
    // from outside is removed and not put back.
    for (auto subview : std::vector<std::shared_ptr<pf::View>>(subviews()))
        subview->removeFromSuperview();
    auto normal = controllerImageForState(stateNormal);
    auto selected = controllerImageForState(stateSelected);
    pf::Rect area = bounds();
    double segment = roundedSegmentWidth(area.width(), numberOfSegments());
    double x = 0;
    for (const auto& button : m_buttonSegments) {
        // Each slice starts where the drawing of the previous segment and its divider ended. With
        // a width of 300, three segments and a 2-point divider, slices start at 0, 102 and 204,
        // and dividers stand at 100 and 202.
        pf::Rect slice(x, 0, segment, area.height());
        // A button's background is replaced only when a slice came back; otherwise it keeps the
        // one it has.
        if (auto cut = Image_GVAdditions::imageWithCropRect(normal, slice))
            button->setBackgroundImage(cut, stateNormal);
        if (auto cut = Image_GVAdditions::imageWithCropRect(selected, slice))
            button->setBackgroundImage(cut, stateSelected);
        // These control-wide colours are applied in every pass, so when set they override a colour
        // given to one segment for the same state.
        if (m_textSelectedColor)
            button->setTitleColor(*m_textSelectedColor, stateSelected);
        if (m_textNormalColor)
            button->setTitleColor(*m_textNormalColor, stateNormal);
        addSubview(button);
        x += segment;
        if (m_dividerImage) {
            double dividerWidth = m_dividerImage->size().width;
            auto divider = std::make_shared<pf::ImageView>(m_dividerImage);
            divider->setFrame(pf::Rect(x, 0, dividerWidth, area.height()));
            addSubview(divider);
            x += dividerWidth;
        }
        updateFontForButton(*button, false);
    }
    // The loop adds a divider after every segment, so the last subview is the one after the final
    // segment, and it is taken off here. The empty check covers a control without segments, where
    // back() would be undefined.
    if (m_dividerImage && !subviews().empty())
        subviews().back()->removeFromSuperview();
}

void GVSegmentedControl::updateFontForButton(pf::Button& button, bool forced)
{
    auto& values = m_buttonValues[&button];
    uint64_t state = button.state();
    // Skips buttons whose state has not changed since their last update. The first call for a
    // button always goes on, because lastState starts empty.
    if (!forced && values.lastState == state)
        return;
    values.lastState = state;
    // The key is taken by reference so that its address, and not the character's value, is looked
    // up.
    auto font = [&](const char& key) -> std::optional<pf::Font> {
        auto found = values.fonts.find(&key);
        return found == values.fonts.end() ? std::nullopt : std::optional<pf::Font>(found->second);
    };
    // The font falls back in steps: the one for the exact state, then the segment's normal font,
    // then the starting font. A combined state such as 5 has no font of its own and uses the
    // normal one.
    pf::Font base = font(kGVSegmentedControlButtonNormalFont).value_or(m_startingFont);
    std::optional<pf::Font> stateFont;
    if (state == stateHighlighted)
        stateFont = font(kGVSegmentedControlButtonHighlightedFont);
    else if (state == stateSelected)
        stateFont = font(kGVSegmentedControlButtonSelectedFont);
    else if (state == stateDisabled)
        stateFont = font(kGVSegmentedControlButtonDisabledFont);
    button.titleLabel()->setFont(stateFont.value_or(base));
}

void GVSegmentedControl::tappedSegment(const std::shared_ptr<pf::Button>& tapped)
{
    auto found = std::find(m_buttonSegments.begin(), m_buttonSegments.end(), tapped);
    if (found == m_buttonSegments.end())
        return;
    // An action may make its receiver drop the last reference to this control; this pointer keeps
    // it alive until the method returns.
    auto keep = shared_from_this();
    int64_t index = found - m_buttonSegments.begin();
    m_lastPressedSegmentIndex = index;

    std::set<int64_t> selection;
    if (m_momentary) {
        // A momentary control selects nothing, so targets learn which segment was tapped from
        // lastPressedSegmentIndex, which is set above.
        selection = {};
    } else if (m_allowsMultipleSelection) {
        // The tap toggles one index and leaves the others: with {0, 2}, tapping 2 gives {0}.
        // Tapping 0 next would leave nothing, so the index is put back unless an empty selection
        // is allowed.
        selection = m_selectedSegmentIndices;
        if (!selection.erase(index))
            selection.insert(index);
        if (selection.empty() && !m_allowsEmptySelection)
            selection.insert(index);
    } else if (m_allowsEmptySelection) {
        // Tapping the selected segment leaves the new selection empty and so deselects it: from
        // {1}, a tap on 1 gives {} and a tap on 2 gives {2}.
        if (!m_selectedSegmentIndices.count(index))
            selection = { index };
    } else {
        selection = { index };
    }
    // Stored before the targets are called, so their actions read the new selection. They are
    // called even when a tap changes nothing.
    setSelectedSegmentIndices(selection);

    auto& registry = pf::ClassRegistry::shared();
    for (const auto& target : allTargets()) {
        auto type = registry.classOf(*target);
        // An action registered for both events is sent twice, first for value changed and then for
        // touch up inside.
        for (uint64_t event : { uint64_t(pf::ControlEventValueChanged), uint64_t(pf::ControlEventTouchUpInside) }) {
            for (const auto& action : actionsForTarget(target.get(), event)) {
                // An unregistered class or unknown selector is reported and passed over, so the
                // remaining actions still run.
                if (!type || !type->respondsToSelector(action)) {
                    pf::reportAssertionFailure("-[GVSegmentedControl tappedSegment:]", "GVSegmentedControl.cpp",
                        __LINE__, pf::format("%@ does not respond to selector %@", target->description(), action));
                    continue;
                }
                sendAction(action, target, nullptr);
            }
        }
    }
    // The selection setter returns early when nothing changed, so this call makes sure that the
    // look is refreshed after every tap on a segment.
    updateAppearance();
}
