#pragma once

#include "framework/Bookshelf/GVGridViewCell.h"
#include "framework/Bookshelf/GVGridViewDataSource.h"
#include "framework/Bookshelf/GVGridViewDelegate.h"
#include "framework/Bookshelf/GVGridViewUpdateItem.h"
#include "platform/foundation/Range.h"
#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf::dispatch {
class RunLoopTimer;
}
class GVCellRotationContainer;

// A cell's view tag is its item index plus this.
inline constexpr int64_t GVGridViewCellTagOffset = 10000;

// A vertically scrolling grid of equally sized cells, placed by index in rows left to right or right to left. Only
// the cells of the visible range exist; the others go through a reuse queue. Changes of the model arrive one item at
// a time inside beginUpdates / endUpdates: deleted cells shrink away and the rest slide into their slots. A touch
// selects a cell; in editing mode or with tap-and-hold reordering a held cell is grabbed, follows the finger, swaps
// into the slot under it and scrolls the grid near its edges. Main thread only.
class GVGridView : public pf::ScrollView {
public:
    static constexpr const char* className_ = "GVGridView";
    // A grid made this way waits 0.08 s (editing) and 0.4 s before grabbing; one made with a frame waits 0 until
    // its owner sets the delays.
    static std::shared_ptr<GVGridView> create();
    static std::shared_ptr<GVGridView> create(const pf::Rect& frame);
    explicit GVGridView(const pf::Rect& frame = {});
    ~GVGridView() override;
    static void registerClass();

    std::shared_ptr<GVGridViewDataSource> dataSource() const { return m_dataSource.lock(); }
    // A different data source marks the grid for reload.
    void setDataSource(const std::shared_ptr<GVGridViewDataSource>&);
    std::shared_ptr<GVGridViewDelegate> delegate() const { return m_delegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<GVGridViewDelegate>&);

    pf::Size cellSize() const { return m_cellSize; }
    void setCellSize(pf::Size size) { m_cellSize = size; }
    pf::Size minimumGridSpacing() const { return m_minimumGridSpacing; }
    void setMinimumGridSpacing(pf::Size spacing) { m_minimumGridSpacing = spacing; }
    // 0 left to right; anything else right to left.
    int64_t layoutDirection() const { return m_layoutDirection; }
    void setLayoutDirection(int64_t direction) { m_layoutDirection = direction; }
    int64_t orientation() const { return m_orientation; }
    void setOrientation(int64_t orientation) { m_orientation = orientation; }
    const pf::EdgeInsets& gridInset() const { return m_gridInset; }
    void setGridInset(const pf::EdgeInsets& inset) { m_gridInset = inset; }
    const pf::EdgeInsets& visibleRegionInsets() const { return m_visibleRegionInsets; }
    void setVisibleRegionInsets(const pf::EdgeInsets& insets) { m_visibleRegionInsets = insets; }
    bool holdOnToOldCells() const { return m_holdOnToOldCells; }
    void setHoldOnToOldCells(bool hold) { m_holdOnToOldCells = hold; }
    const std::shared_ptr<pf::View>& gridViewHeader() const { return m_gridViewHeader; }
    void setGridViewHeader(const std::shared_ptr<pf::View>&);
    double grabTimerDelayEditing() const { return m_grabTimerDelayEditing; }
    void setGrabTimerDelayEditing(double delay) { m_grabTimerDelayEditing = delay; }
    double grabTimerDelayNotEditing() const { return m_grabTimerDelayNotEditing; }
    void setGrabTimerDelayNotEditing(double delay) { m_grabTimerDelayNotEditing = delay; }
    bool tapAndHoldToReorder() const { return m_tapAndHoldToReorder; }
    void setTapAndHoldToReorder(bool reorder) { m_tapAndHoldToReorder = reorder; }
    bool jiggleWhenEditing() const { return m_jiggleWhenEditing; }
    void setJiggleWhenEditing(bool jiggle) { m_jiggleWhenEditing = jiggle; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool);
    bool tapToSelectMode() const { return m_tapToSelectMode; }
    void setTapToSelectMode(bool);
    bool isRotating() const { return m_rotating; }
    int64_t numberOfItems() const { return m_numberOfItems; }

    // Geometry.
    int64_t numberOfColumns();
    int64_t numberOfRows();
    pf::Size cellSpacing();
    int64_t numberOfColumnsForSize(pf::Size);
    int64_t numberOfRowsForSize(pf::Size);
    // The null rectangle when no column fits.
    pf::Rect rectForCellAtIndex(int64_t);
    pf::Range rangeOfVisibleCells();
    pf::Size calculatedContentSize();
    void updateContentSize();
    void updateConetentSize() { updateContentSize(); }

