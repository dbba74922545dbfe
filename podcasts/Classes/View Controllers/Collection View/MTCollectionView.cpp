/*
 * Keeps an editing flag and the index path of one swiped cell in step, and passes changes on to
 * the cells, the delegate and the refresh control. A swipe enters through swipeBegan or
 * swipeEnded, which both end in setSwipedCellIndexPath; that method closes the old cell, tells the
 * delegate and calls setEditing. Callers may also use setEditing directly, and then the visible
 * cells follow. The refresh control is held in a member of its own, so it can leave the view
 * during editing and come back afterwards.
 */
#include "MTCollectionView.h"

#include "framework/Utilities/GVLogger.h"
#include "platform/foundation/Exception.h"

MTCollectionView::MTCollectionView(const pf::Rect& frame, std::shared_ptr<pf::CollectionViewFlowLayout> layout)
    : pf::CollectionView(frame, std::move(layout))
{
    setScrollsToTop(true);
}

std::shared_ptr<MTCollectionView> MTCollectionView::create(
    const pf::Rect& frame, std::shared_ptr<pf::CollectionViewFlowLayout> layout)
{
    return std::make_shared<MTCollectionView>(frame, std::move(layout));
}

std::shared_ptr<MTCollectionViewDelegate> MTCollectionView::editingDelegate() const
{
    return std::dynamic_pointer_cast<MTCollectionViewDelegate>(delegate());
}

// Picks the overload of the cell: an empty animated calls the one-argument setEditing, while a
// given value, even false, calls the two-argument one. A null cell fails the cast like a cell of
// another type, so callers may pass the result of a failed look-up.
void MTCollectionView::tellCell(
    const std::shared_ptr<pf::CollectionViewCell>& cell, bool editing, std::optional<bool> animated)
{
    auto* editable = dynamic_cast<MTCollectionViewEditingCell*>(cell.get());
    if (!editable)
        return;
    if (animated)
        editable->setEditing(editing, *animated);
    else
        editable->setEditing(editing);
}

void MTCollectionView::setEditing(bool editing)
{
    setEditing(editing, false);
}

void MTCollectionView::setEditing(bool editing, bool animated)
{
    if (editing == m_editing)
        return;
    // The flag is stored before anything else runs because updateRefreshEnabledState reads it to
    // decide whether the control comes off or goes back.
    m_editing = editing;
    // Turning editing off reaches every visible cell even when a swipe is recorded; only turning
    // it on is limited, so that a swipe on one row does not open all the others.
    if (!editing || !m_swipedCellIndexPath) {
        for (const auto& cell : visibleCells())
            tellCell(cell, editing, animated);
    }
    updateRefreshEnabledState();
}

void MTCollectionView::setAllowsMultipleSelection(bool allows)
{
    // Only the step from single to multiple selection clears; setting true again keeps what is
    // selected.
    if (!allowsMultipleSelection() && allows)
        selectItemAtIndexPath(std::nullopt, false, pf::CollectionViewScrollPositionNone);
    pf::CollectionView::setAllowsMultipleSelection(allows);
}

void MTCollectionView::setDisableRefreshControlWhileEditing(bool disable)
{
    m_disableRefreshControlWhileEditing = disable;
    updateRefreshEnabledState();
}

void MTCollectionView::setRefreshControl(std::shared_ptr<pf::RefreshControl> control)
{
    // Stored before the check, so a control handed over during editing is not lost and
    // enablePullToRefresh can attach it later.
    m_storedRefreshControl = control;
    if (!(m_editing && m_disableRefreshControlWhileEditing))
        pf::CollectionView::setRefreshControl(std::move(control));
}

void MTCollectionView::updateRefreshEnabledState()
{
    if (!m_disableRefreshControlWhileEditing)
        return;
    // Reads m_editing, so it has to run after that flag changes. A stored control that already has
    // a superview is left where it is.
    if (m_editing)
        disablePullToRefresh();
    else if (m_storedRefreshControl && !m_storedRefreshControl->superview())
        enablePullToRefresh();
}

void MTCollectionView::disablePullToRefresh()
{
    // Calls the base class directly: going through the override would overwrite the stored control
    // with null, and enablePullToRefresh would have nothing to put back.
    pf::CollectionView::setRefreshControl(nullptr);
}

void MTCollectionView::enablePullToRefresh()
{
    if (m_disableRefreshControlWhileEditing && m_editing)
        return;
    if (m_storedRefreshControl && !m_storedRefreshControl->superview())
        setRefreshControl(m_storedRefreshControl);
}

