// Shelf images as the bookshelf screen renders and slices them.

#include "framework/Bookshelf/GVTopShelf.h"
#include "platform/graphics/ImageContext.h"
#include "tools/gallery/GalleryDrawings.h"

#include <cstdlib>
#include <filesystem>

namespace Gallery {

namespace {

    using pf::Rect;

    // Without the top shading, whose opaque placeholder would hide the wood and the logo.
    std::shared_ptr<GVBookshelfImageConfiguration> placeholderArtwork()
    {
        auto configuration = std::make_shared<GVBookshelfImageConfiguration>();
        configuration->setShelfBackgroundImage(pf::Image::named("ShelfWood.png"));
        configuration->setVornelLogoImage(pf::Image::named("ShelfLogo.png"));
        configuration->setShelfImage(pf::Image::named("ShelfBoard.png"));
        configuration->setShelfShadingImage(pf::Image::named("ShelfShading.png"));
        return configuration;
    }

    // A phone set of three 40-point shelves, 120 points wide: the top image on the left, and on the right its last
    // band followed by the slices in file order, each 4 points apart, so that the cuts show.
    std::shared_ptr<const pf::BitmapImage> shelfTopAndSlices()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gallery-shelf-XXXXXX").string();
        std::string folder = mkdtemp(pattern.data());
        GVTopShelf set({ 120, 480 }, 1, 40, 3, false, true, false, true, pf::String(folder), placeholderArtwork());
        auto top = set.image();
        auto slices = set.imageArray();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if (!top || !slices)
            return nullptr;
        double height = top->size().height;
        pf::ImageContext::begin({ 260, height + 140 }, true, 1);
        auto* context = pf::ImageContext::current();
        context->setFillColor(pf::Color::white());
        context->fillRect(Rect(0, 0, 260, height + 140));
        top->drawInRect(Rect(0, 0, 120, height));
        double y = height - 40;
        // Slot 0 holds the last file; the others follow in file order.
        for (size_t i = 1; i <= slices->size(); ++i) {
            const auto& slice = (*slices)[i % slices->size()];
            slice->drawInRect(Rect(140, y, 120, 40));
            y += 44;
        }
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image ? image->bitmap() : nullptr;
    }

} // namespace

std::vector<Drawing> shelfDrawings()
{
    return {
        { "shelf_top_and_slices", "GVTopShelf: a phone top image (left) and its three slices in file order (right)",
            shelfTopAndSlices },
    };
}

} // namespace Gallery
