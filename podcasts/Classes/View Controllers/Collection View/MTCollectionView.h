#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/PanGestureRecognizer.h"

#include <memory>
#include <optional>

class MTCollectionView;

// What the view's cells answer so that the view can put them into editing and take them out again. Cells that do
// not adopt it are left alone.
class MTCollectionViewEditingCell {
public:
    virtual ~MTCollectionViewEditingCell() = default;
    virtual void setEditing(bool editing) = 0;
    virtual void setEditing(bool editing, bool animated) = 0;
};

// The collection view's delegate, told when a swiped cell starts and stops being edited.
class MTCollectionViewDelegate : public pf::CollectionViewDelegate {
public:
    virtual void willBeginEditingItemAtIndexPath(MTCollectionView&, const pf::IndexPath&) { }
    virtual void didEndEditingItemAtIndexPath(MTCollectionView&, const pf::IndexPath&) { }
};

// The library's collection view: an editing mode handed on to the visible cells, with the option of taking the
// pull-to-refresh control away while editing; swipe-to-edit of one cell, driven by a pan recognizer and the
// swipeBegan / swipeEnded calls of its owner; a lock that makes the view ignore content-offset changes; a cell
// look-up that answers nil where the platform would raise; and inset and offset values without what the refresh
// control adds. Main thread only.
class MTCollectionView : public pf::CollectionView {
public:
    static std::shared_ptr<MTCollectionView> create(
        const pf::Rect& frame, std::shared_ptr<pf::CollectionViewFlowLayout>);
    MTCollectionView(const pf::Rect& frame, std::shared_ptr<pf::CollectionViewFlowLayout>);

    void setEditing(bool editing);
    // Leaves the visible cells alone when it turns editing on while a cell is swiped open.
    void setEditing(bool editing, bool animated);
    bool isEditing() const { return m_editing; }

    // Turning multiple selection on clears the selection first.
    void setAllowsMultipleSelection(bool) override;

    bool disableRefreshControlWhileEditing() const { return m_disableRefreshControlWhileEditing; }
    void setDisableRefreshControlWhileEditing(bool);
    // The control is kept even while it is taken off the view; it goes onto the view unless the view is editing
    // with the refresh control disabled for editing.
    void setRefreshControl(std::shared_ptr<pf::RefreshControl>) override;
    void updateRefreshEnabledState();
    // Takes the control off the view; it stays stored.
    void disablePullToRefresh();
    void enablePullToRefresh();

    // The content inset without the top inset that the attached refresh control adds now.
    pf::EdgeInsets appliedInsets() const;
    // The content offset with the applied top inset added to its vertical part.
    pf::Point appliedContentOffset();

    const std::shared_ptr<pf::PanGestureRecognizer>& swipeGesture() const { return m_swipeGesture; }
    // Installs the recognizer on the view in place of the one held before.
    void setSwipeGesture(std::shared_ptr<pf::PanGestureRecognizer>);
    // A cell that is not one of the view's visible cells changes nothing.
    void swipeBegan(const pf::CollectionViewCell&);
    void swipeEnded(const pf::CollectionViewCell&);
    const std::optional<pf::IndexPath>& swipedCellIndexPath() const { return m_swipedCellIndexPath; }
    // Moving the swipe from one cell to another closes the old cell and opens the new one without a did-end for the
    // old one and without leaving editing; ending it closes the cell, leaves editing and tells the delegate.
    void setSwipedCellIndexPath(const std::optional<pf::IndexPath>&);
    void _sendWillBeginEditingForIndexPath(const std::optional<pf::IndexPath>&);
    void _sendDidEndEditingForIndexPath(const pf::IndexPath&);

    bool lockContentOffset() const { return m_lockContentOffset; }
    void setLockContentOffset(bool lock) { m_lockContentOffset = lock; }
    // Both ignored while the offset is locked.
    void setContentOffset(pf::Point) override;
    void setContentOffsetAnimated(pf::Point, bool animated) override;
    // Reaches the platform, and so a layout pass, only for an inset that differs from the current one.
    void setContentInset(const pf::EdgeInsets&) override;

    // Then sends the attached refresh control behind every other subview.
    void layoutSubviews() override;
    // Nil, with a log line, where the platform raises.
    std::shared_ptr<pf::CollectionViewCell> cellForItemAtIndexPath(const pf::IndexPath&) override;

    pf::String className() const override { return "MTCollectionView"; }

private:
    std::shared_ptr<MTCollectionViewDelegate> editingDelegate() const;
    void tellCell(const std::shared_ptr<pf::CollectionViewCell>&, bool editing, std::optional<bool> animated);

    std::shared_ptr<pf::RefreshControl> m_storedRefreshControl;
    bool m_editing { false };
    bool m_disableRefreshControlWhileEditing { false };
    bool m_lockContentOffset { false };
    std::optional<pf::IndexPath> m_swipedCellIndexPath;
    std::shared_ptr<pf::PanGestureRecognizer> m_swipeGesture;
};
