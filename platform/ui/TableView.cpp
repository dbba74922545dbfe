#include "platform/ui/TableView.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Path.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/ClassDispatch.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pf {

TableViewCell::TableViewCell(const String& reuseIdentifier, const Rect& frame)
    : View(frame)
    , m_reuseIdentifier(reuseIdentifier)
{
}

std::shared_ptr<TableViewCell> TableViewCell::create(const String& reuseIdentifier)
{
    return std::make_shared<TableViewCell>(reuseIdentifier);
}

std::shared_ptr<Label> TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = Label::create(Rect(15, 0, std::fmax(bounds().size.width - 30, 0), bounds().size.height));
        m_textLabel->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        addSubview(m_textLabel);
    }
    return m_textLabel;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (view == m_backgroundView)
        return;
    if (m_backgroundView && m_backgroundView->superview().get() == this)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (!m_backgroundView)
        return;
    m_backgroundView->setFrame(bounds());
    m_backgroundView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    insertSubviewAt(m_backgroundView, 0);
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
}

void TableViewCell::prepareForReuse()
{
    m_selected = false;
    m_highlighted = false;
}

namespace {

    constexpr double markSize = 20;

    // A small view that draws one of the cells' marks as a shape in a box of markSize points.
    std::shared_ptr<View> markView(const Path& path, std::optional<Color> fill, std::optional<Color> stroke,
        double lineWidth, const std::shared_ptr<ShapeLayer>& under = nullptr)
    {
        bool actions = Transaction::disableActions();
        Transaction::setDisableActions(true);
        auto view = View::create(Rect(0, 0, markSize, markSize));
        view->setUserInteractionEnabled(false);
        if (under)
            view->layer().addSublayer(under);
        auto shape = ShapeLayer::create();
        shape->setFrame(Rect(0, 0, markSize, markSize));
        shape->setPath(path);
        shape->setFillColor(fill);
        shape->setStrokeColor(stroke);
        shape->setLineWidth(lineWidth);
        shape->setLineCap(LineCap::Round);
        shape->setLineJoin(LineJoin::Round);
        view->layer().addSublayer(shape);
        Transaction::setDisableActions(actions);
        return view;
    }

    Path polyline(std::initializer_list<Point> points)
    {
        Path path;
        bool first = true;
        for (Point point : points) {
            if (first)
                path.moveTo(point);
            else
                path.lineTo(point);
            first = false;
        }
        return path;
    }

    const Color& tint()
    {
        static const Color color = Color::rgb(0, 0.478, 1);
        return color;
    }

    std::shared_ptr<View> accessoryFor(TableViewCellAccessoryType type)
    {
        Path chevron = polyline({ { 7, 4 }, { 13, 10 }, { 7, 16 } });
        switch (type) {
        case TableViewCellAccessoryType::Checkmark:
            return markView(polyline({ { 3, 10.5 }, { 8, 15.5 }, { 17, 4.5 } }), std::nullopt, tint(), 2.5);
        case TableViewCellAccessoryType::DisclosureIndicator:
            return markView(chevron, std::nullopt, Color::grey(0.7), 2);
        case TableViewCellAccessoryType::DetailDisclosureButton: {
            auto ring = ShapeLayer::create();
            ring->setFrame(Rect(0, 0, markSize, markSize));
            ring->setPath(Path::ovalInRect(Rect(1, 1, markSize - 2, markSize - 2)));
            ring->setFillColor(tint());
            return markView(chevron, std::nullopt, Color::white(), 2, ring);
        }
        case TableViewCellAccessoryType::None:
            break;
        }
        return nullptr;
    }