    // Cells.
    std::shared_ptr<GVGridViewCell> visibleCellForIndex(int64_t);
    // Lays out pending changes first; null for NotFound.
    std::shared_ptr<GVGridViewCell> cellForIndex(int64_t);
    int64_t indexForCell(const std::shared_ptr<GVGridViewCell>&) const;
    std::shared_ptr<GVGridViewCell> dequeueReusableCell();
    void reuseCell(const std::shared_ptr<GVGridViewCell>&);
    void _installNewCellAtIndex(int64_t);
    bool canDeleteCellAtIndex(int64_t);
    void arrangeVisibleCells();
    const std::vector<std::shared_ptr<GVGridViewCell>>& visibleCells() const { return m_visibleCells; }
    const std::vector<std::shared_ptr<GVGridViewCell>>& reusableCells() const { return m_reusableCells; }

    void reloadData();
    void layoutSubviews() override;
    void scrollToCellAtIndex(int64_t, bool animated);
    void setBounds(const pf::Rect&) override;
    void setFrame(const pf::Rect&) override;

    // Batched updates. The model must already hold the changes when the outermost endUpdates runs.
    void beginUpdates();
    void endUpdates();
    // Virtual so that an owner's tests can see what it asks for.
    virtual void insertCellAtIndex(uint64_t, bool animated);
    virtual void deleteCellAtIndex(uint64_t, bool animated);
    virtual void reloadCellAtIndex(uint64_t);
    void _updateItemAtIndex(uint64_t, int32_t action);
    bool reloadsSuspended() const { return m_reloadSuspensionCount > 0; }
    int32_t deleteAnimationCount() const { return m_deleteAnimationCount; }
    // Batches whose application waits for an earlier batch's shrink and slide.
    size_t pendingBatchCount() const { return m_pendingBatches.size(); }

    // Touches, selection, grabbing.
    void touchesBegan(const pf::TouchSet&, const pf::Event&) override;
    void touchesMoved(const pf::TouchSet&, const pf::Event&) override;
    void touchesEnded(const pf::TouchSet&, const pf::Event&) override;
    void touchesCancelled(const pf::TouchSet&, const pf::Event&) override;
    std::shared_ptr<GVGridViewCell> cellAtPoint(pf::Point);
    void handleCellSelection();
    void selectCell(const std::shared_ptr<GVGridViewCell>&);
    const std::shared_ptr<GVGridViewCell>& selectedCell() const { return m_selectedCell; }
    const std::shared_ptr<GVGridViewCell>& grabbedCell() const { return m_grabbedCell; }
    void setGrabbedCell(const std::shared_ptr<GVGridViewCell>&);
    void _grabTimerFired();
    void _cancelGrabTimer();
    void _updateGrabbedCellLocation(pf::Point);
    void _swapGrabbedCellWithOtherCell(
        const std::shared_ptr<GVGridViewCell>& grabbed, const std::shared_ptr<GVGridViewCell>& other);
    int64_t grabIndex() const { return m_grabIndex; }
    pf::Point grabPoint() const { return m_grabPoint; }

    // Autoscroll while a grabbed cell nears the top or bottom edge.
    void _autoscrollForCell(const std::shared_ptr<GVGridViewCell>&);
    float _autoscrollDistanceForProximityToEdge(float);
    void _legalizeAutoscrollDistance();
    void _autoscrollTimerFired();
    void _cancelAutoscrollTimer();
    float autoscrollDistance() const { return m_autoscrollDistance; }
    bool isAutoscrolling() const { return static_cast<bool>(m_autoscrollTimer); }

    void animateDeletionOfCell(const std::shared_ptr<GVGridViewCell>&);

    // Rotation, called by the owner: prepare before the rotation animation, setOrientation and
    // performRotationWithDuration inside it, cleanupAfterRotation and a layout pass after it.
    void prepareToRotateToInterfaceOrientation(int64_t);
    void performRotationWithDuration(double);
    void cleanupAfterRotation();
    int64_t cellColumnsForInterfaceOrientation(int64_t);
    const std::vector<std::vector<std::shared_ptr<GVCellRotationContainer>>>& rotationCellContainers();
    int64_t indexForXYForOrientation(int64_t x, int64_t y, int64_t orientation);
    pf::Point originForCellAtXY(int64_t x, int64_t y);
    int64_t rowRangeStart();

