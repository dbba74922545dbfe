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

// How rows and sections come and go in a batch. This toolkit fades every kind but None, which changes at once.
enum class TableViewRowAnimation : int64_t {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100,
};
enum class TableViewCellEditingStyle : int64_t { None = 0, Delete = 1, Insert = 2 };
enum class TableViewCellAccessoryType : int64_t {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
};
// Where scrollToRowAtIndexPath puts the row: None scrolls only as far as it takes to show the whole row.
enum class TableViewScrollPosition : int64_t { None = 0, Top = 1, Middle = 2, Bottom = 3 };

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

    // The mark at the right end of the row, drawn by the accessory view (null for None).
    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType);
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }

    // Set by the table. While editing, a row whose style is Delete or Insert shows its control (a red minus or a
    // green plus) at the left end, and the cell's content moves right by the control's width when it indents.
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    TableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    void setEditingStyle(TableViewCellEditingStyle);
    bool shouldIndentWhileEditing() const { return m_indentsWhileEditing; }
    void setShouldIndentWhileEditing(bool indents);
    // The control while it shows, else null.
    const std::shared_ptr<View>& editingControl() const { return m_editingControl; }
    // How far the content stands in from the left for editing: the control's width or 0.
    double editingIndentation() const;

    static constexpr double editingControlWidth = 38;
    static constexpr double accessoryWidth = 20;
    static constexpr double contentMargin = 15;

    void layoutSubviews() override;
    String className() const override { return "TableViewCell"; }

private:
    void updateEditingControl();
    Rect editingControlFrame();

    String m_reuseIdentifier;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_editingControl;
    TableViewCellAccessoryType m_accessoryType { TableViewCellAccessoryType::None };
    TableViewCellEditingStyle m_editingStyle { TableViewCellEditingStyle::Delete };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    bool m_indentsWhileEditing { true };
};

// Where the rows come from. Not retained by the table.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int64_t numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int64_t numberOfRowsInSection(TableView&, int64_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    // A non-empty title gives the section a header label where the delegate gives no header view.
    virtual String titleForHeaderInSection(TableView&, int64_t /*section*/) { return String(); }
    virtual bool canMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void moveRowAtIndexPath(TableView&, const IndexPath& /*from*/, const IndexPath& /*to*/) { }
    // A tap on a row's editing control while the table edits.
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) { }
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
    // The row a tap selects instead of the tapped one, or none to select nothing.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& path) { return path; }
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // Around the editing of a single row while the table itself does not edit (a swipe on the device); this
    // toolkit has no such gesture, so only a caller that edits one row sends them.
    virtual void willBeginEditingRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void didEndEditingRowAtIndexPath(TableView&, const IndexPath&) { }
};

enum class TableViewStyle : int64_t { Plain = 0, Grouped = 1 };

// One section's heights and the views its header and footer show, and where each lies.
struct TableSection {
    std::vector<double> rowHeights;
    std::vector<double> rowTops;
    std::shared_ptr<View> header;
    std::shared_ptr<View> footer;
    double headerHeight { 0 };
    double footerHeight { 0 };
    double headerTop { 0 };
    double footerTop { 0 };
};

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
    // The height of the label a section's header title gets.
    static constexpr double titleHeaderHeight = 22;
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

    // While editing, every row's cell shows the editing style the delegate gives it, and taps select rows only
    // when allowsSelectionDuringEditing.
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }
    // The row count from which the section index shows; the largest value, the default, means never.
    int64_t sectionIndexMinimumDisplayRowCount() const { return m_sectionIndexMinimumDisplayRowCount; }
    void setSectionIndexMinimumDisplayRowCount(int64_t count) { m_sectionIndexMinimumDisplayRowCount = count; }

    // Asks the data source and the delegate again and lays the visible rows out. A table that was never reloaded
    // loads at its first layout, and a batch of updates on it just loads it.
    virtual void reloadData();
    int64_t numberOfSections() const { return static_cast<int64_t>(m_sections.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    Rect rectForRowAtIndexPath(const IndexPath&) const;
    // The visible cell of a row, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath&) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    // The rows that lie in the bounds, in order, whether or not the data source gave them cells.
    std::vector<IndexPath> indexPathsForVisibleRows();
    // Scrolls within the range the content insets allow.
    void scrollToRowAtIndexPath(const IndexPath&, TableViewScrollPosition, bool animated);

    // Batched updates. Between the outermost begin and end, inserts, deletes and reloads are collected: deletes
    // and reloads name rows and sections as they were before the batch, inserts as they will be after it. At the
    // outermost end the data source is asked for its counts again; they must be what the changes make of the old
    // ones, else a pf::Exception named "InternalInconsistencyException" is thrown and the table stays as it was.
    // Rows that stay move to their new places, leaving rows fade out and coming rows fade in, all in one view
    // animation of rowAnimationDuration. A change outside a batch is a batch of its own.
    static constexpr double rowAnimationDuration = 0.3;
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation);
    void insertSections(const std::vector<int64_t>&, TableViewRowAnimation);
    void deleteSections(const std::vector<int64_t>&, TableViewRowAnimation);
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
    // Asks the data source and the delegate for the sections' counts, heights and header and footer views.
    std::vector<TableSection> loadSections();
    void dropSectionViews();
    void configureEditing(TableViewCell&, const IndexPath&);
    void applyUpdates();
    // A change outside a batch runs at once.
    struct Updates;
    template <typename Item> void record(TableViewRowAnimation, std::vector<Item> Updates::*, const std::vector<Item>&);

    using Section = TableSection;
    // What a batch has collected.
    struct Updates {
        std::vector<IndexPath> insertedRows;
        std::vector<IndexPath> deletedRows;
        std::vector<IndexPath> reloadedRows;
        std::vector<int64_t> insertedSections;
        std::vector<int64_t> deletedSections;
        bool animated { false };
    };
    TableViewStyle m_style { TableViewStyle::Plain };
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    std::vector<Section> m_sections;
    bool m_editing { false };
    bool m_allowsSelectionDuringEditing { false };
    // Until the first reload, the first layout loads the rows.
    bool m_hasLoaded { false };
    int64_t m_updateDepth { 0 };
    Updates m_updates;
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