    std::shared_ptr<View> editingControlFor(TableViewCellEditingStyle style)
    {
        if (style == TableViewCellEditingStyle::None)
            return nullptr;
        bool deletes = style == TableViewCellEditingStyle::Delete;
        auto disc = ShapeLayer::create();
        disc->setFrame(Rect(0, 0, markSize, markSize));
        disc->setPath(Path::ovalInRect(Rect(1, 1, markSize - 2, markSize - 2)));
        disc->setFillColor(deletes ? Color::rgb(1, 0.23, 0.19) : Color::rgb(0.3, 0.85, 0.39));
        Path bar = polyline({ { 5.5, 10 }, { 14.5, 10 } });
        if (!deletes) {
            bar.moveTo({ 10, 5.5 });
            bar.lineTo({ 10, 14.5 });
        }
        return markView(bar, std::nullopt, Color::white(), 2.5, disc);
    }

} // namespace

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    if (type == m_accessoryType)
        return;
    m_accessoryType = type;
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = accessoryFor(type);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setEditing(bool editing, bool)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    updateEditingControl();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style)
{
    if (style == m_editingStyle)
        return;
    m_editingStyle = style;
    updateEditingControl();
}

void TableViewCell::setShouldIndentWhileEditing(bool indents)
{
    m_indentsWhileEditing = indents;
    setNeedsLayout();
}

void TableViewCell::updateEditingControl()
{
    if (m_editingControl)
        m_editingControl->removeFromSuperview();
    m_editingControl = m_editing ? editingControlFor(m_editingStyle) : nullptr;
    if (m_editingControl) {
        // In place at once: inside an editing animation only the content slides.
        View::performWithoutAnimation([&] {
            m_editingControl->setFrame(editingControlFrame());
            addSubview(m_editingControl);
        });
    }
    setNeedsLayout();
}

Rect TableViewCell::editingControlFrame()
{
    Size size = bounds().size;
    return Rect((editingControlWidth - markSize) / 2, (size.height - markSize) / 2, markSize, markSize);
}

double TableViewCell::editingIndentation() const
{
    return m_editing && m_indentsWhileEditing ? editingControlWidth : 0;
}

void TableViewCell::layoutSubviews()
{
    View::layoutSubviews();
    Size size = bounds().size;
    double indentation = editingIndentation();
    if (m_editingControl)
        m_editingControl->setFrame(editingControlFrame());
    double accessoryRoom = 0;
    if (m_accessoryView) {
        m_accessoryView->setFrame(Rect(size.width - contentMargin - accessoryWidth, (size.height - accessoryWidth) / 2,
            accessoryWidth, accessoryWidth));
        accessoryRoom = accessoryWidth;
    }
    // A plain cell's label keeps the frame its autoresizing gives it.
    if (m_textLabel && (indentation > 0 || m_accessoryView)) {
        double left = contentMargin + indentation;
        m_textLabel->setFrame(
            Rect(left, 0, std::fmax(size.width - left - contentMargin - accessoryRoom, 0), size.height));
    }
}

std::shared_ptr<TableView> TableView::create(const Rect& frame, TableViewStyle style)
{
    return std::make_shared<TableView>(frame, style);
}

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
{
    setAlwaysBounceVertical(true);
}

TableView::TableView(const NibCoder& coder)
    : TableView(coder.frame,
        coder.decodeInt64("style") == int64_t(TableViewStyle::Grouped) ? TableViewStyle::Grouped
                                                                       : TableViewStyle::Plain)
{
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    setScrollDelegate(delegate);
    m_delegate = std::move(delegate);
}

int64_t TableView::numberOfRowsInSection(int64_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int64_t>(m_sections[static_cast<size_t>(section)].rowHeights.size());
}

bool TableView::isValid(const IndexPath& path) const
{
    if (path.length() != 2)
        return false;
    auto section = static_cast<int64_t>(std::min<uint64_t>(path.section(), INT64_MAX));
    auto row = static_cast<int64_t>(std::min<uint64_t>(path.row(), INT64_MAX));
    return section < numberOfSections() && row < numberOfRowsInSection(section);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& path) const
{
    if (!isValid(path))
        return Rect();
    const Section& section = m_sections[path.section()];
    return Rect(0, section.rowTops[path.row()], const_cast<TableView*>(this)->bounds().size.width,
        section.rowHeights[path.row()]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        auto below = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), point.y);
        if (below == section.rowTops.begin())
            continue;
        size_t row = size_t(below - section.rowTops.begin()) - 1;
        if (point.y < section.rowTops[row] + section.rowHeights[row])
            return IndexPath::forRow(row, s);
    }
    return std::nullopt;
}

