#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/NibCoder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

class TableView;

// One row's view. A cell handed back to the table for reuse is told prepareForReuse before it is dequeued again.
class TableViewCell : public View {
public:
    explicit TableViewCell(const String& reuseIdentifier = String(), const Rect& frame = {});
    static std::shared_ptr<TableViewCell> create(const String& reuseIdentifier);

    const String& reuseIdentifier() const { return m_reuseIdentifier; }
    // Made on first use.
    std::shared_ptr<Label> textLabel();
    // Shown behind everything else of the cell, filling it; null by default.
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View>);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated) { m_highlighted = highlighted; }
    virtual void prepareForReuse();

    String className() const override { return "TableViewCell"; }

private:
    String m_reuseIdentifier;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<View> m_backgroundView;
    bool m_selected { false };
    bool m_highlighted { false };
};

// Where the rows come from. Not retained by the table.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int64_t numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int64_t numberOfRowsInSection(TableView&, int64_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
};

// Told of selection changes and asked for row heights and section headers and footers. A table's delegate is also
// its scroll delegate. Not retained by the table.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) { }
    // A section's header or footer view, or none. Without a height of its own a view keeps its frame's height.
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int64_t /*section*/) { return nullptr; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int64_t) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int64_t /*section*/) { return nullptr; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int64_t) { return std::nullopt; }
};

enum class TableViewStyle : int64_t { Plain = 0, Grouped = 1 };

// Rows in sections, one below the other, each a cell from the data source, under the table's header view and
// each section's header, above each section's footer and the table's footer; only the rows that lie in the bounds
// have cells, and cells that leave are kept by reuse identifier for dequeueReusableCellWithIdentifier. One row is
// selected at most; a tap on a row (a touch that begins and ends on it without dragging the table) selects it
// and tells the delegate. The table bounces vertically even when its rows are too few to scroll. The
// scroll-indicator setters and their private follow-up dispatch through the "TableView" class's method table.
// Main thread only.
class TableView : public ScrollView {
public:
    static constexpr double defaultRowHeight = 44;
    static std::shared_ptr<TableView> create(const Rect& frame = {}, TableViewStyle = TableViewStyle::Plain);
    explicit TableView(const Rect& frame = {}, TableViewStyle = TableViewStyle::Plain);
    // From a nib: the frame, and the style under "style".
    explicit TableView(const NibCoder&);

    TableViewStyle style() const { return m_style; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> source) { m_dataSource = std::move(source); }
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    // Also the scroll delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate>);
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }

    // Above the first section and below the last, at their frames' heights and the table's width; setting one
    // moves the rows.
    std::shared_ptr<View> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View>);
    std::shared_ptr<View> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View>);
    // The section header and footer views the delegate gave at the last reload, or null.
    std::shared_ptr<View> headerViewForSection(int64_t section) const;
    std::shared_ptr<View> footerViewForSection(int64_t section) const;

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    // The row count from which the section index shows; the largest value, the default, means never.
    int64_t sectionIndexMinimumDisplayRowCount() const { return m_sectionIndexMinimumDisplayRowCount; }
    void setSectionIndexMinimumDisplayRowCount(int64_t count) { m_sectionIndexMinimumDisplayRowCount = count; }

    // Asks the data source and the delegate again and lays the visible rows out.
    virtual void reloadData();
    int64_t numberOfSections() const { return static_cast<int64_t>(m_sections.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    Rect rectForRowAtIndexPath(const IndexPath&) const;
    // The visible cell of a row, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath&) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    // The row under a point of the table's bounds space, or none.
    std::optional<IndexPath> indexPathForRowAtPoint(Point) const;
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const String& identifier);

    // Selection from code tells the delegate nothing, as on the platform; a user's tap goes through tapRow.
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(const IndexPath&, bool animated);
    void deselectRowAtIndexPath(const IndexPath&, bool animated);
    // What a tap on a row does: the old row is deselected and the delegate told, then the new one.
    void tapRowAtIndexPath(const IndexPath&);

    void setShowsHorizontalScrollIndicator(bool) override;
    void setShowsVerticalScrollIndicator(bool) override;
    // Refreshes the indicators after a flag change; counted for tests.
    void _updateShowScrollIndicatorsFlag();
    size_t scrollIndicatorUpdates() const { return m_indicatorUpdates; }

    void layoutSubviews() override;
    // A touch that is not a cell's own goes on to the table: it highlights its row and, ended there, taps it.
    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;
    String className() const override { return "TableView"; }

private:
    friend void registerTableViewClass(class ClassRegistry&);
    bool isValid(const IndexPath&) const;
    void recycle(const IndexPath&);
    // Where the headers, rows and footers lie, from the heights kept at the last reload; sets the content size.
    void updateGeometry();
    // Puts `view` in place of the table header or footer view held in `slot`.
    void replaceTableView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
    void unhighlightTouchedRow();

    // One section's heights and the views its header and footer show, and where each lies.
    struct Section {
        std::vector<double> rowHeights;
        std::vector<double> rowTops;
        std::shared_ptr<View> header;
        std::shared_ptr<View> footer;
        double headerHeight { 0 };
        double footerHeight { 0 };
        double headerTop { 0 };
        double footerTop { 0 };
    };
    TableViewStyle m_style { TableViewStyle::Plain };
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    std::vector<Section> m_sections;
    bool m_editing { false };
    int64_t m_sectionIndexMinimumDisplayRowCount { INT64_MAX };
    std::optional<IndexPath> m_touchedRow;

    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight { defaultRowHeight };
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    std::map<String, std::vector<std::shared_ptr<TableViewCell>>> m_reusable;
    std::optional<IndexPath> m_selected;
    size_t m_indicatorUpdates { 0 };
};

// Registers "ScrollView" and "TableView" with the built-in entries of the table's dynamic operations.
void registerTableViewClass(ClassRegistry&);

} // namespace pf
