#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pf {

class CollectionView;

// Where the items come from. Not retained by the view.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int64_t numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int64_t numberOfItemsInSection(CollectionView&, int64_t section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
};

// Told of a user's selection changes. A collection view's delegate is also its scroll delegate. Not retained.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<bool> shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) { }
    virtual void didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) { }
};

// Bits of where a selected item is scrolled to; None leaves the offset alone.
enum CollectionViewScrollPosition : uint64_t {
    CollectionViewScrollPositionNone = 0,
    CollectionViewScrollPositionTop = 1 << 0,
    CollectionViewScrollPositionCenteredVertically = 1 << 1,
    CollectionViewScrollPositionBottom = 1 << 2,
};

// Items in sections placed by a flow layout, each a cell from the data source; only the items that lie in the
// bounds have cells, and cells that leave are kept by reuse identifier for dequeueReusableCellWithReuseIdentifier.
// A tap on an item (a touch that begins and ends on it) selects it and tells the delegate; with multiple selection
// a tap on a selected item deselects it. A refresh control, when one is set, sits just above the content and is a
// subview while it is set. Main thread only.
class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

    static std::shared_ptr<CollectionView> create(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout>);
    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout>);

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return m_layout; }
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> source) { m_dataSource = std::move(source); }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return m_delegate.lock(); }
    // Also the scroll delegate.
    void setDelegate(std::weak_ptr<CollectionViewDelegate>);

    // Whether a tap on the status bar scrolls the view to its top.
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }

    // Cells of an identifier are made by its factory when none waits for reuse; registering again replaces it.
    void registerCellFactory(CellFactory, const String& reuseIdentifier);
    // A cell that waits for reuse (told prepareForReuse), else a new one from the factory, named with the
    // identifier. Throws InternalInconsistencyException for an identifier without a factory.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(
        const String& reuseIdentifier, const IndexPath&);

    // Asks the data source again and lays the visible items out. The selection keeps the items that still exist.
    virtual void reloadData();
    int64_t numberOfSections() const { return static_cast<int64_t>(m_frames.size()); }
    int64_t numberOfItemsInSection(int64_t section) const;
    // Where the layout puts an item in the content, or the null rectangle for no such item.
    Rect frameForItemAtIndexPath(const IndexPath&) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point) const;

    // The cell shown for an item, or null while it is not visible. An index path that names no item of the view
    // throws InvalidArgumentException.
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath&);
    // Ordered by index path.
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // The item a visible cell shows, or none for a cell that is not one of the view's visible cells.
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell&) const;

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    virtual void setAllowsMultipleSelection(bool);
    // Ordered by index path.
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    // Selection from code tells the delegate nothing. None clears the whole selection; without multiple selection
    // the item takes the place of the one selected before. A path that names no item changes nothing.
    void selectItemAtIndexPath(const std::optional<IndexPath>&, bool animated, uint64_t scrollPosition);
    void deselectItemAtIndexPath(const IndexPath&, bool animated);
    // What a user's tap on an item does, the delegate told of each change.
    void tapItemAtIndexPath(const IndexPath&);

    // The control is a subview while it is set; the one it replaces leaves the view.
    const std::shared_ptr<RefreshControl>& refreshControl() const { return m_refreshControl; }
    virtual void setRefreshControl(std::shared_ptr<RefreshControl>);

    // A new inset moves the content, so the items are laid out again.
    void setContentInset(const EdgeInsets&) override;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;
    String className() const override { return "CollectionView"; }

private:
    bool isValid(const IndexPath&) const;
    void recycle(std::map<IndexPath, std::shared_ptr<CollectionViewCell>>::iterator);
    void updateGeometry();
    void scrollToItem(const IndexPath&, uint64_t scrollPosition, bool animated);
    void unhighlightTouchedItem();

    std::shared_ptr<CollectionViewFlowLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_delegate;
    std::vector<std::vector<Rect>> m_frames;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> m_visible;
    std::map<String, std::vector<std::shared_ptr<CollectionViewCell>>> m_reusable;
    std::map<String, CellFactory> m_factories;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_touchedItem;
    std::shared_ptr<RefreshControl> m_refreshControl;
    bool m_allowsSelection { true };
    bool m_allowsMultipleSelection { false };
    bool m_scrollsToTop { true };
};

} // namespace pf