    pf::Value valueForKey(const pf::String& key) const override;
    pf::String className() const override { return className_; }

private:
    // What every slot's rectangle depends on, read once per pass. columnX (when set) holds each column's left edge,
    // snapped, so that a pass snaps a row's edge only.
    struct SlotGeometry {
        int64_t columns;
        pf::Size spacing;
        double width;
        const std::vector<double>* columnX { nullptr };
        mutable int64_t lastRow { -1 };
        mutable double lastRowY { 0 };
    };
    SlotGeometry slotGeometry();
    // The same with every column's edge worked out, for a pass that places many cells.
    SlotGeometry slotGeometryWithColumns();
    pf::Size cellSpacingForColumns(int64_t columns);
    pf::Rect rectForCellAtIndex(int64_t, const SlotGeometry&) const;
    pf::Range rangeOfVisibleCells(const SlotGeometry&);
    void updateContentSize(const SlotGeometry&);
    // Also marks in filled (when given, one flag per slot of the range) the slots that have a cell; answers how
    // many it marked.
    uint64_t arrangeVisibleCells(const pf::Range&, const SlotGeometry&, std::vector<bool>* filled = nullptr);
    void setupGridViewCommon();
    std::shared_ptr<GVGridViewCell> cellWithIndex(int64_t) const;
    void builtInSetGrabbedCell(const std::shared_ptr<GVGridViewCell>&);
    void builtInSwap(const std::shared_ptr<GVGridViewCell>&, const std::shared_ptr<GVGridViewCell>&);
    void _setupCellAnimations() { _suspendReloads(); }
    void _endCellAnimations();
    struct Batch;
    void applyBatch(Batch);
    void _suspendReloads();
    void _resumeReloads();
    void deleteCellDidAnimate();
    void layoutAfterDeleteDidAnimate();
    void clearSelection();
    int64_t countForColumns(int64_t) const;

    struct Batch {
        std::vector<uint64_t> inserts;
        std::vector<uint64_t> deletes;
        std::vector<uint64_t> reloads;
        bool empty() const { return inserts.empty() && deletes.empty() && reloads.empty(); }
    };

    // Buffers of the layout pass, kept between passes.
    std::vector<double> m_columnX;
    std::vector<bool> m_filledSlots;

    std::weak_ptr<GVGridViewDataSource> m_dataSource;
    std::weak_ptr<GVGridViewDelegate> m_delegate;
    pf::Size m_cellSize { 75, 75 };
    int64_t m_numberOfItems { 0 };
    pf::Size m_minimumGridSpacing { 4, 4 };
    int64_t m_layoutDirection { 0 };
    std::vector<std::shared_ptr<GVGridViewCell>> m_visibleCells;
    std::vector<std::shared_ptr<GVGridViewCell>> m_reusableCells;
    std::shared_ptr<GVGridViewCell> m_selectedCell;
    std::shared_ptr<GVGridViewCell> m_grabbedCell;
    int64_t m_orientation { 1 };
    pf::Point m_oldContentOffset;
    std::vector<std::vector<std::shared_ptr<GVCellRotationContainer>>> m_cellContainerMatrix;
    int64_t m_grabIndex { 0 };
    pf::Point m_grabPoint;
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_grabTimer;
    double m_grabTimerDelayEditing { 0 };
    double m_grabTimerDelayNotEditing { 0 };
    int64_t m_updateCount { 0 };
    int64_t m_reloadSuspensionCount { 0 };
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_autoscrollTimer;
    float m_autoscrollDistance { 0 };
    // The batch being collected; the batch whose deletes are shrinking or sliding; batches waiting for it.
    Batch m_openBatch;
    Batch m_runningBatch;
    std::vector<Batch> m_pendingBatches;
    std::vector<uint64_t> m_cellsToDelete;
    int32_t m_deleteAnimationCount { 0 };
    bool m_batchInFlight { false };
    bool m_holdOnToOldCells { false };
    bool m_tapAndHoldToReorder { false };
    bool m_jiggleWhenEditing { false };
    pf::EdgeInsets m_gridInset;
    std::shared_ptr<pf::View> m_gridViewHeader;
    bool m_needsReload { true };
    bool m_rotating { false };
    bool m_editing { false };
    bool m_reloadSkippedDuringSuspension { false };
    bool m_tapToSelectMode { false };
    pf::EdgeInsets m_visibleRegionInsets;
};