namespace {

    double heightOf(const std::shared_ptr<View>& view, std::optional<double> asked)
    {
        if (asked && *asked >= 0)
            return *asked;
        return view ? std::fmax(view->frame().size.height, 0) : 0;
    }

} // namespace

void TableView::updateGeometry()
{
    double y = m_tableHeaderView ? std::fmax(m_tableHeaderView->frame().size.height, 0) : 0;
    for (Section& section : m_sections) {
        section.headerTop = y;
        y += section.headerHeight;
        section.rowTops.clear();
        for (double height : section.rowHeights) {
            section.rowTops.push_back(y);
            y += height;
        }
        section.footerTop = y;
        y += section.footerHeight;
    }
    if (m_tableFooterView)
        y += std::fmax(m_tableFooterView->frame().size.height, 0);
    setContentSize({ bounds().size.width, y });
    setNeedsLayout();
}

std::vector<TableSection> TableView::loadSections()
{
    std::vector<TableSection> loaded;
    auto source = dataSource();
    if (!source)
        return loaded;
    auto listener = delegate();
    int64_t sections = std::max<int64_t>(source->numberOfSectionsInTableView(*this), 0);
    for (int64_t index = 0; index < sections; ++index) {
        Section section;
        int64_t rows = std::max<int64_t>(source->numberOfRowsInSection(*this, index), 0);
        for (int64_t row = 0; row < rows; ++row) {
            auto path = IndexPath::forRow(uint64_t(row), uint64_t(index));
            double height = m_rowHeight;
            if (listener) {
                if (auto asked = listener->heightForRowAtIndexPath(*this, path); asked && *asked >= 0)
                    height = *asked;
            }
            section.rowHeights.push_back(height);
        }
        std::optional<double> headerHeight;
        if (listener) {
            section.header = listener->viewForHeaderInSection(*this, index);
            headerHeight = listener->heightForHeaderInSection(*this, index);
            section.footer = listener->viewForFooterInSection(*this, index);
            section.footerHeight = heightOf(section.footer, listener->heightForFooterInSection(*this, index));
        }
        if (!section.header) {
            String title = source->titleForHeaderInSection(*this, index);
            if (!title.isEmpty()) {
                auto label = Label::create(Rect(0, 0, bounds().size.width, titleHeaderHeight));
                label->setText(title);
                section.header = label;
            }
        }
        section.headerHeight = heightOf(section.header, headerHeight);
        for (const auto& view : { section.header, section.footer }) {
            if (view)
                addSubview(view);
        }
        loaded.push_back(std::move(section));
    }
    return loaded;
}

void TableView::dropSectionViews()
{
    for (const Section& section : m_sections) {
        for (const auto& view : { section.header, section.footer }) {
            if (view && view->superview().get() == this)
                view->removeFromSuperview();
        }
    }
}

void TableView::reloadData()
{
    for (auto& [path, cell] : m_visible) {
        cell->removeFromSuperview();
        m_reusable[cell->reuseIdentifier()].push_back(cell);
    }
    m_visible.clear();
    dropSectionViews();
    m_sections.clear();
    m_touchedRow.reset();
    m_sections = loadSections();
    m_hasLoaded = true;
    if (m_selected && !isValid(*m_selected))
        m_selected.reset();
    updateGeometry();
    layoutIfNeeded();
}

std::shared_ptr<View> TableView::headerViewForSection(int64_t section) const
{
    return section >= 0 && section < numberOfSections() ? m_sections[size_t(section)].header : nullptr;
}

std::shared_ptr<View> TableView::footerViewForSection(int64_t section) const
{
    return section >= 0 && section < numberOfSections() ? m_sections[size_t(section)].footer : nullptr;
}

