/*
 * Runs a vertically scrolling grid of recycled cells, with tapping, hold-to-reorder, batched edits
 * and rotation. A reload asks the data source for a count; a layout pass then turns the visible
 * bounds into a range of slots, recycles cells outside it and asks for cells where a slot is
 * empty. A cell's tag less a fixed offset is its slot index, so inserts, deletes and drags
 * renumber tags and leave the moving to layout. Batches run one at a time: deletes shrink, the
 * rest slides, then inserts and reloads follow. Flags for holding on to cells, rotating and
 * suspended reloads hold back parts of this, so code that raises one must see it lowered again.
 */
#include "framework/Bookshelf/GVGridView.h"

#include "framework/Bookshelf/GVCellRotationContainer.h"
#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/MethodDispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Used both when the methods are registered and when they are dispatched, so the two sides cannot
// drift apart in spelling.
const char* const setGrabbedCellSelector = "setGrabbedCell:";
const char* const swapSelector = "_swapGrabbedCell:withOtherCell:";

// Rows of crossfade containers built for a rotation, counted from the first visible row; rows
// further down get none.
constexpr int64_t rotationRows = 6;

// A double taken to an integer toward zero, NaN and out-of-range values clamped.
int64_t truncated(double value)
{
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined,
    // so it is answered first.
    if (std::isnan(value))
        return 0;
    // 9.2e18 lies just under the largest 64-bit value, about 9.223e18, so whatever passes both
    // limits fits the cast.
    if (value >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    // Toward zero means that 2.9 gives 2 and -0.5 gives 0, not -1; callers that need a row number
    // also clamp at 0.
    return static_cast<int64_t>(value);
}

// An absent argument reads as null, which the built-in setter takes as a release and the built-in
// swap ignores.
std::shared_ptr<GVGridViewCell> cellArgument(const pf::Arguments& arguments, size_t index)
{
    return arguments.size() > index ? arguments[index].objectAs<GVGridViewCell>() : nullptr;
}

} // namespace

// Makes the grid known to the runtime registry by name, with its selectors and the grabbed cell as
// an ivar. The constructor calls this for every grid; the once flag lets the first call through
// and turns the others into no-ops.
void GVGridView::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        // Parents go in before the grid, because it names ScrollView as its superclass and
        // ScrollView names View. Either is skipped if the registry already knows it.
        if (!registry.classNamed("View"))
            registry.registerClass<pf::View>("View", "");
        if (!registry.classNamed("ScrollView"))
            registry.registerClass<pf::ScrollView>("ScrollView", "View");
        registry.registerClass<GVGridView>(className_, "ScrollView", [](pf::ClassBuilder<GVGridView>& builder) {
            builder.ivar("_grabbedCell", "@", &GVGridView::m_grabbedCell);
            builder.method("numberOfColumns", "q@:", [](GVGridView& grid, const pf::Arguments&) {
                return pf::Value(static_cast<long long>(grid.numberOfColumns()));
            });
            // The handler must call the built-in body. setGrabbedCell dispatches by this same
            // selector, so calling it here would lead straight back.
            builder.method(setGrabbedCellSelector, "v@:@", [](GVGridView& grid, const pf::Arguments& arguments) {
                grid.builtInSetGrabbedCell(cellArgument(arguments, 0));
                return pf::Value();
            });
            builder.method(swapSelector, "v@:@@", [](GVGridView& grid, const pf::Arguments& arguments) {
                grid.builtInSwap(cellArgument(arguments, 0), cellArgument(arguments, 1));
                return pf::Value();
            });
        });
    });
}

// Sets its own hold times before a grab: 0.08 seconds while editing and 0.4 otherwise. The
// overload that takes a frame leaves both at the members' initial values.
std::shared_ptr<GVGridView> GVGridView::create()
{
    auto grid = std::make_shared<GVGridView>(pf::Rect());
    grid->m_grabTimerDelayEditing = 0.08;
    grid->m_grabTimerDelayNotEditing = 0.4;
    return grid;
}

std::shared_ptr<GVGridView> GVGridView::create(const pf::Rect& frame)
{
    return std::make_shared<GVGridView>(frame);
}

// No shared pointer owns the grid while this runs, so nothing called from here may use
// shared_from_this; the timers and animations that need it start later.
GVGridView::GVGridView(const pf::Rect& frame)
    : pf::ScrollView(frame)
{
    registerClass();
    setupGridViewCommon();
}

GVGridView::~GVGridView()
{
    // Timer callbacks hold the grid weakly, so a timer can outlast it on the run loop;
    // invalidating stops the repeating one from firing on for nothing.
    if (m_autoscrollTimer)
        m_autoscrollTimer->invalidate();
    if (m_grabTimer)
        m_grabTimer->invalidate();
}

void GVGridView::setupGridViewCommon()
{
    m_needsReload = true;
    m_minimumGridSpacing = { 4, 4 };
    m_cellSize = { 75, 75 };
    m_orientation = 1;
    // Direction 1 mirrors the columns, so that column 0 sits at the right. On earlier systems the
    // member keeps its initial value.
    if (isRel0500OrLater())
        m_layoutDirection
            = pf::Application::sharedApplication()->userInterfaceLayoutDirection() == pf::LayoutDirection::RightToLeft
            ? 1
            : 0;
    setAlwaysBounceVertical(true);
    // The grid reads its touches itself (the tap that selects, the hold that grabs, the drag that scrolls), so they
    // reach it at once rather than after the scroll view's content delay.
    setDelaysContentTouches(false);
}

// The data source is held weakly, so someone else must keep it alive. A change just marks the
// grid; the fetch happens in the next layout pass.
void GVGridView::setDataSource(const std::shared_ptr<GVGridViewDataSource>& dataSource)
{
    if (dataSource == m_dataSource.lock())
        return;
    m_dataSource = dataSource;
    m_needsReload = true;
}

void GVGridView::setDelegate(const std::shared_ptr<GVGridViewDelegate>& delegate)
{
    if (delegate == m_delegate.lock())
        return;
    m_delegate = delegate;
    // The same object also hears the scroll events, so the two delegates are changed together.
    setScrollDelegate(delegate);
}

// The grid adds the header with whatever frame it has and does not place it. Its height later
// stretches the content size, and its bottom edge limits upward autoscroll.
void GVGridView::setGridViewHeader(const std::shared_ptr<pf::View>& header)
{
    if (header == m_gridViewHeader)
        return;
    if (m_gridViewHeader)
        m_gridViewHeader->removeFromSuperview();
    m_gridViewHeader = header;
    if (header)
        addSubview(header);
}

void GVGridView::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // The reload below may be put off by a suspension, so the cells on screen change mode first.
    // Cells installed later take it from m_editing.
    for (const auto& cell : m_visibleCells)
        cell->setEditing(editing);
    m_editing = editing;
    reloadData();
}

void GVGridView::setTapToSelectMode(bool mode)
{
    if (mode == m_tapToSelectMode)
        return;
    m_tapToSelectMode = mode;
    // The mode decides whether a cell may be deleted, and that is asked when a cell is installed,
    // so the cells have to be installed anew.
    reloadData();
}

// Geometry.

int64_t GVGridView::numberOfColumns()
{
    // The delegate's answer wins and is taken as it is, zero or negative included, which is why
    // callers test for fewer than one column.
    if (auto delegate = m_delegate.lock()) {
        if (auto columns = delegate->gridViewNumberOfColumnsFor(*this, m_orientation))
            return *columns;
    }
    return numberOfColumnsForSize(bounds().size);
}

