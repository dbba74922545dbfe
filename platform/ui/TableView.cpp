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

std::shared_ptr<TableView> TableView::create(const Rect& frame)
{
    return std::make_shared<TableView>(frame);
}

TableView::TableView(const Rect& frame)
    : ScrollView(frame)
{
}

int64_t TableView::numberOfRowsInSection(int64_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return m_rowsPerSection[static_cast<size_t>(section)];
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
    double y = 0;
    for (size_t section = 0; section < m_rowHeights.size(); ++section) {
        for (size_t row = 0; row < m_rowHeights[section].size(); ++row) {
            if (section == path.section() && row == path.row())
                return Rect(0, y, const_cast<TableView*>(this)->bounds().size.width, m_rowHeights[section][row]);
            y += m_rowHeights[section][row];
        }
    }
    return Rect();
}

void TableView::reloadData()
{
    for (auto& [path, cell] : m_visible) {
        cell->removeFromSuperview();
        m_reusable[cell->reuseIdentifier()].push_back(cell);
    }
    m_visible.clear();
    m_rowsPerSection.clear();
    m_rowHeights.clear();
    auto source = dataSource();
    auto listener = delegate();
    double total = 0;
    if (source) {
        int64_t sections = std::max<int64_t>(source->numberOfSectionsInTableView(*this), 0);
        for (int64_t section = 0; section < sections; ++section) {
            int64_t rows = std::max<int64_t>(source->numberOfRowsInSection(*this, section), 0);
            m_rowsPerSection.push_back(rows);
            std::vector<double> heights;
            for (int64_t row = 0; row < rows; ++row) {
                auto path = IndexPath::forRow(uint64_t(row), uint64_t(section));
                double height = m_rowHeight;
                if (listener) {
                    if (auto asked = listener->heightForRowAtIndexPath(*this, path); asked && *asked >= 0)
                        height = *asked;
                }
                heights.push_back(height);
                total += height;
            }
            m_rowHeights.push_back(std::move(heights));
        }
    }
    if (m_selected && !isValid(*m_selected))
        m_selected.reset();
    setContentSize({ bounds().size.width, total });
    setNeedsLayout();
    layoutIfNeeded();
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
    auto source = dataSource();
    Rect visible = bounds();
    std::vector<IndexPath> gone;
    for (const auto& [path, cell] : m_visible) {
        if (!rectForRowAtIndexPath(path).intersects(visible))
            gone.push_back(path);
    }
    for (const auto& path : gone)
        recycle(path);
    if (!source)
        return;
    double y = 0;
    for (size_t section = 0; section < m_rowHeights.size(); ++section) {
        for (size_t row = 0; row < m_rowHeights[section].size(); ++row) {
            Rect rect(0, y, visible.size.width, m_rowHeights[section][row]);
            y += m_rowHeights[section][row];
            if (!rect.intersects(visible))
                continue;
            auto path = IndexPath::forRow(row, section);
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
