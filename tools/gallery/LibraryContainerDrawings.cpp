/*
 * Renders the library screen's bars once for a phone and once for a tablet, through one function
 * that differs only in device idiom and size. The screen is built from process-wide state, namely
 * the saved view type and the main bundle, so that state is set first, the image is made on the
 * virtual clock, and the state is put back before the image is returned.
 */
#include "framework/Bookshelf/GVLibraryViewController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/fs/Bundle.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    // The library screen on the list, under the title "Library" and the texts of the library bundle fixture: the
    // container's toolbar with its shadow, and the list's embedded toolbar with the search field below it.
    std::shared_ptr<const pf::BitmapImage> containerBars(pf::UserInterfaceIdiom idiom, pf::Size size)
    {
        DeviceForDrawing device(idiom, pf::InterfaceOrientation::Portrait, size);
        auto defaults = pf::UserDefaults::standard();
        auto savedType = defaults->objectForKey(GVLibraryViewControllerObjectViewTypeKey);
        // Written before the controller is created, so the list type is in place whenever the
        // controller reads it.
        defaults->setInteger(GVLibraryViewController::listViewType, GVLibraryViewControllerObjectViewTypeKey);
        pf::Dictionary info;
        info.set(pf::Bundle::NameKey, pf::Value("Library"));
        pf::Bundle::setMainBundle(pf::Bundle::create(pf::String(resourcesFolder() + "/library-bundle"), info));
        // Declared outside both lambdas, so the controller outlives the render and is let go by
        // the reset below, while the fixture bundle and list type still stand.
        std::shared_ptr<GVLibraryViewController> library;
        auto image = onVirtualClock([&] {
            return renderInWindow(size, [&](pf::Window& window) {
                library = GVLibraryViewController::create();
                window.setRootViewController(library);
                window.layoutIfNeeded();
            });
        });
        library.reset();
        pf::Bundle::setMainBundle(nullptr);
        defaults->setObject(savedType, GVLibraryViewControllerObjectViewTypeKey);
        return image;
    }

} // namespace

std::vector<Drawing> libraryContainerDrawings()
{
    return {
        { "library_container_bars_phone",
            "The library screen's bars on a phone: edit on the left, search and switch below",
            [] {
                return containerBars(pf::UserInterfaceIdiom::Phone, { 320, 160 });
            } },
        { "library_container_bars_tablet",
            "The library screen's bars on a tablet: the title between switch and edit, search centred below",
            [] {
                return containerBars(pf::UserInterfaceIdiom::Pad, { 768, 160 });
            } },
    };
}

} // namespace Gallery