// Columns that fit at the minimum spacing. A row of n cells has n - 1 gaps, so one gap is added to
// the width before dividing: with cells 75 wide and gaps of 4, a width of 312 gives 316 / 79 = 4,
// where 312 / 79 would give 3. The height is not used.
int64_t GVGridView::numberOfColumnsForSize(pf::Size size)
{
    double pitch = m_minimumGridSpacing.width + m_cellSize.width;
    // Written as a negation so that a NaN pitch is refused along with zero and negative ones.
    if (!(pitch > 0))
        return 0;
    return truncated((size.width - m_gridInset.left - m_gridInset.right + m_minimumGridSpacing.width) / pitch);
}

int64_t GVGridView::countForColumns(int64_t columns) const
{
    // No column holds no row.
    if (columns < 1)
        return 0;
    // Rounded up so that a part-filled last row counts: 10 items in 4 columns are 2.5, hence 3
    // rows.
    return static_cast<int64_t>(std::ceil(static_cast<float>(m_numberOfItems) / static_cast<float>(columns)));
}

int64_t GVGridView::numberOfRows()
{
    return countForColumns(numberOfColumns());
}

pf::Size GVGridView::cellSpacing()
{
    return cellSpacingForColumns(numberOfColumns());
}

pf::Size GVGridView::cellSpacingForColumns(int64_t columns)
{
    double horizontal = 0;
    // The width left over by the cells is shared among the gaps, which puts the outer columns on
    // the insets: 320 wide with four 75-wide cells leaves 20 for three gaps, about 6.67 each. If
    // the delegate asks for more columns than fit, the result is negative and the cells overlap. A
    // single column has no gap.
    if (columns >= 2)
        horizontal = (bounds().size.width - m_gridInset.left - m_gridInset.right
                         - m_cellSize.width * static_cast<double>(columns))
            / static_cast<double>(columns - 1);
    return { horizontal, m_minimumGridSpacing.height };
}

pf::Rect GVGridView::rectForCellAtIndex(int64_t index)
{
    return rectForCellAtIndex(index, slotGeometry());
}

// Gathers what a pass needs to place cells, so that the delegate is asked for its columns once and
// not for each cell. The values are a snapshot: after a change of bounds, insets or cell size a
// new one is needed.
GVGridView::SlotGeometry GVGridView::slotGeometry()
{
    int64_t columns = numberOfColumns();
    return { columns, columns < 1 ? pf::Size() : cellSpacingForColumns(columns), bounds().size.width };
}

// Adds a table of column edges to the snapshot. The table is m_columnX, one buffer shared by all
// passes and overwritten by the next call, so the result must not be kept beyond its pass.
GVGridView::SlotGeometry GVGridView::slotGeometryWithColumns()
{
    SlotGeometry geometry = slotGeometry();
    // Far more columns than a pass places cells are not worth working out ahead.
    if (geometry.columns < 1 || geometry.columns > 256)
        return geometry;
    m_columnX.resize(static_cast<size_t>(geometry.columns));
    for (int64_t column = 0; column < geometry.columns; ++column) {
        double along = GVRoundToPixel((geometry.spacing.width + m_cellSize.width) * static_cast<double>(column));
        // In the mirrored direction the distance is taken off the right edge: 320 wide, without
        // insets and with 75-wide cells, column 0 starts at 245.
        m_columnX[static_cast<size_t>(column)] = m_layoutDirection == 0
            ? m_gridInset.left + along
            : geometry.width - m_gridInset.right - along - m_cellSize.width;
    }
    geometry.columnX = &m_columnX;
    return geometry;
}

pf::Rect GVGridView::rectForCellAtIndex(int64_t index, const SlotGeometry& geometry) const
{
    // A null rectangle tells the caller that there is no such slot. An index past the last item is
    // not refused, since the slot has a place even if no item fills it.
    if (geometry.columns < 1 || index < 0)
        return pf::Rect::null();
    // Slots run row by row: index 9 in 4 columns is column 1 of row 2.
    int64_t column = index % geometry.columns;
    int64_t row = index / geometry.columns;
    double x;
    if (geometry.columnX) {
        x = (*geometry.columnX)[static_cast<size_t>(column)];
    } else {
        double along = GVRoundToPixel((geometry.spacing.width + m_cellSize.width) * static_cast<double>(column));
        x = m_layoutDirection == 0 ? m_gridInset.left + along
                                   : geometry.width - m_gridInset.right - along - m_cellSize.width;
    }
    // Cells of one row mostly follow each other: the row's edge is snapped once for them.
    if (row != geometry.lastRow) {
        // The snapshot remembers the row even though it is passed as const, so consecutive cells
        // of a row share one rounded edge.
        geometry.lastRow = row;
        geometry.lastRowY = m_gridInset.top
            + GVRoundToPixel((geometry.spacing.height + m_cellSize.height) * static_cast<double>(row));
    }
    return pf::Rect(x, geometry.lastRowY, m_cellSize.width, m_cellSize.height);
}

pf::Range GVGridView::rangeOfVisibleCells()
{
    return rangeOfVisibleCells(slotGeometry());
}

// Turns the visible strip into whole rows of slots. With 20 items, 4 columns, a pitch of 79, no
// insets, a top of 100 and a height of 300, the rows are 100 / 79 = 1 to 400 / 79 = 5; the slots
// start at 4 and end at min(20, 24) = 20, which gives 16 of them.
pf::Range GVGridView::rangeOfVisibleCells(const SlotGeometry& geometry)
{
    if (m_numberOfItems <= 0)
        return pf::NotFoundRange;
    int64_t columns = geometry.columns;
    pf::Rect b = bounds();
    double top = b.origin.y + m_visibleRegionInsets.top - m_gridInset.top;
    double height = b.size.height - m_visibleRegionInsets.top - m_visibleRegionInsets.bottom;
    // No column leaves the spacing at zero, but no column shows nothing anyway.
    double pitch = m_minimumGridSpacing.height + m_cellSize.height;
    // Rows without height, or no column, show nothing.
    if (!(pitch > 0) || columns < 1)
        return pf::NotFoundRange;
    // A bounce above the top makes the quotient negative, and row 0 stands in for it.
    int64_t firstRow = std::max<int64_t>(0, truncated(top / pitch));
    // Capping the row at the item count keeps the product two lines down small even if the
    // quotient was clamped to the integer limit.
    int64_t lastRow = std::min<int64_t>(truncated((top + height) / pitch), m_numberOfItems);
    int64_t start = firstRow * columns;
    int64_t end = std::min<int64_t>(m_numberOfItems, (lastRow + 1) * columns);
    // Scrolled beyond the last row, the start passes the end, and nothing is visible.
    if (end - start <= 0)
        return pf::NotFoundRange;
    return { static_cast<uint64_t>(start), static_cast<uint64_t>(end - start) };
}

int64_t GVGridView::numberOfRowsForSize(pf::Size size)
{
    double pitch = cellSpacing().height + m_cellSize.height;
    if (!(pitch > 0))
        return 0;
    double top = contentOffset().y - m_gridInset.top;
    // A difference between two row numbers and not a count of the rows touched: at the top with a
    // pitch of 79, a height of 300 gives 3 - 0 = 3, which leaves out the partly shown fourth row.
    return std::min<int64_t>(m_numberOfItems, truncated((size.height + top) / pitch))
        - std::max<int64_t>(0, truncated(top / pitch));
}

