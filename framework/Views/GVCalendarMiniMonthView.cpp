/*
 * Lays out and draws one month as a grid of day numbers and turns touches back into days. Setting
 * a date or month normalises it to its month, stores the row count and asks for a redraw. Drawing
 * works out the column of day 1 and stores it as the start index, which both the cell layout and
 * the hit test read, so touches are resolved against the month last drawn. Tracking passes its
 * points to one update method, which remembers the touched day, tells the delegate and has the
 * outline redrawn.
 */
#include "framework/Views/GVCalendarMiniMonthView.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/TextDrawing.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <cmath>

namespace {

// The shift starts column 0 at x -8, so its right-aligned numbers end at x 30, while the weekday
// names, drawn without the shift, end at 38.
constexpr double columnWidth = 38, rowHeight = 33, firstRowTop = 30, cellShift = -8;

// The difference can be negative, and % keeps the sign, so 7 is added before a second %. Day of
// week 1 with a week start of 3 gives -2, then 5: the month begins in column 5.
int32_t startColumn(const CalGregorianDate& month)
{
    int32_t offset = CalGregorianDateGetDayOfWeek(month, pf::TimeZone()) - CalWeekStartForDisplay();
    return ((offset % 7) + 7) % 7;
}

} // namespace

std::shared_ptr<GVCalendarMiniMonthView> GVCalendarMiniMonthView::create(const pf::Rect& frame)
{
    // A weak pointer to the view exists only once a shared pointer owns it, so the constructor
    // could not register this handler. The weak capture keeps the registration from holding the
    // view alive.
    auto view = std::make_shared<GVCalendarMiniMonthView>(frame);
    // Registered here: the handler exists to follow the locale, and the destructor takes it away again.
    std::weak_ptr<GVCalendarMiniMonthView> weak = view;
    pf::NotificationCenter::defaultCenter()->addObserver(
        view.get(),
        [weak](const pf::Notification&) {
            if (auto strong = weak.lock())
                strong->_localeChanged();
        },
        pf::CurrentLocaleDidChangeNotification, nullptr);
    return view;
}

GVCalendarMiniMonthView::GVCalendarMiniMonthView(const pf::Rect& frame)
    : pf::Control(frame)
{
    setOpaque(false);
    setUserInteractionEnabled(true);
}

