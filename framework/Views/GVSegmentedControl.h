#pragma once

#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

// Keys of the values attached to each segment button: only their addresses matter.
extern const char kGVSegmentedControlButtonLastState;
extern const char kGVSegmentedControlButtonNormalFont;
extern const char kGVSegmentedControlButtonHighlightedFont;
extern const char kGVSegmentedControlButtonDisabledFont;
extern const char kGVSegmentedControlButtonSelectedFont;

// What a segment is made from: a title, an image, or anything else (kept among the items, given no segment).
using GVSegmentedControlItem = std::variant<pf::String, std::shared_ptr<pf::Image>, pf::Value>;

// A segmented control built from one button per segment, side by side. It allows several selected segments, an
// empty selection and a momentary mode, and slices one background image (per normal and selected look) across the
// segments with a divider image between them. Its targets hear of taps only through tappedSegment: value-changed
// actions, then touch-up-inside actions, target by target; the control sends no control events of its own and
// swallows the touches that reach it between its segments. Main thread only.
class GVSegmentedControl : public pf::Control {
public:
    // initWithItems:controlEvents: and initWithItems: (touch down). The frame is (0, 0, 0, default height of style
    // 0) and the control then sizes itself to fit.
    static std::shared_ptr<GVSegmentedControl> create(
        const std::vector<GVSegmentedControlItem>& items, uint64_t controlEvents = pf::ControlEventTouchDown);
    GVSegmentedControl();
    ~GVSegmentedControl() override;

    // 30 for style 2 (bar), 44 for every other style.
    static float defaultHeightForStyle(int64_t style);

    // The segment button maker's class: the platform button; a subclass may answer its own kind.
    virtual std::shared_ptr<pf::Button> newSegmentButton() const;

    const std::vector<GVSegmentedControlItem>& items() const { return m_items; }
    const std::vector<std::shared_ptr<pf::Button>>& buttonSegments() const { return m_buttonSegments; }
    uint64_t numberOfSegments() const { return m_buttonSegments.size(); }
    int64_t lastPressedSegmentIndex() const { return m_lastPressedSegmentIndex; }

    // The index must be at most numberOfSegments (a contract violation otherwise). The animated flag is ignored.
    void insertSegmentWithTitle(const pf::String&, uint64_t index, bool animated);
    void insertSegmentWithImage(std::shared_ptr<pf::Image>, uint64_t index, bool animated);
    void removeSegmentAtIndex(uint64_t index, bool animated);
    void removeAllSegments();

    // Per segment; an index at or beyond numberOfSegments is ignored (getters answer null, 0 or false).
    using pf::Control::setAccessibilityLabel;
    using pf::Control::setEnabled;
    using pf::Control::setTag;
    void setTitle(const pf::String&, uint64_t index);
    pf::String titleForSegmentAtIndex(uint64_t index) const;
    void setImage(std::shared_ptr<pf::Image>, uint64_t index);
    std::shared_ptr<pf::Image> imageForSegmentAtIndex(uint64_t index) const;
    void setImageForState(std::shared_ptr<pf::Image>, uint64_t state, uint64_t index);
    void setTitleColor(const pf::Color&, uint64_t state, uint64_t index);
    void setTitleShadowColor(const pf::Color&, uint64_t state, uint64_t index);
    std::shared_ptr<pf::Label> titleLabelForSegmentAtIndex(uint64_t index) const;
    void setAccessibilityLabel(const pf::String&, uint64_t index);
    void setTag(int64_t tag, uint64_t index);
    int64_t tagForSegmentAtIndex(uint64_t index) const;
    void setEnabled(bool, uint64_t index);
    bool isEnabledForSegmentAtIndex(uint64_t index) const;
    void setWidth(double width, uint64_t index);
    double widthForSegmentAtIndex(uint64_t index) const;
    // (dx, dy) becomes the button's content insets top dy, left dx.
    void setContentOffset(pf::Size offset, uint64_t index);
    pf::Size contentOffsetForSegmentAtIndex(uint64_t index) const;
    // pf::NotFound when no button has the tag.
    int64_t segmentIndexForSegmentWithTag(int64_t tag) const;
    // State 1 highlighted, 2 disabled, 4 selected; every other state sets the normal font.
    void setTitleFont(const pf::Font&, uint64_t state, uint64_t index);
    void setTitleFont(const pf::Font&, uint64_t index);