pf::Size GVGridView::calculatedContentSize()
{
    double spacing = cellSpacing().height;
    // The last row has no gap below it, so one spacing comes off: three rows of 75 with gaps of 4
    // are 3 * 79 - 4 = 233, plus the insets.
    double height = (spacing + m_cellSize.height) * static_cast<double>(numberOfRows()) - spacing + m_gridInset.top
        + m_gridInset.bottom;
    pf::Rect b = bounds();
    // At least a full screen plus the header, so that the header can be scrolled out of sight even
    // when there are few rows.
    if (m_gridViewHeader)
        height = std::max(height, b.size.height + m_gridViewHeader->frame().size.height);
    return { b.size.width, height };
}

void GVGridView::updateContentSize()
{
    updateContentSize(slotGeometry());
}

void GVGridView::updateContentSize(const SlotGeometry& geometry)
{
    double spacing = m_minimumGridSpacing.height;
    int64_t rows = countForColumns(geometry.columns);
    double height
        = (spacing + m_cellSize.height) * static_cast<double>(rows) - spacing + m_gridInset.top + m_gridInset.bottom;
    pf::Rect b = bounds();
    // Unlike calculatedContentSize, this takes the content insets off the screen height, and it
    // makes no room for the header while there are no rows.
    if (rows > 0 && m_gridViewHeader)
        height = std::max(
            height, b.size.height - contentInset().top - contentInset().bottom + m_gridViewHeader->frame().size.height);
    setContentSize({ b.size.width, height });
}

// Cells.

std::shared_ptr<GVGridViewCell> GVGridView::cellWithIndex(int64_t index) const
{
    // Matches by tag and not by position, so a cell being dragged answers for the slot it would
    // drop into.
    for (const auto& cell : m_visibleCells) {
        if (indexForCell(cell) == index)
            return cell;
    }
    return nullptr;
}

std::shared_ptr<GVGridViewCell> GVGridView::visibleCellForIndex(int64_t index)
{
    return cellWithIndex(index);
}

// Settles any pending layout before searching, so a reload may run and the data source may be
// asked from in here. visibleCellForIndex searches without that. A slot off screen gives null
// either way.
std::shared_ptr<GVGridViewCell> GVGridView::cellForIndex(int64_t index)
{
    if (static_cast<uint64_t>(index) == pf::NotFound)
        return nullptr;
    layoutIfNeeded();
    return visibleCellForIndex(index);
}

// Null answers NotFound as a signed number, which callers cast back before comparing. A tag below
// the offset gives a negative index, which the range tests in layout refuse.
int64_t GVGridView::indexForCell(const std::shared_ptr<GVGridViewCell>& cell) const
{
    if (!cell)
        return static_cast<int64_t>(pf::NotFound);
    return cell->tag() - GVGridViewCellTagOffset;
}

std::shared_ptr<GVGridViewCell> GVGridView::dequeueReusableCell()
{
    // One pool serves all cells whatever their class, oldest first. The cell leaves the pool, so
    // the grid knows it again only once it is installed.
    if (m_reusableCells.empty())
        return nullptr;
    auto cell = m_reusableCells.front();
    m_reusableCells.erase(m_reusableCells.begin());
    return cell;
}

void GVGridView::reuseCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    // The grabbed cell stays out of the pool, or scrolling its slot out of range would take it
    // away from under the finger.
    if (!cell || cell == m_grabbedCell)
        return;
    cell->prepareForReuse();
    m_reusableCells.push_back(cell);
    cell->removeFromSuperview();
    // This changes m_visibleCells, so a caller looping over the cells must loop over a copy, and
    // the argument must not refer to an element of that list.
    std::erase(m_visibleCells, cell);
}

// Without a delegate, without an answer, or in tap-to-select mode the cell cannot be deleted; in
// that mode the delegate is not even asked.
bool GVGridView::canDeleteCellAtIndex(int64_t index)
{
    auto delegate = m_delegate.lock();
    if (!delegate || m_tapToSelectMode)
        return false;
    return delegate->gridViewCanDeleteCellAtIndex(*this, index).value_or(false);
}

void GVGridView::_installNewCellAtIndex(int64_t index)
{
    auto dataSource = m_dataSource.lock();
    if (!dataSource)
        return;
    int64_t modelIndex = index;
    // During a drag the tags are already reordered but the data source is not, so the slots
    // between the start and the current place are translated. A cell dragged from slot 2 to slot 5
    // leaves slots 2 to 4 showing items 3 to 5; dragged from 5 to 2, slots 3 to 5 show items 2 to
    // 4.
    if (m_grabbedCell) {
        int64_t current = indexForCell(m_grabbedCell);
        if (current < index && index <= m_grabIndex)
            modelIndex = index - 1;
        else if (m_grabIndex <= index && index < current)
            modelIndex = index + 1;
    }
    auto cell = dataSource->gridViewCellForIndex(*this, modelIndex);
    // A data source without a cell for the slot leaves it empty.
    if (!cell)
        return;
    pf::Rect rect = rectForCellAtIndex(index);
    if (cell != m_grabbedCell)
        cell->setFrame(rect);
    cell->setCanDelete(canDeleteCellAtIndex(index));
    cell->setTag(index + GVGridViewCellTagOffset);
    cell->setEditing(m_editing);
    cell->setFrame(rect);
    // The data source may hand back a cell that is already on show, and the list must hold it
    // once.
    if (std::find(m_visibleCells.begin(), m_visibleCells.end(), cell) == m_visibleCells.end())
        m_visibleCells.push_back(cell);
    addSubview(cell);
}

void GVGridView::arrangeVisibleCells()
{
    SlotGeometry geometry = slotGeometryWithColumns();
    arrangeVisibleCells(rangeOfVisibleCells(geometry), geometry);
}

// Moves the cells to their slots and, if asked, marks which slots of the range have a cell. The
// result counts distinct slots, so two cells with the same tag count once. The vector must be at
// least as long as the range.
uint64_t GVGridView::arrangeVisibleCells(
    const pf::Range& range, const SlotGeometry& geometry, std::vector<bool>* filled)
{
    uint64_t filledCount = 0;
    for (const auto& cell : m_visibleCells) {
        int64_t index = cell->tag() - GVGridViewCellTagOffset;
        bool inRange = range.found() && index >= 0 && range.contains(static_cast<uint64_t>(index));
        if (inRange && filled) {
            // A vector of bool yields a proxy object and not a bool reference, hence the
            // forwarding reference. The slot is counted before it is marked.
            auto&& slot = (*filled)[static_cast<uint64_t>(index) - range.location];
            filledCount += !slot;
            slot = true;
        }
        // The grabbed cell follows the finger, but its slot was marked above, so no second cell is
        // installed there. Cells out of range are passed over unless they are being held on to,
        // when they slide to their new places as well.
        if (cell == m_grabbedCell || (!m_holdOnToOldCells && !inRange))
            continue;
        pf::Rect rect = rectForCellAtIndex(index, geometry);
        // A cell already in its slot is left alone, so that a scroll step costs only the cells that move.
        if (cell->frame() != rect)
            cell->setFrame(rect);
    }
    return filledCount;
}

// Throws away the visible cells and fetches the count; the new cells come with the next layout
// pass.
void GVGridView::reloadData()
{
    _cancelAutoscrollTimer();
    _cancelGrabTimer();
    if (m_reloadSuspensionCount > 0) {
        // Remembered so that the last _resumeReloads runs one reload for however many were
        // skipped. The timers above are stopped even so.
        m_reloadSkippedDuringSuspension = true;
        return;
    }
    // Released before the recycling, because reuseCell refuses the grabbed cell.
    setGrabbedCell(nullptr);
    if (!m_holdOnToOldCells) {
        auto cells = m_visibleCells;
        for (const auto& cell : cells)
            reuseCell(cell);
    }
    m_needsReload = false;
    auto dataSource = m_dataSource.lock();
    m_numberOfItems = dataSource ? std::max<int64_t>(0, dataSource->numberOfCellsInGridView(*this)) : 0;
    setNeedsLayout();
}

