#pragma once

#include "framework/Bookshelf/GVBookshelfImageConfiguration.h"
#include "framework/Bookshelf/GVBookshelfImageGenerator.h"
#include "framework/Bookshelf/GVLibraryTileView.h"
#include "framework/Bookshelf/GVLibraryTiledBackgroundView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <memory>

// The background behind the bookshelf grid. The classic look shows the rendered top shelf image of the current
// orientation above a column of shelf tiles; the modern look shows a column of gradient tiles. It follows the grid's
// scroll position through its offset. Its parts are built once, here; later layouts only refresh images, frames
// and offsets. Main thread only.
class GVBookshelfBackgroundView : public pf::View {
public:
    using Ref = std::shared_ptr<GVBookshelfBackgroundView>;
    // Shelf height 192 on a tablet, 139 on a phone; default sizes.
    static Ref create(const pf::Rect& frame);
    static Ref create(const pf::Rect& frame, double shelfHeight, pf::Size portraitSize, pf::Size landscapeSize);
    static Ref create(const pf::Rect& frame, double shelfHeight, pf::Size portraitSize, pf::Size landscapeSize,
        pf::Size alternateSize);
    static Ref create(const pf::Rect& frame, double shelfHeight, pf::Size portraitSize, pf::Size landscapeSize,
        std::shared_ptr<GVBookshelfImageConfiguration>);
    // Zero sizes (both sides 0) take the device's defaults; a zero alternate size makes no alternate landscape set.
    static Ref create(const pf::Rect& frame, double shelfHeight, pf::Size portraitSize, pf::Size landscapeSize,
        pf::Size alternateSize, std::shared_ptr<GVBookshelfImageConfiguration>);
    pf::String className() const override { return "GVBookshelfBackgroundView"; }

    pf::Point offset() const { return m_offset; }
    // A new point marks the view for layout.
    void setOffset(pf::Point);
    // Shows the alternate sets; takes effect at the next layout.
    bool useAlternateSize() const { return m_useAlternateSize; }
    void setUseAlternateSize(bool use) { m_useAlternateSize = use; }
    void setBounds(const pf::Rect&) override;
    void layoutSubviews() override;

    double shelfHeight() const { return m_shelfHeight; }
    const std::shared_ptr<GVBookshelfImageGenerator>& imageGenerator() const { return m_imageGenerator; }
    const std::shared_ptr<GVLibraryTiledBackgroundView>& shelves() const { return m_shelves; }
    const std::shared_ptr<pf::ImageView>& topShelfImageView() const { return m_topShelfImageView; }
    // Framed at every layout of the modern look but not part of the view tree.
    const std::shared_ptr<GVLibraryTileView>& topGradientView() const { return m_topGradientView; }
    const std::shared_ptr<GVBookshelfImageConfiguration>& imageConfiguration() const { return m_imageConfiguration; }

private:
    GVBookshelfBackgroundView(
        const pf::Rect& frame, double shelfHeight, std::shared_ptr<GVBookshelfImageConfiguration>);
    // Subviews need the view held by a shared pointer, so the parts are built after construction.
    void build(pf::Size portraitSize, pf::Size landscapeSize, pf::Size alternateSize);
    bool modern() const { return m_imageConfiguration && m_imageConfiguration->usesModernUI(); }

    std::shared_ptr<pf::ImageView> m_topShelfImageView;
    pf::Point m_offset;
    double m_shelfHeight;
    bool m_useAlternateSize { false };
    std::shared_ptr<GVBookshelfImageGenerator> m_imageGenerator;
    std::shared_ptr<GVLibraryTiledBackgroundView> m_shelves;
    std::shared_ptr<GVBookshelfImageConfiguration> m_imageConfiguration;
    std::shared_ptr<GVLibraryTileView> m_topGradientView;
};