    const std::set<int64_t>& selectedSegmentIndices() const { return m_selectedSegmentIndices; }
    void setSelectedSegmentIndices(const std::set<int64_t>&);
    // -1 empties the selection.
    void setSelectedSegmentIndex(int64_t index);
    // -1 while multiple selection is allowed; else the first selected index, or pf::NotFound.
    int64_t selectedSegmentIndex() const;
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool);
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }

    // States 0 and 4 only; an image without caps is made stretchable about its middle first.
    void setBackgroundImage(std::shared_ptr<pf::Image>, uint64_t state);
    const std::shared_ptr<pf::Image>& backgroundImage() const { return m_backgroundImage; }
    const std::shared_ptr<pf::Image>& backgroundImageSelected() const { return m_backgroundImageSelected; }
    void setDividerImage(std::shared_ptr<pf::Image>);
    const std::shared_ptr<pf::Image>& dividerImage() const { return m_dividerImage; }
    void setAdjustsImageWhenHighlighted(bool);
    int64_t segmentedControlStyle() const { return m_segmentedControlStyle; }
    void setSegmentedControlStyle(int64_t);
    const std::optional<pf::Color>& textSelectedColor() const { return m_textSelectedColor; }
    void setTextSelectedColor(std::optional<pf::Color> color) { m_textSelectedColor = std::move(color); }
    const std::optional<pf::Color>& textNormalColor() const { return m_textNormalColor; }
    void setTextNormalColor(std::optional<pf::Color> color) { m_textNormalColor = std::move(color); }
    const pf::Font& startingFont() const { return m_startingFont; }
    void setStartingFont(const pf::Font& font) { m_startingFont = font; }

    // The action of every segment button.
    void tappedSegment(const std::shared_ptr<pf::Button>&);

    // The buttons' widths side by side, by the style's default height; the size given plays no part.
    pf::Size sizeThatFits(pf::Size) override;
    void layoutSubviews() override;
    void touchesBegan(const pf::TouchSet&, const pf::Event&) override { }
    void touchesMoved(const pf::TouchSet&, const pf::Event&) override { }
    void touchesEnded(const pf::TouchSet&, const pf::Event&) override { }
    void touchesCancelled(const pf::TouchSet&, const pf::Event&) override { }

    pf::String className() const override { return "GVSegmentedControl"; }

private:
    class HighlightObserver;
    struct ButtonValues {
        std::optional<uint64_t> lastState;
        std::map<const char*, pf::Font> fonts;
    };

    void sharedInit(const std::vector<GVSegmentedControlItem>& items, uint64_t controlEvents);
    std::shared_ptr<pf::Button> makeButton();
    void insertButton(const std::shared_ptr<pf::Button>&, const GVSegmentedControlItem&, uint64_t index);
    void stopObserving(const pf::Button&);
    void align();
    std::shared_ptr<pf::Image> controllerImageForState(uint64_t state);
    void updateAppearance();
    void updateFontForButton(pf::Button&, bool forced);
    const pf::Button* button(uint64_t index) const;
    pf::Button* button(uint64_t index);

    std::vector<GVSegmentedControlItem> m_items;
    std::vector<std::shared_ptr<pf::Button>> m_buttonSegments;
    std::shared_ptr<pf::Image> m_backgroundImage;
    std::shared_ptr<pf::Image> m_backgroundImageSelected;
    std::shared_ptr<pf::Image> m_dividerImage;
    std::optional<pf::Color> m_textSelectedColor;
    std::optional<pf::Color> m_textNormalColor;
    std::set<int64_t> m_selectedSegmentIndices;
    int64_t m_lastPressedSegmentIndex { -1 };
    bool m_allowsMultipleSelection { false };
    bool m_allowsEmptySelection { false };
    uint64_t m_controlEvents { pf::ControlEventTouchDown };
    int64_t m_segmentedControlStyle { 0 };
    bool m_momentary { false };
    pf::Font m_startingFont;
    std::map<const pf::Button*, ButtonValues> m_buttonValues;
    std::shared_ptr<HighlightObserver> m_highlightObserver;
};