void GVGridView::layoutSubviews()
{
    pf::ScrollView::layoutSubviews();
    // During a rotation the containers do the placing, so the pass stops before it moves or
    // recycles a cell; cleanupAfterRotation lifts this.
    if (m_rotating)
        return;
    // Comes before the measuring, because the new count decides the content size and the range. If
    // reloads are suspended, the mark stays set and this pass goes on with the old count.
    if (m_needsReload)
        reloadData();
    SlotGeometry geometry = slotGeometryWithColumns();
    updateContentSize(geometry);
    pf::Range range = rangeOfVisibleCells(geometry);
    auto inRange = [&](const std::shared_ptr<GVGridViewCell>& cell) {
        int64_t index = indexForCell(cell);
        return range.found() && index >= 0 && range.contains(static_cast<uint64_t>(index));
    };
    // The check first spares a scroll step in which no cell leaves the range the copy of the list.
    if (!m_holdOnToOldCells && !std::all_of(m_visibleCells.begin(), m_visibleCells.end(), inRange)) {
        auto cells = m_visibleCells;
        for (const auto& cell : cells) {
            if (!inRange(cell))
                reuseCell(cell);
        }
    }
    // The same walk finds which slots of the range have a cell.
    m_filledSlots.assign(range.found() ? range.length : 0, false);
    // The call stands first in the test because it also places the cells, which must happen even
    // if the range is empty. With all slots filled, the data source is not asked.
    if (arrangeVisibleCells(range, geometry, &m_filledSlots) == range.length || !range.found())
        return;
    // Installing asks the data source, which may change the grid: the slots are read from a copy.
    std::vector<bool> filled = m_filledSlots;
    for (uint64_t index = range.location; index < range.end(); ++index) {
        if (!filled[index - range.location])
            _installNewCellAtIndex(static_cast<int64_t>(index));
    }
}

// Moves by the least that shows the whole cell, at once, whatever the second argument says.
void GVGridView::scrollToCellAtIndex(int64_t index, bool)
{
    if (static_cast<uint64_t>(index) == pf::NotFound)
        return;
    pf::Rect rect = rectForCellAtIndex(index);
    layoutIfNeeded();
    if (rect.isNull())
        return;
    pf::Rect b = bounds();
    pf::Point offset = b.origin;
    // A cell above is aligned to the top edge and one below to the bottom edge: with 0 to 300 on
    // show, a cell from 316 to 391 gives an offset of 91. A cell wholly in view leaves the offset
    // alone.
    if (rect.minY() < b.minY())
        offset.y = rect.minY();
    else if (rect.maxY() > b.maxY())
        offset.y = rect.maxY() - b.size.height;
    if (offset != b.origin)
        setContentOffset(offset);
}

void GVGridView::setBounds(const pf::Rect& rect)
{
    if (rect == bounds())
        return;
    pf::ScrollView::setBounds(rect);
    // Cells that fall outside the new range are kept through this one layout and moved to their
    // new slots, so that a size change can be animated without them vanishing. A later pass
    // recycles them.
    m_holdOnToOldCells = true;
    setNeedsLayout();
    layoutIfNeeded();
    m_holdOnToOldCells = false;
}

void GVGridView::setFrame(const pf::Rect& frame)
{
    // Saved because the base class may shift the offset while it resizes. It is put back if it was
    // no further down than the header's height, so the header stays as far in view as it was;
    // otherwise the base class's result stands.
    pf::Point offset = contentOffset();
    pf::ScrollView::setFrame(frame);
    double headerHeight = m_gridViewHeader ? m_gridViewHeader->frame().size.height : 0;
    if (offset.y <= headerHeight)
        setContentOffset(offset);
}

pf::Value GVGridView::valueForKey(const pf::String& key) const
{
    // The cast is needed because numberOfColumns hands the grid to its delegate as a mutable
    // object.
    if (key == "numberOfColumns")
        return pf::Value(static_cast<long long>(const_cast<GVGridView*>(this)->numberOfColumns()));
    return pf::ScrollView::valueForKey(key);
}

// Batched updates. A batch is applied whole: one that ends while an earlier batch's deleted cells shrink or the
// rest slide waits for the end of that slide, so that its indices always meet the numbering they were given in.

void GVGridView::beginUpdates()
{
    // The outermost pair opens and closes the batch; pairs nested inside it merely add their
    // items.
    if (m_updateCount++ == 0)
        _setupCellAnimations();
}

void GVGridView::endUpdates()
{
    // An endUpdates without its beginUpdates is ignored.
    if (m_updateCount <= 0)
        return;
    if (--m_updateCount == 0)
        _endCellAnimations();
}

void GVGridView::insertCellAtIndex(uint64_t index, bool)
{
    _updateItemAtIndex(index, 0);
}

void GVGridView::deleteCellAtIndex(uint64_t index, bool)
{
    _updateItemAtIndex(index, 1);
}

void GVGridView::reloadCellAtIndex(uint64_t index)
{
    _updateItemAtIndex(index, 2);
}

void GVGridView::_updateItemAtIndex(uint64_t index, int32_t action)
{
    // With its own begin and end, a lone insert, delete or reload is a batch of one, while inside
    // an open batch it is just collected.
    beginUpdates();
    GVGridViewUpdateItem item(action, index);
    switch (item.action()) {
    case 0:
        m_openBatch.inserts.push_back(item.index());
        break;
    case 1:
        m_openBatch.deletes.push_back(item.index());
        break;
    case 2:
        m_openBatch.reloads.push_back(item.index());
        break;
    default:
        // Any other action is dropped.
        break;
    }
    endUpdates();
}

void GVGridView::_suspendReloads()
{
    ++m_reloadSuspensionCount;
}

// Suspensions are counted, so they may overlap, and the skipped reload waits for the last of them
// to end. A resume without its suspension is ignored.
void GVGridView::_resumeReloads()
{
    if (m_reloadSuspensionCount <= 0)
        return;
    if (--m_reloadSuspensionCount == 0 && m_reloadSkippedDuringSuspension) {
        m_reloadSkippedDuringSuspension = false;
        reloadData();
    }
}

void GVGridView::clearSelection()
{
    if (m_selectedCell) {
        m_selectedCell->setHighlighted(false);
        m_selectedCell = nullptr;
    }
    setGrabbedCell(nullptr);
}

void GVGridView::_endCellAnimations()
{
    Batch batch = std::move(m_openBatch);
    // Moved-from vectors have no guaranteed contents, so the next batch gets a fresh one.
    m_openBatch = {};
    // A batch that ends while another shrinks or slides waits for it; its suspension is kept until it is applied.
    if (m_batchInFlight) {
        m_pendingBatches.push_back(std::move(batch));
        return;
    }
    applyBatch(std::move(batch));
}

