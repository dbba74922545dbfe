#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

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

// Told of selection changes. Not retained by the table.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) { }
};

// Rows in sections, one below the other, each a cell from the data source; only the rows that lie in the bounds
// have cells, and cells that leave are kept by reuse identifier for dequeueReusableCellWithIdentifier. One row is
// selected at most. The scroll-indicator setters and their private follow-up dispatch through the "TableView"
// class's method table. Main thread only.
class TableView : public ScrollView {
public:
    static constexpr double defaultRowHeight = 44;
    static std::shared_ptr<TableView> create(const Rect& frame = {});
    explicit TableView(const Rect& frame = {});

    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> source) { m_dataSource = std::move(source); }
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }

    // Asks the data source again and lays the visible rows out.
    void reloadData();
    int64_t numberOfSections() const { return static_cast<int64_t>(m_rowsPerSection.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    Rect rectForRowAtIndexPath(const IndexPath&) const;
    // The visible cell of a row, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath&) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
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
    String className() const override { return "TableView"; }

private:
    friend void registerTableViewClass(class ClassRegistry&);
    bool isValid(const IndexPath&) const;
    void recycle(const IndexPath&);

    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight { defaultRowHeight };
    std::vector<int64_t> m_rowsPerSection;
    std::vector<std::vector<double>> m_rowHeights;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    std::map<String, std::vector<std::shared_ptr<TableViewCell>>> m_reusable;
    std::optional<IndexPath> m_selected;
    size_t m_indicatorUpdates { 0 };
};

// Registers "ScrollView" and "TableView" with the built-in entries of the table's dynamic operations.
void registerTableViewClass(ClassRegistry&);

} // namespace pf
