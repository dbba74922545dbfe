// The video overlay in both styles at the widths where the top bar's margins change (400 and 401 points), in the
// compact and the regular size class, over a dark picture.

#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <string>

namespace Gallery {

namespace {

    using SizeClass = pf::UserInterfaceSizeClass;

    // The status bar frame belongs to the shared application, so it is saved first and put back
    // once the image exists. Otherwise later drawings would be laid out under this one's width.
    // The window lives only for this call.
    std::shared_ptr<const pf::BitmapImage> overlay(int64_t style, double width, SizeClass sizeClass)
    {
        auto application = pf::Application::sharedApplication();
        pf::Rect savedStatusBar = application->statusBarFrame();
        application->setStatusBarFrame(pf::Rect(0, 0, width, 20));
        double height = 300;
        auto window = pf::Window::create(pf::Rect(0, 0, width, height));
        // Just the first class varies between drawings; the second stays regular.
        window->setTraitCollection(pf::TraitCollection { sizeClass, SizeClass::Regular });
        auto picture = pf::View::create(window->bounds());
        picture->setBackgroundColor(pf::Color::rgb(0.12, 0.16, 0.22));
        window->addSubview(picture);
        auto view = GVVideoPlaybackOverlayView::create(window->bounds(), style);
        view->setAllowsExitFromFullscreen(true);
        window->addSubview(view);
        // Layout runs before display so that the views draw at their final sizes, and both run
        // before the layer is turned into an image.
        window->layoutIfNeeded();
        window->displayIfNeeded();
        auto image = pf::renderLayerToImage(window->layer(), window->frame(), pf::Screen::mainScreen()->scale());
        view->removeFromSuperview();
        application->setStatusBarFrame(savedStatusBar);
        return image;
    }

} // namespace

// Two styles, two widths and two size classes give eight entries, from
// video_overlay_inline_400_compact to video_overlay_fullscreen_401_regular. Building the list
// draws nothing; each picture is made when its render function is called.
std::vector<Drawing> videoOverlayDrawings()
{
    std::vector<Drawing> list;
    for (int64_t style : { GVVideoPlaybackOverlayView::StyleInline, GVVideoPlaybackOverlayView::StyleFullscreen }) {
        for (double width : { 400.0, 401.0 }) {
            for (SizeClass sizeClass : { SizeClass::Compact, SizeClass::Regular }) {
                std::string styleName = style == GVVideoPlaybackOverlayView::StyleInline ? "inline" : "fullscreen";
                std::string className = sizeClass == SizeClass::Compact ? "compact" : "regular";
                // The cast keeps decimals out of the name: 400.0 becomes "400", not "400.000000".
                std::string widthName = std::to_string(static_cast<int>(width));
                // The outer lambda copies style, width and sizeClass because it runs after these
                // loops have ended.
                list.push_back({ "video_overlay_" + styleName + "_" + widthName + "_" + className,
                    "The video overlay, " + styleName + " style, " + widthName + " points wide, " + className
                        + " width class",
                    [=] { return onVirtualClock([&] { return overlay(style, width, sizeClass); }); } });
            }
        }
    }
    return list;
}

} // namespace Gallery