// Applies deletes, then inserts, then reloads, so insert indices count the slots as they are after
// the deletes. From A B C D, deleting 1 and inserting at 1 leaves A, the new item, C and D. A
// batch with deletes returns once the shrinking starts, and the stop handlers bring its remainder
// back here; one without them finishes at once, and the loop takes the next in the queue.
void GVGridView::applyBatch(Batch batch)
{
    for (;;) {
        bool hadDeletes = !batch.deletes.empty();
        // Renumbering would leave a touch in progress pointing at another slot, so its selection
        // and grab are dropped. A batch of reloads alone keeps them.
        if (hadDeletes || !batch.inserts.empty())
            clearSelection();
        if (hadDeletes) {
            std::weak_ptr<GVGridView> weakSelf = std::static_pointer_cast<GVGridView>(shared_from_this());
            pf::View::beginAnimations("deleteBook");
            pf::View::setAnimationDuration(0.2);
            pf::View::setAnimationDelegate(shared_from_this());
            pf::View::setAnimationDidStopHandler([weakSelf](const pf::String&, bool, void*) {
                if (auto self = weakSelf.lock())
                    self->deleteCellDidAnimate();
            });
            // At 0.001 the cells all but vanish, yet the transform can still be inverted, which a
            // scale of zero would prevent.
            for (const auto& cell : m_visibleCells) {
                int64_t index = indexForCell(cell);
                if (std::find(batch.deletes.begin(), batch.deletes.end(), static_cast<uint64_t>(index))
                    != batch.deletes.end())
                    cell->setTransform(pf::AffineTransform::makeScale(0.001, 0.001));
            }
            // Stored before the commit, so that the stop handler finds the indices and the rest of
            // the batch in place. The remainder carries no deletes and so takes the direct path
            // when it comes back.
            m_cellsToDelete = std::move(batch.deletes);
            ++m_deleteAnimationCount;
            m_batchInFlight = true;
            m_runningBatch = { std::move(batch.inserts), {}, std::move(batch.reloads) };
            pf::View::commitAnimations();
            return;
        }
        // In ascending order each index already allows for the inserts before it: inserting at 1
        // and 3 among three items moves the old slots 1 and 2 to 2 and 4, leaving 1 and 3 free.
        std::sort(batch.inserts.begin(), batch.inserts.end());
        for (uint64_t inserted : batch.inserts) {
            for (const auto& cell : m_visibleCells) {
                if (indexForCell(cell) >= static_cast<int64_t>(inserted))
                    cell->setTag(cell->tag() + 1);
            }
            ++m_numberOfItems;
        }
        std::sort(batch.reloads.begin(), batch.reloads.end());
        // Recycling the cell empties its slot, and the layout pass asks the data source for it
        // again. An item off screen has no cell, and reuseCell ignores null.
        for (uint64_t reloaded : batch.reloads)
            reuseCell(visibleCellForIndex(static_cast<int64_t>(reloaded)));
        if (!batch.inserts.empty() || !batch.reloads.empty())
            setNeedsLayout();
        // One resume for each applied batch, including those that waited, to balance the
        // suspension it has held until now.
        _resumeReloads();
        if (m_pendingBatches.empty())
            return;
        batch = std::move(m_pendingBatches.front());
        m_pendingBatches.erase(m_pendingBatches.begin());
    }
}

// Runs when the shrinking ends: closes the gaps in the numbering, slides the remaining cells, and
// hands over to layoutAfterDeleteDidAnimate.
void GVGridView::deleteCellDidAnimate()
{
    if (m_deleteAnimationCount > 0)
        --m_deleteAnimationCount;
    std::vector<uint64_t> deletes = std::move(m_cellsToDelete);
    m_cellsToDelete.clear();
    // Highest first, so that a removal does not change the meaning of the indices still to come:
    // with 1 and 3, taking 3 away leaves slot 1 where it was.
    std::sort(deletes.begin(), deletes.end(), std::greater<>());
    for (uint64_t deleted : deletes) {
        // Looked up before the tags shift, since afterwards its right-hand neighbour carries the
        // same index. It is null if the item was off screen, but the count still falls.
        auto doomed = visibleCellForIndex(static_cast<int64_t>(deleted));
        for (const auto& cell : m_visibleCells) {
            if (indexForCell(cell) > static_cast<int64_t>(deleted))
                cell->setTag(cell->tag() - 1);
        }
        reuseCell(doomed);
        m_numberOfItems = std::max<int64_t>(0, m_numberOfItems - 1);
    }
    std::weak_ptr<GVGridView> weakSelf = std::static_pointer_cast<GVGridView>(shared_from_this());
    pf::View::beginAnimations("layoutAfterDelete");
    pf::View::setAnimationDuration(0.3);
    pf::View::setAnimationDelegate(shared_from_this());
    pf::View::setAnimationDidStopHandler([weakSelf](const pf::String&, bool, void*) {
        if (auto self = weakSelf.lock())
            self->layoutAfterDeleteDidAnimate();
    });
    // Placed inside the animation block so that the cells slide into the gaps.
    arrangeVisibleCells();
    pf::View::commitAnimations();
    // After the commit, so that cells newly installed at the end appear in their slots instead of
    // joining the slide.
    setNeedsLayout();
    layoutIfNeeded();
}

void GVGridView::layoutAfterDeleteDidAnimate()
{
    // The inserts and reloads of the batch whose deletes just slid, in its own numbering, then any batch that
    // waited for it.
    Batch rest = std::move(m_runningBatch);
    m_runningBatch = {};
    m_batchInFlight = false;
    applyBatch(std::move(rest));
}

// Touches and selection.

std::shared_ptr<GVGridViewCell> GVGridView::cellAtPoint(pf::Point point)
{
    pf::Size content = contentSize();
    pf::Rect area(m_gridInset.left, m_gridInset.top, content.width - m_gridInset.left - m_gridInset.right,
        content.height - m_gridInset.top - m_gridInset.bottom);
    if (!area.contains(point))
        return nullptr;
    int64_t columns = numberOfColumns();
    pf::Size spacing = cellSpacing();
    // Half a gap is added so that the border between two columns lies mid-gap and a tap there goes
    // to the nearer cell: with 75-wide cells and gaps of 5, x = 77 gives 79.5 / 80 = 0 and x = 78
    // gives 80.5 / 80 = 1. Rows work the same way.
    int64_t column = truncated((spacing.width * 0.5 + point.x - m_gridInset.left) / (spacing.width + m_cellSize.width));
    // The division counts from the left while mirrored slots count from the right: in 4 columns, 0
    // becomes 3.
    if (m_layoutDirection == 1)
        column = columns - column - 1;
    int64_t row = truncated((spacing.height * 0.5 + point.y - m_gridInset.top) / (spacing.height + m_cellSize.height));
    return cellForIndex(column + columns * row);
}

void GVGridView::touchesBegan(const pf::TouchSet& touches, const pf::Event& event)
{
    // A touch on a grid that is still moving belongs to the scroll and selects nothing.
    if (isDecelerating() || isDragging())
        return;
    _cancelGrabTimer();
    if (m_grabbedCell || m_selectedCell || touches.empty())
        return;
    pf::ScrollView::touchesBegan(touches, event);
    m_grabPoint = touches.front()->locationInView(this);
    auto cell = cellAtPoint(m_grabPoint);
    if (cell) {
        if (auto delegate = m_delegate.lock()) {
            int64_t index = indexForCell(cell);
            // The delegate may send the touch to another slot, or refuse it with NotFound. No
            // answer, or the same index, keeps the touched cell.
            if (auto answer = delegate->gridViewWillSelectItemAtIndex(*this, index); answer && *answer != index)
                cell = static_cast<uint64_t>(*answer) == pf::NotFound ? nullptr : cellForIndex(*answer);
        }
    }
    m_selectedCell = cell;
    if (!cell)
        return;
    if (!(m_editing && m_tapToSelectMode))
        cell->setHighlighted(true);
    // While editing, a hold can grab without further conditions; otherwise only if tap-and-hold
    // reordering is on. The timer fires once, and moving or lifting the finger cancels it.
    if (m_tapAndHoldToReorder || m_editing) {
        std::weak_ptr<GVGridView> weakSelf = std::static_pointer_cast<GVGridView>(shared_from_this());
        m_grabTimer = pf::dispatch::RunLoopTimer::scheduledTimer(
            m_editing ? m_grabTimerDelayEditing : m_grabTimerDelayNotEditing, false, [weakSelf](auto&) {
                if (auto self = weakSelf.lock())
                    self->_grabTimerFired();
            });
    }
}

