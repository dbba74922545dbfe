/*
 * Holds a before and an after picture of one grid slot and fades from one to the other. Setting
 * either cell goes through one shared routine, which drops the old picture, detaches the new cell
 * and adds its snapshot as a subview. A caller sets the cells, then the starting alphas, then
 * starts the fade inside its own animation.
 */
#include "framework/Bookshelf/GVCellRotationContainer.h"

#include "framework/Bookshelf/GVGridView.h"
#include "framework/Bookshelf/GVGridViewCell.h"
#include "framework/Utilities/GVGeometry.h"
#include "platform/graphics/ImageContext.h"

#include <algorithm>

GVCellRotationContainer::~GVCellRotationContainer() = default;

void GVCellRotationContainer::replace(std::shared_ptr<GVGridViewCell>& cell, std::shared_ptr<pf::View>& snapshot,
    const std::shared_ptr<GVGridViewCell>& newCell)
{
    // Setting the same cell again keeps the snapshot already taken; the cell is not drawn anew.
    if (newCell == cell)
        return;
    if (snapshot)
        snapshot->removeFromSuperview();
    snapshot = nullptr;
    cell = newCell;
    if (!newCell)
        return;
    // Made inside the rotation's animation, the snapshot appears in place: only its alpha cross-fades.
    pf::View::performWithoutAnimation([&] {
        // Detached first, so that copySnapshot() finds no superview and does not put the cell back
        // into the grid.
        newCell->removeFromSuperview();
        snapshot = copySnapshot(newCell);
        if (snapshot)
            addSubview(snapshot);
    });
}

void GVCellRotationContainer::setStartCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    replace(m_startCell, m_startSnapshot, cell);
}

void GVCellRotationContainer::setEndCell(const std::shared_ptr<GVGridViewCell>& cell)
{
    replace(m_endCell, m_endSnapshot, cell);
}

void GVCellRotationContainer::setOrigin(pf::Point origin)
{
    pf::Rect frame = this->frame();
    frame.origin = origin;
    setFrame(frame);
}

void GVCellRotationContainer::prepareToCrossfade()
{
    if (m_startSnapshot)
        m_startSnapshot->setAlpha(1);
    if (m_endSnapshot)
        m_endSnapshot->setAlpha(0);
}

void GVCellRotationContainer::crossfadeWithDuration(double duration)
{
    // With only a start snapshot, a 0.4 s fade takes 0.2 s; the full duration is set again below
    // for whatever the caller animates next.
    if (!m_endSnapshot)
        pf::View::setAnimationDuration(duration * 0.5);
    if (m_startSnapshot)
        m_startSnapshot->setAlpha(0);
    if (m_endSnapshot)
        m_endSnapshot->setAlpha(1);
    pf::View::setAnimationDuration(duration);
}

std::shared_ptr<pf::View> GVCellRotationContainer::copySnapshot(const std::shared_ptr<GVGridViewCell>& cell)
{
    if (!cell)
        return nullptr;
    cell->prepareForSnapshot();
    pf::Rect frame = cell->frame();
    auto superview = cell->superview();
    pf::EdgeInsets insets = cell->snapshotEdgeInsets();
    // Negative insets grow the host: a cell 100 wide with a left inset of -10 gets a host 110 wide
    // that starts 10 points further left, and the cell then sits at x 10 inside it.
    auto host = pf::View::create(pf::Rect(frame.origin.x + insets.left, frame.origin.y + insets.top,
        frame.size.width - insets.left - insets.right, frame.size.height - insets.top - insets.bottom));
    host->addSubview(cell);
    cell->setFrame(pf::Rect(-insets.left, -insets.top, frame.size.width, frame.size.height));
    // The tag less its offset serves as the sibling position; a tag below the offset gives 0, and
    // the insertions cap it at the number of subviews.
    size_t position = static_cast<size_t>(std::max<int64_t>(0, cell->tag() - GVGridViewCellTagOffset));
    if (superview)
        superview->insertSubviewAt(host, std::min(position, superview->subviews().size()));
    pf::Size size = host->frame().size;
    auto result = pf::View::create(pf::Rect(insets.left, insets.top, size.width, size.height));
    if (GVGraphicsBeginImageContextWithOptions(size, false, 0)) {
        // The layer draws in its superlayer's space: move the host's origin to the image's.
        auto* context = pf::ImageContext::current();
        context->translate(-host->frame().origin.x, -host->frame().origin.y);
        host->layer().renderInContext(*context);
        if (auto image = pf::ImageContext::image())
            result->layer().setContents(image->bitmap());
        pf::ImageContext::end();
    }
    host->removeFromSuperview();
    cell->removeFromSuperview();
    // The cell was moved into the host's coordinates above, so its own frame must be restored
    // before it goes back.
    cell->setFrame(frame);
    if (superview)
        superview->insertSubviewAt(cell, std::min(position, superview->subviews().size()));
    cell->cleanupAfterSnapshot();
    return result;
}