void TableView::replaceTableView(std::shared_ptr<View>& slot, std::shared_ptr<View> view)
{
    if (slot && slot->superview().get() == this)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot)
        addSubview(slot);
    updateGeometry();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    replaceTableView(m_tableHeaderView, std::move(view));
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    replaceTableView(m_tableFooterView, std::move(view));
}

void TableView::setEditing(bool editing, bool animated)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    auto apply = [&] {
        for (auto& [path, cell] : m_visible) {
            configureEditing(*cell, path);
            cell->layoutIfNeeded();
        }
    };
    if (animated && window())
        View::animate(rowAnimationDuration, apply);
    else
        apply();
    setNeedsLayout();
}

void TableView::configureEditing(TableViewCell& cell, const IndexPath& path)
{
    auto listener = delegate();
    if (m_editing) {
        cell.setEditingStyle(
            listener ? listener->editingStyleForRowAtIndexPath(*this, path) : TableViewCellEditingStyle::Delete);
        cell.setShouldIndentWhileEditing(
            listener ? listener->shouldIndentWhileEditingRowAtIndexPath(*this, path) : true);
    }
    cell.setEditing(m_editing, false);
}

void TableView::recycle(const IndexPath& path)
{
    auto found = m_visible.find(path);
    if (found == m_visible.end())
        return;
    found->second->removeFromSuperview();
    m_reusable[found->second->reuseIdentifier()].push_back(found->second);
    m_visible.erase(found);
}