void GVGridView::touchesMoved(const pf::TouchSet& touches, const pf::Event& event)
{
    if (touches.empty())
        return;
    pf::Point location = touches.front()->locationInView(this);
    // Until a grab, m_grabPoint is where the touch began, so 25 points along either axis turn a
    // tap or hold into a scroll. After a grab it follows the finger.
    bool movedAway = std::fabs(location.x - m_grabPoint.x) > 25 || std::fabs(location.y - m_grabPoint.y) > 25;
    if (movedAway)
        _cancelGrabTimer();
    if (m_grabbedCell) {
        // The location comes first because the autoscroll reads the m_grabPoint it updates. The
        // return keeps the base class from seeing the drag as a scroll.
        _updateGrabbedCellLocation(location);
        _autoscrollForCell(m_grabbedCell);
        return;
    }
    pf::ScrollView::touchesMoved(touches, event);
    if (movedAway && m_selectedCell) {
        m_selectedCell->setHighlighted(false);
        m_selectedCell = nullptr;
    }
}

void GVGridView::touchesEnded(const pf::TouchSet& touches, const pf::Event& event)
{
    _cancelAutoscrollTimer();
    _cancelGrabTimer();
    if (m_selectedCell)
        m_selectedCell->setHighlighted(false);
    if (m_grabbedCell) {
        // Read before the release. The swaps during the drag changed tags alone, so the delegate
        // hears of the move here, once, from the first slot to the last; a cell dropped where it
        // began is not reported.
        int64_t index = indexForCell(m_grabbedCell);
        setGrabbedCell(nullptr);
        if (index != m_grabIndex) {
            if (auto delegate = m_delegate.lock())
                delegate->gridViewMoveCellAtIndex(*this, m_grabIndex, index);
        }
    } else {
        pf::ScrollView::touchesEnded(touches, event);
        handleCellSelection();
    }
    m_selectedCell = nullptr;
}

void GVGridView::touchesCancelled(const pf::TouchSet& touches, const pf::Event& event)
{
    pf::ScrollView::touchesCancelled(touches, event);
    _cancelAutoscrollTimer();
    _cancelGrabTimer();
    setGrabbedCell(nullptr);
    if (m_selectedCell) {
        m_selectedCell->setHighlighted(false);
        m_selectedCell = nullptr;
    }
}

void GVGridView::handleCellSelection()
{
    auto delegate = m_delegate.lock();
    if (!m_selectedCell || !delegate)
        return;
    // The local copy keeps the cell alive if the delegate clears the selection while it is being
    // told.
    auto cell = m_selectedCell;
    // A true answer means that the delegate has dealt with the cell's look itself; otherwise the
    // cell is highlighted, except when editing in tap-to-select mode.
    if (!delegate->gridViewUpdateSelectedCell(*this, *cell) && !(m_editing && m_tapToSelectMode))
        cell->setHighlighted(true);
    delegate->gridViewDidSelectItemAtIndex(*this, indexForCell(cell));
}

// Takes the same path as a finished tap, delegate calls included. The cell stays in m_selectedCell
// until clearSelection or the end of a touch drops it, and until then selecting it again does
// nothing.
void GVGridView::selectCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    if (cell == m_selectedCell)
        return;
    m_selectedCell = cell;
    handleCellSelection();
}

// Grabbing and reordering.

void GVGridView::_cancelGrabTimer()
{
    if (m_grabTimer)
        m_grabTimer->invalidate();
    m_grabTimer = nullptr;
}

void GVGridView::_grabTimerFired()
{
    _cancelGrabTimer();
    if (!m_selectedCell || m_grabbedCell)
        return;
    if (auto delegate = m_delegate.lock()) {
        // An explicit false refuses the grab; a delegate that gives no answer allows it.
        if (delegate->gridViewCanMoveCellAtIndex(*this, indexForCell(m_selectedCell)) == std::optional<bool>(false))
            return;
    }
    setGrabbedCell(m_selectedCell);
}

void GVGridView::setGrabbedCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    // Sent by selector, with the built-in body handed along as the lambda. Calling
    // builtInSetGrabbedCell directly would bypass that dispatch.
    pf::dispatchMethod(*this, setGrabbedCellSelector, { pf::Value(std::static_pointer_cast<pf::Object>(cell)) }, [&] {
        builtInSetGrabbedCell(cell);
        return pf::Value();
    });
}

void GVGridView::builtInSetGrabbedCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    if (cell == m_grabbedCell)
        return;
    // Kept because the release has to restore this cell after the member is cleared, and the stop
    // handler still needs it when the animation ends.
    auto previous = m_grabbedCell;
    m_grabbedCell = cell;
    if (cell) {
        if (auto delegate = m_delegate.lock())
            delegate->gridViewWillGrabCell(*this, *cell);
        // With scrolling off, the drag moves the cell and not the grid; the handler of the release
        // turns it on again. The raised position draws the cell over its neighbours.
        setScrollEnabled(false);
        cell->layer().setZPosition(1);
        // The slot where the drag began. It stays fixed through the swaps, for the index
        // translation in _installNewCellAtIndex and for the final report.
        m_grabIndex = indexForCell(cell);
        pf::View::beginAnimations("grabAnimation");
        pf::View::setAnimationDelay(0.06);
        pf::View::setAnimationDuration(0.225);
        cell->setGrabbed(true);
        pf::View::commitAnimations();
        return;
    }
    std::weak_ptr<GVGridView> weakSelf = std::static_pointer_cast<GVGridView>(shared_from_this());
    pf::View::beginAnimations("ungrab");
    pf::View::setAnimationDuration(0.225);
    pf::View::setAnimationDelegate(shared_from_this());
    // The cell is lowered when the animation ends and not at once, so it stays above the others on
    // its way home.
    pf::View::setAnimationDidStopHandler([weakSelf, previous](const pf::String&, bool, void*) {
        if (previous) {
            previous->layer().setZPosition(0);
            previous->setHighlighted(false);
        }
        if (auto self = weakSelf.lock())
            self->setScrollEnabled(true);
    });
    if (previous)
        previous->setGrabbed(false);
    // m_grabbedCell is already null, so a pending layout treats this cell like the others, and
    // inside the block its way back to the slot is animated.
    layoutIfNeeded();
    pf::View::commitAnimations();
}

