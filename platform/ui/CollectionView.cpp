/*
 * Shows items as recycled cells and turns taps into selection changes. reloadData alone reads the
 * counts from the data source and has the layout fill m_frames, the table that index checks, hit
 * tests and layoutSubviews work from. layoutSubviews moves cells whose frames left the bounds from
 * m_visible to the m_reusable pool, then asks the data source for the items that came in, which
 * can take cells from that pool. The selection is kept by index path, apart from the cells, so it
 * outlives their recycling.
 */
#include "platform/ui/CollectionView.h"

#include "platform/foundation/Exception.h"

#include <algorithm>
#include <cmath>

namespace pf {

std::shared_ptr<CollectionView> CollectionView::create(
    const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
{
    return std::make_shared<CollectionView>(frame, std::move(layout));
}

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame)
    , m_layout(layout ? std::move(layout) : CollectionViewFlowLayout::create())
{
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate)
{
    // The base class gets its copy first, because the move on the next line empties the parameter.
    setScrollDelegate(delegate);
    m_delegate = std::move(delegate);
}

void CollectionView::registerCellFactory(CellFactory factory, const String& reuseIdentifier)
{
    m_factories[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const String& reuseIdentifier, const IndexPath&)
{
    // The cell put back last is handed out first. The index path plays no part in the choice.
    auto waiting = m_reusable.find(reuseIdentifier);
    if (waiting != m_reusable.end() && !waiting->second.empty()) {
        auto cell = waiting->second.back();
        waiting->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = m_factories.find(reuseIdentifier);
    if (factory == m_factories.end() || !factory->second)
        Exception::raise(InternalInconsistencyException,
            "could not dequeue a view with identifier " + reuseIdentifier
                + " - must register a class for the identifier");
    auto cell = factory->second();
    if (!cell)
        Exception::raise(InternalInconsistencyException, "the cell factory for " + reuseIdentifier + " made no cell");
    cell->setReuseIdentifier(reuseIdentifier);
    return cell;
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int64_t>(m_frames[size_t(section)].size());
}

bool CollectionView::isValid(const IndexPath& path) const
{
    if (path.length() != 2)
        return false;
    // Both indexes are unsigned and are capped before the cast: a huge value would otherwise turn
    // negative, for example to -1, and pass the less-than tests below.
    auto section = static_cast<int64_t>(std::min<uint64_t>(path.section(), INT64_MAX));
    auto item = static_cast<int64_t>(std::min<uint64_t>(path.item(), INT64_MAX));
    return section < numberOfSections() && item < numberOfItemsInSection(section);
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& path) const
{
    return isValid(path) ? m_frames[path.section()][path.item()] : Rect::null();
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const
{
    // Looks at the items in index path order, so where frames overlap the lowest path wins; a
    // point in the spacing or an inset finds none.
    for (size_t section = 0; section < m_frames.size(); ++section) {
        for (size_t item = 0; item < m_frames[section].size(); ++item) {
            if (m_frames[section][item].contains(point))
                return IndexPath::forItem(item, section);
        }
    }
    return std::nullopt;
}

void CollectionView::recycle(std::map<IndexPath, std::shared_ptr<CollectionViewCell>>::iterator found)
{
    // The copy keeps the cell alive once the map entry and the superview let go of it. The
    // iterator is dead after the erase, so callers must take the next one beforehand.
    auto cell = found->second;
    m_visible.erase(found);
    cell->removeFromSuperview();
    m_reusable[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::updateGeometry()
{
    // Only the lengths of the inner vectors are read here, so they may still hold default
    // rectangles; the layout returns frames for the same counts.
    std::vector<int64_t> counts;
    for (const auto& section : m_frames)
        counts.push_back(static_cast<int64_t>(section.size()));
    auto placement = m_layout->place(counts, bounds().size.width);
    m_frames = std::move(placement.frames);
    setContentSize({ bounds().size.width, placement.contentHeight });
    setNeedsLayout();
}

void CollectionView::reloadData()
{
    // The old cells go to the pool before the data source is asked for new ones, so the layout at
    // the end can use them again. The touched item is forgotten too, since its path may name
    // another item after the reload.
    while (!m_visible.empty())
        recycle(m_visible.begin());
    m_touchedItem.reset();
    m_frames.clear();
    if (auto source = dataSource()) {
        int64_t sections = std::max<int64_t>(source->numberOfSectionsInCollectionView(*this), 0);
        // Each section starts as that many default rectangles, which updateGeometry replaces; a
        // negative count is taken as 0.
        for (int64_t section = 0; section < sections; ++section)
            m_frames.emplace_back(size_t(std::max<int64_t>(source->numberOfItemsInSection(*this, section), 0)));
    }
    updateGeometry();
    // Paths past the new counts leave the selection before the layout, which reads m_selected to
    // set the state of the cells it adds.
    std::erase_if(m_selected, [&](const IndexPath& path) { return !isValid(path); });
    layoutIfNeeded();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& path)
{
    if (!isValid(path))
        Exception::raise(InvalidArgumentException,
            "attempt to get the cell of an index path that names no item: " + path.description());
    auto found = m_visible.find(path);
    return found == m_visible.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const
{
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [path, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : m_visible)
        paths.push_back(path);
    return paths;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const
{
    for (const auto& [path, shown] : m_visible) {
        if (shown.get() == &cell)
            return path;
    }
    return std::nullopt;
}

void CollectionView::setAllowsMultipleSelection(bool allows)
{
    m_allowsMultipleSelection = allows;
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    return { m_selected.begin(), m_selected.end() };
}

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& path, bool animated, uint64_t scrollPosition)
{
    if (path && !isValid(*path))
        return;
    if (!path || !m_allowsMultipleSelection) {
        // The loop runs over a copy, because deselectItemAtIndexPath erases from m_selected. An
        // item that is already selected and is selected again stays as it is.
        for (const IndexPath& old : indexPathsForSelectedItems()) {
            if (!path || old != *path)
                deselectItemAtIndexPath(old, animated);
        }
    }
    if (!path)
        return;
    m_selected.insert(*path);
    // An item without a cell is only recorded; layoutSubviews marks its cell when it comes into
    // view.
    if (auto found = m_visible.find(*path); found != m_visible.end())
        found->second->setSelected(true);
    scrollToItem(*path, scrollPosition, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& path, bool)
{
    if (!m_selected.erase(path))
        return;
    if (auto found = m_visible.find(path); found != m_visible.end())
        found->second->setSelected(false);
}

void CollectionView::scrollToItem(const IndexPath& path, uint64_t scrollPosition, bool animated)
{
    // When several bits are set, top goes before centred and centred before bottom. For an item at
    // y 500, 100 high, in a view 400 high, they give 500, 500 + 50 - 200 = 350 and 500 + 100 - 400
    // = 200.
    Rect frame = frameForItemAtIndexPath(path);
    double visibleHeight = bounds().size.height;
    double y;
    if (scrollPosition & CollectionViewScrollPositionTop)
        y = frame.origin.y;
    else if (scrollPosition & CollectionViewScrollPositionCenteredVertically)
        y = frame.origin.y + frame.size.height / 2 - visibleHeight / 2;
    else if (scrollPosition & CollectionViewScrollPositionBottom)
        y = frame.origin.y + frame.size.height - visibleHeight;
    else
        return;
    Point lowest = minimumContentOffset();
    Point highest = maximumContentOffset();
    // The upper limit is raised to at least the lower one, since std::clamp is undefined for a
    // reversed range. The horizontal offset stays as it is.
    setContentOffsetAnimated({ contentOffset().x, std::clamp(y, lowest.y, std::fmax(highest.y, lowest.y)) }, animated);
}

void CollectionView::tapItemAtIndexPath(const IndexPath& path)
{
    if (!m_allowsSelection || !isValid(path))
        return;
    // The strong reference keeps the delegate alive through all the calls below. Each selection
    // change is made before the delegate hears of it, so it can read the new state from the view.
    auto listener = delegate();
    if (m_allowsMultipleSelection && m_selected.contains(path)) {
        deselectItemAtIndexPath(path, false);
        if (listener)
            listener->didDeselectItemAtIndexPath(*this, path);
        return;
    }
    // No answer counts as yes. With single selection a tap on the selected item also comes this
    // way and is reported as selected again.
    if (listener && !listener->shouldSelectItemAtIndexPath(*this, path).value_or(true))
        return;
    if (!m_allowsMultipleSelection) {
        // The old items are deselected here and not left to selectItemAtIndexPath, which would do
        // it without telling the delegate.
        for (const IndexPath& old : indexPathsForSelectedItems()) {
            if (old == path)
                continue;
            deselectItemAtIndexPath(old, false);
            if (listener)
                listener->didDeselectItemAtIndexPath(*this, old);
        }
    }
    selectItemAtIndexPath(path, false, CollectionViewScrollPositionNone);
    if (listener)
        listener->didSelectItemAtIndexPath(*this, path);
}

void CollectionView::setRefreshControl(std::shared_ptr<RefreshControl> control)
{
    if (control == m_refreshControl)
        return;
    // The old control is removed only while it is still a subview here; it may have been moved to
    // another view since.
    if (m_refreshControl && m_refreshControl->superview().get() == this)
        m_refreshControl->removeFromSuperview();
    m_refreshControl = std::move(control);
    if (m_refreshControl) {
        insertSubviewAt(m_refreshControl, 0);
        setNeedsLayout();
    }
}

void CollectionView::setContentInset(const EdgeInsets& inset)
{
    ScrollView::setContentInset(inset);
    setNeedsLayout();
}

void CollectionView::layoutSubviews()
{
    // The bounds are compared directly with frames in content coordinates, so they stand for the
    // part of the content in view.
    Rect visible = bounds();
    if (m_refreshControl)
        m_refreshControl->setFrame(Rect(0, -RefreshControl::height, visible.size.width, RefreshControl::height));
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // The next position is taken first because recycle erases the current one. Leaving cells
        // are collected before new ones are made, so one pass can use the same cell for an item
        // that enters.
        auto next = std::next(it);
        if (!isValid(it->first) || !frameForItemAtIndexPath(it->first).intersects(visible))
            recycle(it);
        it = next;
    }
    auto source = dataSource();
    if (!source)
        return;
    for (size_t section = 0; section < m_frames.size(); ++section) {
        for (size_t item = 0; item < m_frames[section].size(); ++item) {
            const Rect& frame = m_frames[section][item];
            if (!frame.intersects(visible))
                continue;
            auto path = IndexPath::forItem(item, section);
            // The lookup adds an empty entry for a new item. If the data source gives no cell the
            // entry is erased again, so that code walking m_visible can rely on each cell being
            // there.
            auto& cell = m_visible[path];
            if (!cell) {
                cell = source->cellForItemAtIndexPath(*this, path);
                if (!cell) {
                    m_visible.erase(path);
                    continue;
                }
                // A reused cell may carry another item's state, so the selection is applied afresh
                // before the cell is shown.
                cell->setSelected(m_selected.contains(path));
                addSubview(cell);
            }
            // Cells that stayed are placed too, as the layout may have moved their items since the
            // last pass.
            cell->setFrame(frame);
        }
    }
}

void CollectionView::unhighlightTouchedItem()
{
    if (m_touchedItem) {
        // The cell is looked up by path and not remembered, since it may have been recycled while
        // the finger was down.
        if (auto found = m_visible.find(*m_touchedItem); found != m_visible.end())
            found->second->setHighlighted(false);
    }
    m_touchedItem.reset();
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event&)
{
    // While one touch holds an item, later touches are ignored.
    if (m_touchedItem || touches.empty() || !m_allowsSelection)
        return;
    m_touchedItem = indexPathForItemAtPoint(touches.front()->locationInView(this));
    if (m_touchedItem) {
        if (auto found = m_visible.find(*m_touchedItem); found != m_visible.end())
            found->second->setHighlighted(true);
    }
}

void CollectionView::touchesEnded(const TouchSet& touches, const Event&)
{
    // The delegate may release the view during the tap. The touched path is copied because the
    // next call resets the member, and the highlight goes before the selection changes.
    auto keep = shared_from_this();
    std::optional<IndexPath> touched = m_touchedItem;
    unhighlightTouchedItem();
    if (touched && !touches.empty() && indexPathForItemAtPoint(touches.front()->locationInView(this)) == touched)
        tapItemAtIndexPath(*touched);
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&)
{
    unhighlightTouchedItem();
}

} // namespace pf