void TableView::layoutSubviews()
{
    if (!m_hasLoaded && dataSource()) {
        m_hasLoaded = true;
        m_sections = loadSections();
        updateGeometry();
    }
    Rect visible = bounds();
    double width = visible.size.width;
    auto place = [&](const std::shared_ptr<View>& view, double top, double height) {
        if (view)
            view->setFrame(Rect(0, top, width, height));
    };
    place(m_tableHeaderView, 0, m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0);
    if (m_tableFooterView) {
        double height = m_tableFooterView->frame().size.height;
        place(m_tableFooterView, contentSize().height - height, height);
    }
    for (const Section& section : m_sections) {
        place(section.header, section.headerTop, section.headerHeight);
        place(section.footer, section.footerTop, section.footerHeight);
    }

    auto source = dataSource();
    std::vector<IndexPath> gone;
    for (const auto& [path, cell] : m_visible) {
        if (!rectForRowAtIndexPath(path).intersects(visible))
            gone.push_back(path);
    }
    for (const auto& path : gone)
        recycle(path);
    if (!source)
        return;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        for (size_t row = 0; row < section.rowHeights.size(); ++row) {
            Rect rect(0, section.rowTops[row], width, section.rowHeights[row]);
            if (!rect.intersects(visible))
                continue;
            auto path = IndexPath::forRow(row, s);
            auto& cell = m_visible[path];
            if (!cell) {
                cell = source->cellForRowAtIndexPath(*this, path);
                if (!cell) {
                    m_visible.erase(path);
                    continue;
                }
                cell->setSelected(m_selected && *m_selected == path, false);
                configureEditing(*cell, path);
                addSubview(cell);
            }
            cell->setFrame(rect);
        }
    }
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const
{
    auto found = m_visible.find(path);
    return found == m_visible.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [path, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const String& identifier)
{
    auto found = m_reusable.find(identifier);
    if (found == m_reusable.end() || found->second.empty())
        return nullptr;
    auto cell = found->second.back();
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::selectRowAtIndexPath(const IndexPath& path, bool animated)
{
    if (!isValid(path))
        return;
    if (m_selected && *m_selected != path) {
        if (auto cell = cellForRowAtIndexPath(*m_selected))
            cell->setSelected(false, animated);
    }
    m_selected = path;
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated)
{
    if (!m_selected || *m_selected != path)
        return;
    m_selected.reset();
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setSelected(false, animated);
}

void TableView::tapRowAtIndexPath(const IndexPath& tapped)
{
    if (!isValid(tapped) || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    auto listener = delegate();
    std::optional<IndexPath> chosen = listener ? listener->willSelectRowAtIndexPath(*this, tapped) : tapped;
    if (!chosen || !isValid(*chosen))
        return;
    const IndexPath& path = *chosen;
    if (m_selected && *m_selected != path) {
        IndexPath old = *m_selected;
        deselectRowAtIndexPath(old, false);
        if (listener)
            listener->didDeselectRowAtIndexPath(*this, old);
    }
    selectRowAtIndexPath(path, false);
    if (listener)
        listener->didSelectRowAtIndexPath(*this, path);
}

void TableView::unhighlightTouchedRow()
{
    if (m_touchedRow) {
        if (auto cell = cellForRowAtIndexPath(*m_touchedRow))
            cell->setHighlighted(false, false);
    }
    m_touchedRow.reset();
}

void TableView::touchesBegan(const TouchSet& touches, const Event&)
{
    if (m_touchedRow || touches.empty())
        return;
    m_touchedRow = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (m_touchedRow) {
        if (auto cell = cellForRowAtIndexPath(*m_touchedRow))
            cell->setHighlighted(true, false);
    }
}

void TableView::touchesEnded(const TouchSet& touches, const Event&)
{
    auto keep = shared_from_this();
    std::optional<IndexPath> touched = m_touchedRow;
    unhighlightTouchedRow();
    if (!touched || touches.empty())
        return;
    Point location = touches.front()->locationInView(this);
    if (indexPathForRowAtPoint(location) != touched)
        return;
    if (auto cell = cellForRowAtIndexPath(*touched); cell && cell->editingControl()) {
        if (touches.front()->locationInView(cell.get()).x < TableViewCell::editingControlWidth) {
            if (auto source = dataSource())
                source->commitEditingStyle(*this, cell->editingStyle(), *touched);
            return;
        }
    }
    tapRowAtIndexPath(*touched);
}

void TableView::touchesCancelled(const TouchSet&, const Event&)
{
    unhighlightTouchedRow();
}

void TableView::setShowsHorizontalScrollIndicator(bool shows)
{
    dispatchThroughClass("TableView", *this, "setShowsHorizontalScrollIndicator:", { shows }, [&] {
        ScrollView::setShowsHorizontalScrollIndicator(shows);
        _updateShowScrollIndicatorsFlag();
        return Value();
    });
}

void TableView::setShowsVerticalScrollIndicator(bool shows)
{
    dispatchThroughClass("TableView", *this, "setShowsVerticalScrollIndicator:", { shows }, [&] {
        ScrollView::setShowsVerticalScrollIndicator(shows);
        _updateShowScrollIndicatorsFlag();
        return Value();
    });
}

void TableView::_updateShowScrollIndicatorsFlag()
{
    dispatchThroughClass("TableView", *this, "_updateShowScrollIndicatorsFlag", {}, [&] {
        m_indicatorUpdates += 1;
        return Value();
    });
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    std::vector<IndexPath> paths;
    Rect visible = bounds();
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        for (size_t row = 0; row < section.rowHeights.size(); ++row) {
            if (Rect(0, section.rowTops[row], visible.size.width, section.rowHeights[row]).intersects(visible))
                paths.push_back(IndexPath::forRow(row, s));
        }
    }
    return paths;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated)
{
    if (!isValid(path))
        return;
    layoutIfNeeded();
    Rect row = rectForRowAtIndexPath(path);
    Point offset = contentOffset();
    // The part of the bounds that the insets leave clear.
    double top = offset.y + contentInset().top;
    double height = bounds().size.height - contentInset().top - contentInset().bottom;
    double y = offset.y;
    switch (position) {
    case TableViewScrollPosition::Top:
        y = row.minY() - contentInset().top;
        break;
    case TableViewScrollPosition::Middle:
        y = row.midY() - height / 2 - contentInset().top;
        break;
    case TableViewScrollPosition::Bottom:
        y = row.maxY() - height - contentInset().top;
        break;
    case TableViewScrollPosition::None:
        if (row.minY() < top)
            y = row.minY() - contentInset().top;
        else if (row.maxY() > top + height)
            y = row.maxY() - height - contentInset().top;
        break;
    }
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffsetAnimated({ offset.x, y }, animated);
}

namespace {

    const String inconsistency = "InternalInconsistencyException";

    [[noreturn]] void invalidUpdate(const String& reason)
    {
        Exception::raise(inconsistency, "Invalid update: " + reason);
    }

    String number(int64_t value)
    {
        return String::number(value);
    }

    // Where the kept entries of `oldCount` go among `newCount` when `removed` (old indices) leave and `added` (new
    // indices) come: in order, into the places nobody was added to; -1 for a removed one.
    std::vector<int64_t> keptPlaces(int64_t oldCount, const std::set<int64_t>& removed, const std::set<int64_t>& added)
    {
        std::vector<int64_t> places(size_t(std::max<int64_t>(oldCount, 0)), -1);
        int64_t next = 0;
        for (int64_t old = 0; old < oldCount; ++old) {
            if (removed.count(old))
                continue;
            while (added.count(next))
                ++next;
            places[size_t(old)] = next++;
        }
        return places;
    }

} // namespace

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    if (m_updateDepth == 0)
        Exception::raise(inconsistency, "endUpdates without a matching beginUpdates");
    if (--m_updateDepth == 0)
        applyUpdates();
}

template <typename Item>
void TableView::record(
    TableViewRowAnimation animation, std::vector<Item> Updates::*list, const std::vector<Item>& items)
{
    beginUpdates();
    (m_updates.*list).insert((m_updates.*list).end(), items.begin(), items.end());
    if (animation != TableViewRowAnimation::None)
        m_updates.animated = true;
    endUpdates();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation)
{
    record(animation, &Updates::insertedRows, paths);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation)
{
    record(animation, &Updates::deletedRows, paths);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation)
{
    record(animation, &Updates::reloadedRows, paths);
}

void TableView::insertSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation)
{
    record(animation, &Updates::insertedSections, sections);
}