void GVGridView::_updateGrabbedCellLocation(pf::Point point)
{
    if (!m_grabbedCell)
        return;
    // Moved by its centre: the frame of a scaled cell is its enlarged outline.
    pf::Point moved = m_grabbedCell->center();
    // Moved by the finger's step and not to the finger, so the cell keeps the spot it was picked
    // up by.
    moved.x += point.x - m_grabPoint.x;
    moved.y += point.y - m_grabPoint.y;
    m_grabbedCell->setCenter(moved);
    m_grabPoint = point;
    pf::Rect frame = m_grabbedCell->frame();

    // The centre is held inside the cells' area, so that a drag into a side or header inset meets the nearest slot.
    pf::Point centre = m_grabbedCell->center();
    pf::Size content = contentSize();
    double left = m_gridInset.left;
    double top = m_gridInset.top;
    // The far edges are kept from falling below the near ones, because std::clamp needs its lower
    // bound not to exceed its upper one, even when the insets are larger than the content.
    double right = std::max(left, content.width - m_gridInset.right);
    double bottom = std::max(top, content.height - m_gridInset.bottom);
    // Holds the point just short of the right and bottom edges, so it does not land on the border
    // of the area that cellAtPoint tests.
    constexpr double inside = 0.001;
    pf::Point held { std::clamp(centre.x, left, std::max(left, right - inside)),
        std::clamp(centre.y, top, std::max(top, bottom - inside)) };
    auto other = cellAtPoint(held);
    if (!other && m_numberOfItems > 0 && frame.origin.y > 0) {
        // Only an empty slot of the last row, or the space below it, stands for the end of the grid.
        int64_t columns = numberOfColumns();
        pf::Size spacing = cellSpacing();
        int64_t row = truncated((spacing.height * 0.5 + held.y - top) / (spacing.height + m_cellSize.height));
        // With 10 items in 4 columns the last row is 9 / 4 = 2, so an empty slot there stands for
        // item 9, while an empty slot in row 1 stands for nothing.
        if (columns > 0 && row >= (m_numberOfItems - 1) / columns)
            other = visibleCellForIndex(m_numberOfItems - 1);
    }
    if (other && other != m_grabbedCell)
        _swapGrabbedCellWithOtherCell(m_grabbedCell, other);
}

void GVGridView::_swapGrabbedCellWithOtherCell(
    const std::shared_ptr<GVGridViewCell>& grabbed, const std::shared_ptr<GVGridViewCell>& other)
{
    pf::dispatchMethod(*this, swapSelector,
        { pf::Value(std::static_pointer_cast<pf::Object>(grabbed)),
            pf::Value(std::static_pointer_cast<pf::Object>(other)) },
        [&] {
            builtInSwap(grabbed, other);
            return pf::Value();
        });
}

// Shifts a run of cells and does not exchange two: the grabbed cell takes the other's slot, and
// the cells between move one towards the gap. From 2 to 5, the cells at 3, 4 and 5 become 2, 3 and
// 4. Tags alone change here; the data source keeps its order until the drop.
void GVGridView::builtInSwap(
    const std::shared_ptr<GVGridViewCell>& grabbed, const std::shared_ptr<GVGridViewCell>& other)
{
    if (!grabbed || !other)
        return;
    int64_t a = indexForCell(grabbed);
    int64_t b = indexForCell(other);
    if (a == b)
        return;
    int64_t step = a < b ? 1 : -1;
    for (const auto& cell : m_visibleCells) {
        int64_t index = indexForCell(cell);
        // Strictly between, because the two end cells get their tags after the loop.
        if (index > std::min(a, b) && index < std::max(a, b))
            cell->setTag(cell->tag() - step);
    }
    grabbed->setTag(b + GVGridViewCellTagOffset);
    other->setTag(other->tag() - step);
    pf::View::beginAnimations("reorder");
    pf::View::setAnimationDuration(0.3);
    // Laid out inside the block so that the neighbours slide; the grabbed cell is passed over and
    // stays with the finger.
    setNeedsLayout();
    layoutIfNeeded();
    pf::View::commitAnimations();
}

// Autoscroll.

void GVGridView::_autoscrollForCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    // Zeroed first, so that an early return leaves a running timer with nothing to scroll by.
    m_autoscrollDistance = 0;
    if (!cell)
        return;
    pf::Rect visible = pf::insetRect(bounds(), contentInset());
    if (!cell->frame().intersects(visible))
        return;
    float top = static_cast<float>(m_grabPoint.y - visible.minY());
    if (top < 40) {
        m_autoscrollDistance = -_autoscrollDistanceForProximityToEdge(top);
    } else {
        // The distance to the bottom is halved, which makes that zone 80 deep against 40 at the
        // top: 60 from the bottom counts as 30 and gives a step of 4. The top wins if the finger
        // is in both.
        float bottom = static_cast<float>((visible.maxY() - m_grabPoint.y) * 0.5);
        if (bottom < 40)
            m_autoscrollDistance = _autoscrollDistanceForProximityToEdge(bottom);
    }
    if (m_autoscrollDistance == 0) {
        _cancelAutoscrollTimer();
        return;
    }
    // A running timer is kept, and it picks up the new distance at its next tick.
    if (!m_autoscrollTimer) {
        std::weak_ptr<GVGridView> weakSelf = std::static_pointer_cast<GVGridView>(shared_from_this());
        m_autoscrollTimer = pf::dispatch::RunLoopTimer::scheduledTimer(1.0 / 60, true, [weakSelf](auto&) {
            if (auto self = weakSelf.lock())
                self->_autoscrollTimerFired();
        });
    }
}

float GVGridView::_autoscrollDistanceForProximityToEdge(float proximity)
{
    // Points per tick, growing towards the edge: 1 at a proximity of 39, 14 at 0, and more beyond
    // the edge, such as 20 at -20.
    return std::ceil((40.0f - proximity) / 3.0f);
}

void GVGridView::_legalizeAutoscrollDistance()
{
    double headerBottom = m_gridViewHeader ? m_gridViewHeader->frame().maxY() : 0;
    double offset = contentOffset().y;
    // Never downwards: an offset above the header's bottom edge stays where it is instead of jumping down to it.
    double lower = std::min(0.0, -(offset + contentInset().top - headerBottom));
    // What is left to scroll below: content of 500 with 300 on show at an offset of 195 allows 5.
    // As the lower limit is at most 0 and this one at least 0, standing still is allowed in either
    // case.
    double upper = std::max(0.0, contentSize().height - (offset + bounds().size.height - contentInset().bottom));
    m_autoscrollDistance
        = static_cast<float>(std::min(std::max(static_cast<double>(m_autoscrollDistance), lower), upper));
}

void GVGridView::_autoscrollTimerFired()
{
    // Limited before use, so that the offset and the cell move by the same amount. The limited
    // distance is stored and stays in force until a touch move works out a new one.
    _legalizeAutoscrollDistance();
    pf::Point offset = contentOffset();
    offset.y += m_autoscrollDistance;
    setContentOffset(offset);
    // The grab point is in the grid's scrolling coordinates, so it moves with the offset; this
    // keeps the cell under a finger that is not moving and lets it swap with the slots passing
    // beneath.
    _updateGrabbedCellLocation({ m_grabPoint.x, m_grabPoint.y + m_autoscrollDistance });
}

void GVGridView::_cancelAutoscrollTimer()
{
    if (m_autoscrollTimer)
        m_autoscrollTimer->invalidate();
    m_autoscrollTimer = nullptr;
}

// Removes nothing itself. The delegate gets the index, and the cell goes when deleteCellAtIndex is
// called.
void GVGridView::animateDeletionOfCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    if (auto delegate = m_delegate.lock())
        delegate->gridViewShouldDeleteItemAtIndex(*this, static_cast<uint64_t>(indexForCell(cell)));
}

// Rotation.

int64_t GVGridView::cellColumnsForInterfaceOrientation(int64_t orientation)
{
    if (auto delegate = m_delegate.lock()) {
        if (auto columns = delegate->gridViewNumberOfColumnsFor(*this, orientation))
            return *columns;
    }
    auto screen = pf::Device::current().mainScreen();
    // Orientations 3 and 4 take the screen's height as their width. The screen is used and not the
    // bounds, because the orientation asked about need not be the current one.
    bool landscape = orientation == 3 || orientation == 4;
    return numberOfColumnsForSize({ landscape ? screen.boundsHeight : screen.boundsWidth, 0 });
}

