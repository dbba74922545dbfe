/*
 * Makes the cell's content view on first request and clears the state flags between uses.
 */
#include "platform/ui/CollectionViewCell.h"

namespace pf {

CollectionViewCell::CollectionViewCell(const Rect& frame)
    : View(frame)
{
}

std::shared_ptr<CollectionViewCell> CollectionViewCell::create(const Rect& frame)
{
    return std::make_shared<CollectionViewCell>(frame);
}

const std::shared_ptr<View>& CollectionViewCell::contentView()
{
    if (!m_contentView) {
        m_contentView = View::create(bounds());
        m_contentView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        insertSubviewAt(m_contentView, 0);
    }
    return m_contentView;
}

void CollectionViewCell::prepareForReuse()
{
    // Both go through the virtual setters, so a subclass that redraws in them also sees the state
    // cleared before reuse.
    setHighlighted(false);
    setSelected(false);
}

} // namespace pf
