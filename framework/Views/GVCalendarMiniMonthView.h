#pragma once

#include "framework/Utilities/CalFunctions.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

#include <cstdint>
#include <memory>

class GVCalendarMiniMonthView;

class GVCalendarMiniMonthViewDelegate {
public:
    virtual ~GVCalendarMiniMonthViewDelegate() = default;
    // Optional: a finger came onto a new day; the date is that day of the shown month at 01:01:01.
    virtual void caldendarViewDidTouchDate(GVCalendarMiniMonthView&, const CalGregorianDate&) { }
};

// One month as a small grid: a row of weekday abbreviations, then one 38 x 33 cell per day from the locale's first
// day of the week. While a finger moves over the grid the view tells its delegate of each newly touched day and
// outlines that day (unless it is the displayed date's). It redraws when the user's locale changes. Main thread
// only.
class GVCalendarMiniMonthView : public pf::Control {
public:
    // initWithFrame: not opaque, interactive, no touched day; listens for locale changes.
    static std::shared_ptr<GVCalendarMiniMonthView> create(const pf::Rect& frame);
    explicit GVCalendarMiniMonthView(const pf::Rect& frame = {});
    ~GVCalendarMiniMonthView() override;

    std::shared_ptr<GVCalendarMiniMonthViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVCalendarMiniMonthViewDelegate>& delegate) { m_delegate = delegate; }
    const CalGregorianDate& displayedDate() const { return m_displayedDate; }
    // An equal date changes nothing; another is stored and its month shown.
    void setDisplayedDate(const CalGregorianDate&);
    const CalGregorianDate& displayedMonth() const { return m_displayedMonth; }
    // Shows the date's month (day 1, time 0); the same month changes nothing.
    void setDisplayedMonth(const CalGregorianDate&);
    int32_t currentStartIndex() const { return m_currentStartIndex; }
    void setCurrentStartIndex(int32_t index) { m_currentStartIndex = index; }
    int32_t touchDate() const { return m_touchDate; }
    int32_t rowsNeededForCurrentMonth() const { return m_rowsNeededForCurrentMonth; }
    bool maskTouches() const { return m_maskTouches; }
    void setMaskTouches(bool mask) { m_maskTouches = mask; }

    virtual pf::Color defaultTextColor() const;
    virtual pf::Color darkTextColor() const;
    virtual pf::Color defaultNumberColor() const;
    virtual pf::Color todayTextColor() const;
    virtual pf::Color boxColor() const;
    virtual pf::Font MiniDayNumberFont() const;
    virtual pf::Font MiniDayFont() const;
    // Right aligned, clipped: the paragraph style's dictionary form, made once per process.
    static const pf::Dictionary& defaultParagraphStyle();

    // The week rows the date's month needs.
    int32_t RowsNeededForMiniMonth(const CalGregorianDate&) const;
    // The cell of the 0-based day index.
    pf::Rect rectForDay(int32_t index) const;
    pf::Rect highlightRectForDayRect(const pf::Rect&) const;
    // The day number under the point; below 1 for none.
    int32_t dayForPoint(pf::Point) const;

    bool beginTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    bool continueTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    void endTrackingWithTouch(pf::Touch&, const pf::Event&) override;
    void cancelTrackingWithEvent(const pf::Event&) override;
    void hideTouchFeedback();
    void updateTrackWithPoint(pf::Point);
    void _localeChanged();

    void drawRect(const pf::Rect&) override;
    pf::String className() const override { return "GVCalendarMiniMonthView"; }

private:
    void _drawBox(const pf::Rect&, bool fill);
    void _drawBox(const pf::Rect& rect) { _drawBox(rect, false); }

    std::weak_ptr<GVCalendarMiniMonthViewDelegate> m_delegate;
    CalGregorianDate m_displayedDate;
    CalGregorianDate m_displayedMonth;
    int32_t m_currentStartIndex { 0 };
    int32_t m_touchDate { -1 };
    int32_t m_rowsNeededForCurrentMonth { 0 };
    bool m_maskTouches { false };
};