const std::vector<std::vector<std::shared_ptr<GVCellRotationContainer>>>& GVGridView::rotationCellContainers()
{
    // Built on first use and kept until cleanupAfterRotation empties it. The wider of the two
    // orientations sets the columns, so one matrix serves both ends of the rotation.
    if (m_cellContainerMatrix.empty()) {
        int64_t columns = std::max(cellColumnsForInterfaceOrientation(1), cellColumnsForInterfaceOrientation(4));
        pf::Rect first = rectForCellAtIndex(0);
        if (first.isNull())
            first = pf::Rect(0, 0, m_cellSize.width, m_cellSize.height);
        for (int64_t row = 0; row < rotationRows; ++row) {
            std::vector<std::shared_ptr<GVCellRotationContainer>> line;
            for (int64_t column = 0; column < columns; ++column)
                line.push_back(std::make_shared<GVCellRotationContainer>(first));
            m_cellContainerMatrix.push_back(std::move(line));
        }
    }
    return m_cellContainerMatrix;
}

// The first row that the containers cover. prepareToRotateToInterfaceOrientation and
// performRotationWithDuration each ask again, as the offset and the spacing may differ by then.
int64_t GVGridView::rowRangeStart()
{
    double pitch = cellSpacing().height + m_cellSize.height;
    if (!(pitch > 0))
        return 0;
    return std::max<int64_t>(0, truncated((contentOffset().y - m_gridInset.top) / pitch));
}

int64_t GVGridView::indexForXYForOrientation(int64_t x, int64_t y, int64_t orientation)
{
    int64_t columns = cellColumnsForInterfaceOrientation(orientation);
    // A column that this orientation lacks has no slot: with 4 columns, (1, 2) is index 9 and (4,
    // 0) is NotFound, where plain arithmetic would wrap it into the next row.
    if (x < columns)
        return x + y * columns;
    return static_cast<int64_t>(pf::NotFound);
}

// Works for columns beyond the current count, which rectForCellAtIndex would wrap into the next
// row; surplus containers thus get a place further along their own row.
pf::Point GVGridView::originForCellAtXY(int64_t x, int64_t y)
{
    pf::Rect first = rectForCellAtIndex(0);
    if (first.isNull())
        first = pf::Rect(0, 0, m_cellSize.width, m_cellSize.height);
    pf::Size spacing = cellSpacing();
    float along = static_cast<float>(x) * static_cast<float>(first.size.width + spacing.width);
    double originX = m_layoutDirection == 0 ? m_gridInset.left + along
                                            : bounds().size.width - (first.size.width + m_gridInset.right + along);
    float down = static_cast<float>(y) * static_cast<float>(first.size.height + spacing.height);
    return { originX, m_gridInset.top + down };
}

void GVGridView::prepareToRotateToInterfaceOrientation(int64_t)
{
    // A grid still gliding sits the rotation out: m_rotating stays unset, so the later two steps
    // return at once.
    if (isDecelerating())
        return;
    m_oldContentOffset = contentOffset();
    // Set before the loop, because cellForIndex runs a layout pass, and that pass must not move or
    // recycle cells while they are handed to the containers.
    m_rotating = true;
    const auto& matrix = rotationCellContainers();
    int64_t start = rowRangeStart();
    for (int64_t row = 0; row < static_cast<int64_t>(matrix.size()); ++row) {
        for (int64_t column = 0; column < static_cast<int64_t>(matrix[row].size()); ++column) {
            const auto& container = matrix[row][column];
            // The start cells follow m_orientation as it is here and the end cells as it is in
            // performRotationWithDuration, so it has to change between the two calls.
            int64_t index = indexForXYForOrientation(column, row + start, m_orientation);
            if (static_cast<uint64_t>(index) != pf::NotFound && index < m_numberOfItems) {
                if (auto cell = cellForIndex(index))
                    container->setStartCell(cell);
            }
            container->setOrigin(originForCellAtXY(column, row + start));
            addSubview(container);
        }
    }
}

void GVGridView::performRotationWithDuration(double duration)
{
    if (!m_rotating || isDecelerating())
        return;
    // Done by hand because layoutSubviews stops early during a rotation. The saved offset is then
    // held to what the new height allows.
    updateContentSize();
    double maxY = contentSize().height - bounds().size.height;
    if (maxY > 0 && m_oldContentOffset.y > maxY)
        m_oldContentOffset.y = maxY;
    setContentOffset(m_oldContentOffset);
    auto dataSource = m_dataSource.lock();
    int64_t start = rowRangeStart();
    for (int64_t row = 0; row < static_cast<int64_t>(m_cellContainerMatrix.size()); ++row) {
        for (int64_t column = 0; column < static_cast<int64_t>(m_cellContainerMatrix[row].size()); ++column) {
            const auto& container = m_cellContainerMatrix[row][column];
            int64_t index = indexForXYForOrientation(column, row + start, m_orientation);
            if (static_cast<uint64_t>(index) == pf::NotFound || index >= m_numberOfItems)
                continue;
            // A slot without a visible cell gets one from the data source just for the crossfade.
            // It is not added to m_visibleCells, and the mark tells cleanupAfterRotation not to
            // bring it back.
            auto cell = visibleCellForIndex(index);
            if (!cell && dataSource) {
                cell = dataSource->gridViewCellForIndex(*this, index);
                if (cell) {
                    cell->setFrame(rectForCellAtIndex(index));
                    cell->setTag(index + GVGridViewCellTagOffset);
                    cell->layoutIfNeeded();
                    container->setCellNotVisible(true);
                }
            }
            container->setEndCell(cell);
            container->setOrigin(originForCellAtXY(column, row + start));
        }
    }
    for (const auto& line : m_cellContainerMatrix) {
        for (const auto& container : line) {
            // The preparation takes a duration of zero so that its changes show at once; the fade
            // then gets the full duration.
            pf::View::setAnimationDuration(0);
            container->prepareToCrossfade();
            pf::View::setAnimationDuration(duration);
            container->crossfadeWithDuration(duration);
        }
    }
}

void GVGridView::cleanupAfterRotation()
{
    // Also while decelerating: a rotating flag left set would stop every later layout pass.
    if (!m_rotating)
        return;
    auto isVisible = [&](const std::shared_ptr<GVGridViewCell>& cell) {
        return cell && std::find(m_visibleCells.begin(), m_visibleCells.end(), cell) != m_visibleCells.end();
    };
    // Remembers the cells already put back, so that the second walk does not move them again. The
    // end cells need a complete walk first, because one container's start cell may be another's
    // end cell.
    std::vector<std::shared_ptr<GVGridViewCell>> restored;
    for (const auto& line : m_cellContainerMatrix) {
        for (const auto& container : line) {
            auto end = container->endCell();
            // The visible end cell returns to the grid at its container's place and keeps its own
            // size.
            if (end && !container->cellNotVisible() && isVisible(end)) {
                pf::Rect frame = end->frame();
                frame.origin = container->frame().origin;
                end->setFrame(frame);
                addSubview(end);
                restored.push_back(end);
            }
        }
    }
    // Visible cells that started in a container but ended in none come back to their own slots.
    for (const auto& line : m_cellContainerMatrix) {
        for (const auto& container : line) {
            auto start = container->startCell();
            if (isVisible(start) && std::find(restored.begin(), restored.end(), start) == restored.end()) {
                start->setFrame(rectForCellAtIndex(indexForCell(start)));
                addSubview(start);
                restored.push_back(start);
            }
            // Emptied after its cells are back in the grid, so the container lets go of them
            // before it leaves.
            container->setStartCell(nullptr);
            container->setEndCell(nullptr);
            container->removeFromSuperview();
        }
    }
    // The next rotation builds its containers from the sizes and columns of that time. With the
    // flag lowered, layout passes place and recycle cells again.
    m_cellContainerMatrix.clear();
    m_rotating = false;
}