// With a content inset of 124 at the top and a refresh control that adds 60, the result is 64. The
// other three edges pass through unchanged, and without an attached control so does the top.
pf::EdgeInsets MTCollectionView::appliedInsets() const
{
    pf::EdgeInsets insets = contentInset();
    if (const auto& attached = refreshControl())
        insets.top -= attached->addedTopInset();
    return insets;
}

// With an applied top inset of 64, a view resting at offset -64 reports 0, and one scrolled to 36
// reports 100.
pf::Point MTCollectionView::appliedContentOffset()
{
    pf::Point offset = contentOffset();
    offset.y += appliedInsets().top;
    return offset;
}

void MTCollectionView::setSwipeGesture(std::shared_ptr<pf::PanGestureRecognizer> recognizer)
{
    // Setting the same recognizer again must not detach and re-attach it. Null is accepted and
    // just removes the old one.
    if (recognizer == m_swipeGesture)
        return;
    if (m_swipeGesture)
        removeGestureRecognizer(m_swipeGesture.get());
    if (recognizer)
        addGestureRecognizer(recognizer);
    m_swipeGesture = std::move(recognizer);
}

void MTCollectionView::swipeBegan(const pf::CollectionViewCell& cell)
{
    if (auto path = indexPathForCell(cell))
        setSwipedCellIndexPath(path);
}

// The cell is ignored: whichever cell reports the end, the swipe recorded now is the one that
// ends.
void MTCollectionView::swipeEnded(const pf::CollectionViewCell&)
{
    setSwipedCellIndexPath(std::nullopt);
}

void MTCollectionView::setSwipedCellIndexPath(const std::optional<pf::IndexPath>& path)
{
    if (path == m_swipedCellIndexPath)
        return;
    if (std::optional<pf::IndexPath> old = m_swipedCellIndexPath) {
        // The old cell may have scrolled away; the look-up then yields null and tellCell does
        // nothing.
        tellCell(cellForItemAtIndexPath(*old), false, std::nullopt);
        // This runs while the old path is still stored, so a delegate that reads
        // swipedCellIndexPath in its did-end call sees the path that is ending.
        if (!path) {
            setEditing(false);
            _sendDidEndEditingForIndexPath(*old);
        }
    }
    // The new path must be stored before setEditing(true), which checks it to leave the visible
    // cells alone. When the swipe moves between cells, editing is already on and that call returns
    // at once.
    m_swipedCellIndexPath = path;
    if (path) {
        _sendWillBeginEditingForIndexPath(path);
        setEditing(true);
    }
}

void MTCollectionView::_sendWillBeginEditingForIndexPath(const std::optional<pf::IndexPath>& path)
{
    if (!path)
        return;
    if (auto listener = editingDelegate())
        listener->willBeginEditingItemAtIndexPath(*this, *path);
}

void MTCollectionView::_sendDidEndEditingForIndexPath(const pf::IndexPath& path)
{
    if (auto listener = editingDelegate())
        listener->didEndEditingItemAtIndexPath(*this, path);
}

void MTCollectionView::setContentOffset(pf::Point offset)
{
    // A change that arrives while locked is dropped, not kept for the unlock.
    if (!m_lockContentOffset)
        pf::CollectionView::setContentOffset(offset);
}

void MTCollectionView::setContentOffsetAnimated(pf::Point offset, bool animated)
{
    if (!m_lockContentOffset)
        pf::CollectionView::setContentOffsetAnimated(offset, animated);
}

void MTCollectionView::setContentInset(const pf::EdgeInsets& inset)
{
    if (inset != contentInset())
        pf::CollectionView::setContentInset(inset);
}

void MTCollectionView::layoutSubviews()
{
    pf::CollectionView::layoutSubviews();
    if (const auto& attached = refreshControl())
        sendSubviewToBack(attached.get());
}

std::shared_ptr<pf::CollectionViewCell> MTCollectionView::cellForItemAtIndexPath(const pf::IndexPath& path)
{
    try {
        // Only the platform's own exception type is turned into null; anything else thrown passes
        // through to the caller.
        return pf::CollectionView::cellForItemAtIndexPath(path);
    } catch (const pf::Exception& exception) {
        GVLogger::sharedLogger()->logFile(
            "MTCollectionView", 248, "Exception occured: %@ - %@", exception.name(), exception.reason());
        return nullptr;
    }
}