GVCalendarMiniMonthView::~GVCalendarMiniMonthView()
{
    m_delegate.reset();
    pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void GVCalendarMiniMonthView::_localeChanged()
{
    setNeedsDisplay();
}

pf::Color GVCalendarMiniMonthView::defaultTextColor() const
{
    return pf::Color::grey(146 / 255.0, 1);
}

pf::Color GVCalendarMiniMonthView::darkTextColor() const
{
    return pf::Color::grey(0, 1);
}

pf::Color GVCalendarMiniMonthView::defaultNumberColor() const
{
    return pf::Color::grey(0, 1);
}

pf::Color GVCalendarMiniMonthView::todayTextColor() const
{
    return pf::Color::rgb(54 / 255.0, 138 / 255.0, 217 / 255.0, 1);
}

pf::Color GVCalendarMiniMonthView::boxColor() const
{
    return pf::Color::grey(178 / 255.0, 1);
}

pf::Font GVCalendarMiniMonthView::MiniDayNumberFont() const
{
    return pf::Font::systemFont(13);
}

pf::Font GVCalendarMiniMonthView::MiniDayFont() const
{
    return pf::Font::systemFont(11);
}

const pf::Dictionary& GVCalendarMiniMonthView::defaultParagraphStyle()
{
    static const pf::Dictionary style {
        { "lineBreakMode", pf::Value(static_cast<long long>(pf::TextAttributes::LineBreak::Clip)) },
        { "alignment", pf::Value(static_cast<long long>(pf::TextAttributes::Alignment::Right)) },
    };
    return style;
}

void GVCalendarMiniMonthView::setDisplayedDate(const CalGregorianDate& date)
{
    if (CalGregorianDateEqualToGregorianDate(date, m_displayedDate))
        return;
    m_displayedDate = date;
    setDisplayedMonth(date);
}

void GVCalendarMiniMonthView::setDisplayedMonth(const CalGregorianDate& date)
{
    // Reduced to the month first, so that two dates within one month compare equal. The displayed
    // date is left alone and may lie in a different month.
    CalGregorianDate month = CalGregorianDateGetGregorianDateForMonth(date);
    if (CalGregorianDateEqualToGregorianDate(month, m_displayedMonth))
        return;
    m_displayedMonth = month;
    m_rowsNeededForCurrentMonth = RowsNeededForMiniMonth(month);
    setNeedsDisplay();
}

int32_t GVCalendarMiniMonthView::RowsNeededForMiniMonth(const CalGregorianDate& date) const
{
    CalGregorianDate month = CalGregorianDateGetGregorianDateForMonth(date);
    // Blank cells before day 1 count too: a start column of 5 and 31 days make 36 cells, 5.14
    // weeks, hence 6 rows.
    float cells = float(startColumn(month) + CalGregorianDateGetDaysInMonth(month));
    return static_cast<int32_t>(std::ceil(cells / 7.0f));
}

// With a start index of 3, day index 10 is cell 13, which is column 6 of row 1, at x 6 * 38 - 8 =
// 220 and y 33 + 30 = 63.
pf::Rect GVCalendarMiniMonthView::rectForDay(int32_t index) const
{
    int32_t cell = index + m_currentStartIndex;
    return pf::Rect((cell % 7) * columnWidth + cellShift, (cell / 7) * rowHeight + firstRowTop, columnWidth, rowHeight);
}

// Sits around the right-aligned number rather than the whole cell: for a cell from x 220 to 258
// the box runs from 238 to 263, 5 points past the cell's edge.
pf::Rect GVCalendarMiniMonthView::highlightRectForDayRect(const pf::Rect& rect) const
{
    return pf::Rect(rect.minX() + 18, rect.minY() - 2, 25, 25);
}

// Rows are hit 6 points above where they are drawn, so row 0 begins at y 24 and row 1 at y 57.
// With a start index of 3, the point (234, 57) is column 228 / 38 = 6 of row 1, so 7 + 6 - 3 = 10,
// and day 11 is returned.
int32_t GVCalendarMiniMonthView::dayForPoint(pf::Point point) const
{
    if (float(point.x) < 0)
        return -1;
    float v = float(point.y) - 30 + 6;
    if (v < 0)
        return -1;
    // The hit test's offset of 6 points differs from the drawing's shift of -8; both are as the grid has them.
    auto column = static_cast<int32_t>(pf::clampToInteger((point.x - 6) / columnWidth, INT32_MIN, INT32_MAX));
    // Without this check a point right of the grid would count as a day of the following week.
    if (column > 6)
        return -1;
    auto row = static_cast<int32_t>(pf::clampToInteger(v / 33.0f, INT32_MIN, INT32_MAX));
    // The row count is 0 until a month has been set, so no point hits a day before then.
    if (row >= m_rowsNeededForCurrentMonth)
        return -1;
    // Negative for the blank cells before day 1: cell 0 with a start index of 3 ends up returning
    // -2. Callers must therefore test for values below 1, not just for -1.
    int32_t day = row * 7 + column - m_currentStartIndex;
    if (day >= CalGregorianDateGetDaysInMonth(m_displayedMonth))
        return -1;
    return day + 1;
}

bool GVCalendarMiniMonthView::beginTrackingWithTouch(pf::Touch& touch, const pf::Event&)
{
    updateTrackWithPoint(touch.locationInView(this));
    return true;
}

bool GVCalendarMiniMonthView::continueTrackingWithTouch(pf::Touch& touch, const pf::Event&)
{
    updateTrackWithPoint(touch.locationInView(this));
    return true;
}

// Nothing is reported on release; the delegate has already heard of the day while the finger
// moved.
void GVCalendarMiniMonthView::endTrackingWithTouch(pf::Touch&, const pf::Event&)
{
    hideTouchFeedback();
}

void GVCalendarMiniMonthView::cancelTrackingWithEvent(const pf::Event&)
{
    hideTouchFeedback();
}

void GVCalendarMiniMonthView::hideTouchFeedback()
{
    // Forgetting the day also lets the next touch on that same day be reported again.
    m_touchDate = -1;
    setNeedsDisplay();
}

void GVCalendarMiniMonthView::updateTrackWithPoint(pf::Point point)
{
    int32_t day = dayForPoint(point);
    // Moves within one cell stop here, so the delegate hears of a day once per entry, not once per
    // move.
    if (day == m_touchDate)
        return;
    if (day < 1) {
        hideTouchFeedback();
    } else if (auto listener = delegate()) {
        // The shown month's year and month: the displayed date may lie in another month.
        CalGregorianDate touched { m_displayedMonth.year, m_displayedMonth.month, static_cast<int8_t>(day), 1, 1, 1.0 };
        // Called before m_touchDate changes, so touchDate() still gives the previous day inside
        // the callback.
        listener->caldendarViewDidTouchDate(*this, touched);
    }
    m_touchDate = day;
    setNeedsDisplay();
}

// Sets no colours itself; the caller must have set the stroke or fill colour on the context.
void GVCalendarMiniMonthView::_drawBox(const pf::Rect& rect, bool fill)
{
    auto* context = pf::GraphicsContext::current();
    if (!context)
        return;
    if (fill) {
        context->addPath(pf::Path::roundedRect(rect, 3));
        context->fillPath();
        return;
    }
    context->setLineWidth(1);
    // Growing the path by half the line width puts the 1-point line just outside the rect instead
    // of across its edge.
    context->addPath(pf::Path::roundedRect(rect.insetBy(-0.5, -0.5), 3));
    context->strokePath();
}

void GVCalendarMiniMonthView::drawRect(const pf::Rect&)
{
    auto* context = pf::GraphicsContext::current();
    if (!context)
        return;
    // Must come before the day loop, since rectForDay adds this index to place every number.
    m_currentStartIndex = startColumn(m_displayedMonth);
    int32_t weekStart = CalWeekStartForDisplay();
    pf::Font dayFont = MiniDayFont();
    for (int32_t column = 0; column < 7; ++column) {
        // Rotates the names to the week start: with a start of 1 the columns show days 1 to 6,
        // then 0.
        pf::String name = CalStringAbbreviationForDayOfWeekNotStandalone(uint64_t((weekStart + column) % 7));
        if (name.isNull())
            continue;
        pf::TextDrawing::drawInRect(*context, name, pf::Rect(column * columnWidth, 0, columnWidth, 14), dayFont,
            defaultTextColor(), pf::TextDrawing::Alignment::Right);
    }
    pf::Font numberFont = MiniDayNumberFont();
    int32_t days = CalGregorianDateGetDaysInMonth(m_displayedMonth);
    for (int32_t day = 1; day <= days; ++day) {
        pf::Rect cell = rectForDay(day - 1);
        if (day != m_displayedDate.day && day == m_touchDate) {
            context->setStrokeColor(boxColor());
            context->setFillColor(boxColor());
            _drawBox(highlightRectForDayRect(cell), false);
        }
        // Drawn after the outline, so the number lies on top of it.
        pf::TextDrawing::drawInRect(
            *context, pf::format("%d", day), cell, numberFont, defaultTextColor(), pf::TextDrawing::Alignment::Right);
    }
}
