/*
 * Stacks equal-height tiles and shifts them with a scroll offset, sending rows that leave the top
 * back to the bottom. setTileCount or setImages fills an empty column through addTile, and both
 * end in _adjustRowLayout, as does a changed offset. The tile height has to be set before the
 * tiles are built: their frames take it then, and later layouts rewrite just the y position.
 */
#include "framework/Bookshelf/GVLibraryTiledBackgroundView.h"

#include "platform/ui/ImageView.h"

#include <cmath>

void GVLibraryTiledBackgroundView::addTile(const std::shared_ptr<pf::View>& tile)
{
    tile->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
    tile->setOpaque(true);
    addSubview(tile);
    m_tiles.push_back(tile);
    // Tiles follow the scroll at once and take no touches.
    tile->layer().removeAnimationForKey("position");
    tile->setUserInteractionEnabled(false);
}

void GVLibraryTiledBackgroundView::setTileCount(int64_t count, const ViewProvider& provider)
{
    if (m_tiles.empty()) {
        pf::Rect bounds = this->bounds();
        for (int64_t i = 0; i < count; ++i) {
            pf::Rect frame(
                bounds.origin.x, bounds.origin.y + static_cast<double>(i) * m_height, bounds.size.width, m_height);
            auto tile = provider ? provider(i, frame) : nullptr;
            if (!tile)
                tile = pf::View::create(frame);
            addTile(tile);
        }
    }
    _adjustRowLayout();
}

void GVLibraryTiledBackgroundView::setImages(std::vector<std::shared_ptr<pf::Image>> images)
{
    // The flag tells a first, empty list from one already set. Images are compared by pointer, not
    // by content.
    if (m_hasImages && images == m_images)
        return;
    m_images = std::move(images);
    m_hasImages = true;
    if (m_tiles.empty()) {
        pf::Rect bounds = this->bounds();
        for (size_t i = 0; i < m_images.size(); ++i) {
            auto tile = std::make_shared<pf::ImageView>(m_images[i]);
            tile->setFrame(pf::Rect(
                bounds.origin.x, bounds.origin.y + static_cast<double>(i) * m_height, bounds.size.width, m_height));
            addTile(tile);
        }
    }
    _adjustRowLayout();
}

void GVLibraryTiledBackgroundView::setOffset(pf::Point offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    _adjustRowLayout();
}

void GVLibraryTiledBackgroundView::_adjustRowLayout()
{
    // Rows come from the subviews, not m_tiles, so a view added past addTile takes a row too.
    const auto& views = subviews();
    size_t count = views.size();
    if (count < 1)
        return;
    float column = static_cast<float>(m_height * static_cast<double>(count));
    // A column of no height has no remainder: the tiles stay where a zero offset puts them.
    double remainder = column > 0 && std::isfinite(column)
        ? static_cast<double>(std::fmod(static_cast<float>(m_offset.y), column))
        : 0;
    if (!std::isfinite(remainder))
        remainder = 0;
    for (size_t i = 0; i < count; ++i) {
        double y = m_height * static_cast<double>(i) - remainder;
        // With height 100, four tiles and offset 250 the rows start at -250, -150, -50 and 50; the
        // first two wrap to 150 and 250. A row at exactly -100 stays.
        if (y < -m_height)
            y += m_height * static_cast<double>(count);
        pf::Rect frame = views[i]->frame();
        frame.origin.y = y;
        views[i]->setFrame(frame);
    }
}
