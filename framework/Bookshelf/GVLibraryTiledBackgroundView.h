#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

// A column of equal-height tiles that wraps around as the offset changes, so that a few tiles cover any scroll
// distance: a tile that leaves the top by more than one tile height comes back at the bottom. The tiles are fixed
// by whichever of setTileCount and setImages first finds none. Main thread only.
class GVLibraryTiledBackgroundView : public pf::View {
public:
    // A new view for the tile of that index and frame; ownership passes to the tiled view.
    using ViewProvider = std::function<std::shared_ptr<pf::View>(int64_t index, const pf::Rect& frame)>;

    using View::View;
    pf::String className() const override { return "GVLibraryTiledBackgroundView"; }

    // Builds `count` tiles when there are none (plain views without a provider), then re-lays them.
    void setTileCount(int64_t count, const ViewProvider&);
    // Builds one image view per image when there are no tiles, then re-lays them. Existing tiles keep what they show.
    void setImages(std::vector<std::shared_ptr<pf::Image>>);
    const std::vector<std::shared_ptr<pf::Image>>& images() const { return m_images; }

    pf::Point offset() const { return m_offset; }
    // A new point re-lays the tiles.
    void setOffset(pf::Point);
    // The height of one tile; setting it does not re-lay the tiles.
    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }
    // Stored and answered only.
    pf::Size tileSize() const { return m_tileSize; }
    void setTileSize(pf::Size size) { m_tileSize = size; }
    const std::vector<std::shared_ptr<pf::View>>& tiles() const { return m_tiles; }

    void _adjustRowLayout();

private:
    void addTile(const std::shared_ptr<pf::View>&);

    pf::Point m_offset;
    double m_height { 0 };
    std::vector<std::shared_ptr<pf::Image>> m_images;
    bool m_hasImages { false };
    std::vector<std::shared_ptr<pf::View>> m_tiles;
    pf::Size m_tileSize;
};