void TableView::deleteSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation)
{
    record(animation, &Updates::deletedSections, sections);
}

void TableView::applyUpdates()
{
    Updates updates = std::move(m_updates);
    m_updates = Updates();
    if (!m_hasLoaded) {
        // Nothing shows yet that could change: the table loads as it stands.
        reloadData();
        return;
    }
    auto source = dataSource();
    int64_t oldSectionCount = numberOfSections();

    // Everything is checked against the data source before the table changes at all.
    std::set<int64_t> deletedSections(updates.deletedSections.begin(), updates.deletedSections.end());
    std::set<int64_t> insertedSections(updates.insertedSections.begin(), updates.insertedSections.end());
    for (int64_t section : deletedSections) {
        if (section < 0 || section >= oldSectionCount)
            invalidUpdate("attempt to delete section " + number(section) + ", but there are only "
                + number(oldSectionCount) + " sections before the update");
    }
    int64_t newSectionCount = source ? std::max<int64_t>(source->numberOfSectionsInTableView(*this), 0) : 0;
    int64_t expectedSections = oldSectionCount - int64_t(deletedSections.size()) + int64_t(insertedSections.size());
    if (newSectionCount != expectedSections)
        invalidUpdate("invalid number of sections. The table had " + number(oldSectionCount) + ", "
            + number(int64_t(insertedSections.size())) + " inserted and " + number(int64_t(deletedSections.size()))
            + " deleted, which makes " + number(expectedSections) + ", but the data source answers "
            + number(newSectionCount));
    for (int64_t section : insertedSections) {
        if (section < 0 || section >= newSectionCount)
            invalidUpdate("attempt to insert section " + number(section) + ", but there are only "
                + number(newSectionCount) + " sections after the update");
    }
    std::vector<int64_t> newSectionOfOld = keptPlaces(oldSectionCount, deletedSections, insertedSections);
    std::vector<int64_t> oldSectionOfNew(size_t(newSectionCount), -1);
    for (size_t old = 0; old < newSectionOfOld.size(); ++old) {
        if (newSectionOfOld[old] >= 0)
            oldSectionOfNew[size_t(newSectionOfOld[old])] = int64_t(old);
    }

    // Rows by section: deleted and reloaded ones in the old numbering, inserted ones in the new.
    std::map<int64_t, std::set<int64_t>> deletedRows, reloadedRows, insertedRows;
    auto rowOf = [](const IndexPath& path) { return int64_t(std::min<uint64_t>(path.row(), INT64_MAX)); };
    auto sectionOf = [](const IndexPath& path) { return int64_t(std::min<uint64_t>(path.section(), INT64_MAX)); };
    for (auto* list : { &updates.deletedRows, &updates.reloadedRows }) {
        bool reloading = list == &updates.reloadedRows;
        for (const IndexPath& path : *list) {
            if (!isValid(path))
                invalidUpdate(String(reloading ? "attempt to reload row " : "attempt to delete row ")
                    + number(path.length() == 2 ? rowOf(path) : -1) + " of section "
                    + number(path.length() == 2 ? sectionOf(path) : -1) + ", which does not exist before the update");
            if (deletedSections.count(sectionOf(path)))
                continue; // goes with its section
            (reloading ? reloadedRows : deletedRows)[sectionOf(path)].insert(rowOf(path));
        }
    }
    for (const IndexPath& path : updates.insertedRows) {
        if (path.length() != 2 || sectionOf(path) >= newSectionCount)
            invalidUpdate("attempt to insert a row into section " + number(path.length() == 2 ? sectionOf(path) : -1)
                + ", but there are only " + number(newSectionCount) + " sections after the update");
        if (insertedSections.count(sectionOf(path)))
            continue; // comes with its section
        insertedRows[sectionOf(path)].insert(rowOf(path));
    }
    for (const auto& [section, rows] : reloadedRows) {
        for (int64_t row : rows) {
            if (deletedRows[section].count(row))
                invalidUpdate("attempt to delete and reload row " + number(row) + " of section " + number(section));
        }
    }
    std::vector<int64_t> newRowCounts(size_t(newSectionCount), 0);
    for (int64_t section = 0; section < newSectionCount; ++section) {
        int64_t rows = std::max<int64_t>(source->numberOfRowsInSection(*this, section), 0);
        newRowCounts[size_t(section)] = rows;
        int64_t old = oldSectionOfNew[size_t(section)];
        if (old < 0)
            continue;
        int64_t before = numberOfRowsInSection(old);
        int64_t inserted = int64_t(insertedRows[section].size());
        int64_t deleted = int64_t(deletedRows[old].size());
        if (rows != before + inserted - deleted)
            invalidUpdate("invalid number of rows in section " + number(section) + ". The section had " + number(before)
                + " rows, " + number(inserted) + " inserted and " + number(deleted) + " deleted, which makes "
                + number(before + inserted - deleted) + ", but the data source answers " + number(rows));
        if (!insertedRows[section].empty() && *insertedRows[section].rbegin() >= rows)
            invalidUpdate("attempt to insert row " + number(*insertedRows[section].rbegin()) + " into section "
                + number(section) + ", which has only " + number(rows) + " rows after the update");
    }

    // Old paths of the visible cells to their new paths; the rows that come with the update.
    std::map<IndexPath, IndexPath> moved;
    std::set<IndexPath> arriving;
    for (int64_t section = 0; section < newSectionCount; ++section) {
        int64_t old = oldSectionOfNew[size_t(section)];
        if (old < 0) {
            for (int64_t row = 0; row < newRowCounts[size_t(section)]; ++row)
                arriving.insert(IndexPath::forRow(uint64_t(row), uint64_t(section)));
            continue;
        }
        for (int64_t row : insertedRows[section])
            arriving.insert(IndexPath::forRow(uint64_t(row), uint64_t(section)));
        std::vector<int64_t> rows = keptPlaces(numberOfRowsInSection(old), deletedRows[old], insertedRows[section]);
        for (size_t row = 0; row < rows.size(); ++row) {
            if (rows[row] < 0)
                continue;
            auto to = IndexPath::forRow(uint64_t(rows[row]), uint64_t(section));
            if (reloadedRows[old].count(int64_t(row)))
                arriving.insert(to);
            else
                moved.emplace(IndexPath::forRow(row, uint64_t(old)), to);
        }
    }

    bool animated = updates.animated && window() && View::areAnimationsEnabled();
    std::vector<std::shared_ptr<TableViewCell>> leaving;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> staying;
    for (auto& [path, cell] : m_visible) {
        auto found = moved.find(path);
        if (found == moved.end())
            leaving.push_back(cell);
        else
            staying.emplace(found->second, cell);
    }
    if (m_selected) {
        auto found = moved.find(*m_selected);
        if (found != moved.end())
            m_selected = found->second;
        else
            m_selected.reset();
    }
    m_touchedRow.reset();
    m_visible = std::move(staying);
    dropSectionViews();
    m_sections = loadSections();
    updateGeometry();

    if (!animated) {
        for (auto& cell : leaving) {
            cell->removeFromSuperview();
            m_reusable[cell->reuseIdentifier()].push_back(cell);
        }
        layoutIfNeeded();
        return;
    }
    // Rows that come into view get their cells where they will stand, at once; those that arrive with the update
    // start transparent. The staying cells keep their old frames until the animation moves them.
    std::vector<std::shared_ptr<TableViewCell>> fadingIn;
    std::vector<std::pair<std::shared_ptr<TableViewCell>, Rect>> sliding;
    for (const IndexPath& path : indexPathsForVisibleRows()) {
        Rect rect = rectForRowAtIndexPath(path);
        if (auto found = m_visible.find(path); found != m_visible.end()) {
            sliding.emplace_back(found->second, rect);
            continue;
        }
        auto cell = source->cellForRowAtIndexPath(*this, path);
        if (!cell)
            continue;
        cell->setSelected(m_selected && *m_selected == path, false);
        configureEditing(*cell, path);
        cell->setFrame(rect);
        addSubview(cell);
        m_visible[path] = cell;
        if (arriving.count(path)) {
            cell->setAlpha(0);
            fadingIn.push_back(cell);
        }
    }
    std::weak_ptr<TableView> weakTable = std::static_pointer_cast<TableView>(shared_from_this());
    View::animate(
        rowAnimationDuration,
        [&] {
            for (auto& cell : leaving)
                cell->setAlpha(0);
            for (auto& cell : fadingIn)
                cell->setAlpha(1);
            for (auto& [cell, rect] : sliding)
                cell->setFrame(rect);
        },
        [weakTable, leaving](bool) {
            auto table = weakTable.lock();
            for (auto& cell : leaving) {
                cell->removeFromSuperview();
                cell->setAlpha(1);
                if (table)
                    table->m_reusable[cell->reuseIdentifier()].push_back(cell);
            }
        });
}

void registerTableViewClass(ClassRegistry& registry)
{
    registry.registerClass<ScrollView>("ScrollView", "");
    registry.registerClass<TableView>("TableView", "ScrollView", [](ClassBuilder<TableView>& builder) {
        builder
            .method("setShowsHorizontalScrollIndicator:", "v@:B",
                [](TableView& table, const Arguments& arguments) {
                    table.ScrollView::setShowsHorizontalScrollIndicator(!arguments.empty() && arguments[0].boolValue());
                    table._updateShowScrollIndicatorsFlag();
                    return Value();
                })
            .method("setShowsVerticalScrollIndicator:", "v@:B",
                [](TableView& table, const Arguments& arguments) {
                    table.ScrollView::setShowsVerticalScrollIndicator(!arguments.empty() && arguments[0].boolValue());
                    table._updateShowScrollIndicatorsFlag();
                    return Value();
                })
            .method("_updateShowScrollIndicatorsFlag", "v@:", [](TableView& table, const Arguments&) {
                table.m_indicatorUpdates += 1;
                return Value();
            });
    });
}

} // namespace pf
