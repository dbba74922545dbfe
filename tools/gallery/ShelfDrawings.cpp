// Shelf images as the bookshelf screen renders and slices them.

#include "framework/Bookshelf/GVBookshelfBackgroundView.h"
#include "framework/Bookshelf/GVTopShelf.h"
#include "platform/device/Device.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Compositor.h"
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

    std::string temporaryFolder(const char* name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        return mkdtemp(pattern.data());
    }

    // A phone background of 40-point shelves scrolled by 200 points: the top image has left the view, and the
    // image tiles have wrapped so the column continues.
    std::shared_ptr<const pf::BitmapImage> backgroundAtOffset200()
    {
        std::string home = temporaryFolder("gallery-home");
        pf::StandardFolders::setHome(pf::String(home));
        pf::FileManager::defaultManager().createDirectory(pf::StandardFolders::caches(), true);
        auto& device = pf::Device::current();
        auto orientation = device.statusBarOrientation();
        device.setStatusBarOrientation(pf::InterfaceOrientation::Portrait);
        auto artwork = placeholderArtwork();
        auto background
            = GVBookshelfBackgroundView::create(Rect(0, 0, 120, 200), 40, { 120, 200 }, { 200, 120 }, artwork);
        background->setOffset({ 0, 200 });
        background->layoutIfNeeded();
        background->displayIfNeeded();
        auto render = pf::renderLayerToImage(background->layer(), Rect(0, 0, 120, 200), 1, true);
        GVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished(30);
        device.setStatusBarOrientation(orientation);
        pf::StandardFolders::setHome(pf::String());
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        return render;
    }

    // A phone set of three 40-point shelves, 120 points wide: the top image on the left, and on the right its last
    // band followed by the slices in file order, each 4 points apart, so that the cuts show.
    std::shared_ptr<const pf::BitmapImage> shelfTopAndSlices()
    {
        std::string folder = temporaryFolder("gallery-shelf");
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
        { "shelf_background_offset_200", "GVBookshelfBackgroundView scrolled by 200 points over image tiles",
            backgroundAtOffset200 },
    };
}

} // namespace Gallery
