#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/BarAppearance.h"
#include "platform/ui/Control.h"

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace pf {

// Which segment a look is for: the position of the segment in the control.
enum class SegmentedControlSegment : int64_t { Any = 0, Left = 1, Center = 2, Right = 3, Alone = 4 };

// Titled segments side by side in equal widths, one selected at most (none: -1); a tap selects the segment under
// it and sends ValueChanged. Its looks are kept per state and bar metrics: a background per segment state (normal,
// selected, highlighted, disabled), a divider per pair of neighbouring states, title text attributes per state and
// a title offset per segment position. Each look is found by exact state (or pair), else normal (or normal and
// normal), in the control's metrics and then in the default metrics. It draws simply: each segment's background
// over its rect, the dividers between, and the title centred with its offset. Main thread only.
class SegmentedControl : public Control {
public:
    static constexpr int64_t noSegment = -1;

    static std::shared_ptr<SegmentedControl> create(const std::vector<String>& titles);
    explicit SegmentedControl(const Rect& frame = {});

    uint64_t numberOfSegments() const { return m_titles.size(); }
    void insertSegmentWithTitle(const String&, uint64_t index, bool animated);
    String titleForSegmentAtIndex(uint64_t index) const;
    int64_t selectedSegmentIndex() const { return m_selected; }
    // Out-of-range indices select nothing.
    void setSelectedSegmentIndex(int64_t);

    // Which metrics the control draws with (default until set).
    BarMetrics barMetrics() const { return m_metrics; }
    void setBarMetrics(BarMetrics);

    // A null value forgets the look set for exactly these keys.
    void setBackgroundImage(std::shared_ptr<Image>, uint64_t state, BarMetrics);
    std::shared_ptr<Image> backgroundImageForState(uint64_t state, BarMetrics) const;
    void setDividerImage(std::shared_ptr<Image>, uint64_t leftState, uint64_t rightState, BarMetrics);
    std::shared_ptr<Image> dividerImageForLeftSegmentState(uint64_t leftState, uint64_t rightState, BarMetrics) const;
    void setTitleTextAttributes(std::optional<TitleTextAttributes>, uint64_t state);
    std::optional<TitleTextAttributes> titleTextAttributesForState(uint64_t state) const;
    void setContentPositionAdjustment(Size, SegmentedControlSegment, BarMetrics);
    Size contentPositionAdjustmentForSegmentType(SegmentedControlSegment, BarMetrics) const;
    // A title offset of one segment, on top of its position's; kept by index, also for a segment not yet inserted.
    void setContentOffsetForSegmentAtIndex(Size, uint64_t index);
    Size contentOffsetForSegmentAtIndex(uint64_t index) const;

    // The rect of a segment in the bounds.
    Rect rectForSegmentAtIndex(uint64_t index);
    void endTrackingWithTouch(Touch&, const Event&) override;
    Size sizeThatFits(Size) override;
    void drawRect(const Rect&) override;
    String className() const override { return "SegmentedControl"; }

private:
    uint64_t segmentState(uint64_t index) const;
    SegmentedControlSegment segmentType(uint64_t index) const;

    std::vector<String> m_titles;
    int64_t m_selected { noSegment };
    BarMetrics m_metrics { BarMetrics::Default };
    std::map<std::pair<uint64_t, BarMetrics>, std::shared_ptr<Image>> m_backgrounds;
    std::map<std::tuple<uint64_t, uint64_t, BarMetrics>, std::shared_ptr<Image>> m_dividers;
    std::map<uint64_t, TitleTextAttributes> m_titleAttributes;
    std::map<std::pair<SegmentedControlSegment, BarMetrics>, Size> m_adjustments;
    std::map<uint64_t, Size> m_contentOffsets;
};

} // namespace pf
