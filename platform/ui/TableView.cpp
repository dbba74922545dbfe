#include "platform/ui/TableView.h"

#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/ClassDispatch.h"

#include <algorithm>
#include <cmath>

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

void TableView::reloadData()
{
    for (auto& [path, cell] : m_visible) {
        cell->removeFromSuperview();
        m_reusable[cell->reuseIdentifier()].push_back(cell);
    }
    m_visible.clear();
    for (const Section& section : m_sections) {
        for (const auto& view : { section.header, section.footer }) {
            if (view && view->superview().get() == this)
                view->removeFromSuperview();
        }
    }
    m_sections.clear();
    m_touchedRow.reset();
    auto source = dataSource();
    auto listener = delegate();
    if (source) {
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
            if (listener) {
                section.header = listener->viewForHeaderInSection(*this, index);
                section.headerHeight = heightOf(section.header, listener->heightForHeaderInSection(*this, index));
                section.footer = listener->viewForFooterInSection(*this, index);
                section.footerHeight = heightOf(section.footer, listener->heightForFooterInSection(*this, index));
            }
            for (const auto& view : { section.header, section.footer }) {
                if (view)
                    addSubview(view);
            }
            m_sections.push_back(std::move(section));
        }
    }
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

void TableView::setEditing(bool editing, bool)
{
    m_editing = editing;
    setNeedsLayout();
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

void TableView::tapRowAtIndexPath(const IndexPath& path)
{
    if (!isValid(path))
        return;
    auto listener = delegate();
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
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) == touched)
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
