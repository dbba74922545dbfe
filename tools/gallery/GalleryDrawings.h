#pragma once

#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

namespace pf {
class Window;
} // namespace pf

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every drawing the parts on hand can make, each as a function that renders it. The gallery tool writes them as
// PNG files; the golden tests compare them with the files kept beside the tests.
namespace Gallery {

struct Drawing {
    std::string name; // file name without extension
    std::string caption;
    std::function<std::shared_ptr<const pf::BitmapImage>()> render;
};

// Runs a drawing on the virtual clock from 0, and leaves no animation or time behind.
template <typename Draw> std::shared_ptr<const pf::BitmapImage> onVirtualClock(Draw draw)
{
    bool wasVirtual = pf::Clock::isVirtual();
    pf::Clock::setVirtual();
    pf::testing::resetAnimations();
    auto image = draw();
    pf::testing::runMainUntilIdle();
    pf::testing::resetAnimations();
    if (!wasVirtual)
        pf::Clock::setReal();
    return image;
}

// A window of the size on a white ground, filled by `build`, rendered at the gallery's screen scale (as it presents
// at the current instant when `presented`) with the main screen resized to the window for the while
// (GalleryWindow.cpp).
std::shared_ptr<const pf::BitmapImage> renderInWindow(
    pf::Size size, const std::function<void(pf::Window&)>& build, bool presented = false);

// The device a drawing is shown on, with a screen of the drawing's size, for the time of one drawing
// (GalleryWindow.cpp).
class DeviceForDrawing {
public:
    DeviceForDrawing(pf::UserInterfaceIdiom, pf::InterfaceOrientation, pf::Size screenSize);
    ~DeviceForDrawing();
    DeviceForDrawing(const DeviceForDrawing&) = delete;
    DeviceForDrawing& operator=(const DeviceForDrawing&) = delete;

private:
    pf::UserInterfaceIdiom m_idiom;
    pf::InterfaceOrientation m_orientation;
    pf::ScreenFacts m_screen;
};

// Fixes what the drawings depend on: a screen scale of 2 and the bundled image manifest under `resources`.
void prepare(const std::string& resourcesFolder);
// The folder the last prepare() was given.
const std::string& resourcesFolder();
const std::vector<Drawing>& drawings();

// The layer and view drawings (LayerDrawings.cpp).
std::vector<Drawing> layerDrawings();
// Text frames and labels (TextDrawings.cpp).
std::vector<Drawing> textDrawings();
// Presentations at a virtual instant and the view-controller extensions (AnimationDrawings.cpp).
std::vector<Drawing> animationDrawings();

// Controls (ControlDrawings.cpp).
std::vector<Drawing> controlDrawings();

// The video views (VideoDrawings.cpp).
std::vector<Drawing> videoDrawings();

// The video overlay's styles and widths (VideoOverlayDrawings.cpp).
std::vector<Drawing> videoOverlayDrawings();

// The video overlay's controls at work (VideoControlsDrawings.cpp).
std::vector<Drawing> videoControlsDrawings();

// Shelf images (ShelfDrawings.cpp).
std::vector<Drawing> shelfDrawings();

// Highlight images, margin notes and line layers (AnnotationDrawings.cpp).
std::vector<Drawing> annotationDrawings();

// The note editor and the highlighted text label (AnnotationEditorDrawings.cpp).
std::vector<Drawing> annotationEditorDrawings();

// The shelf grid and its cells (GridDrawings.cpp).
std::vector<Drawing> gridDrawings();
// A book cover of its own colour with a darker spine, for the drawings of shelves (GridDrawings.cpp).
std::shared_ptr<pf::Image> cover(int64_t index, pf::Size size);

// View-controller transitions and the popup (TransitionDrawings.cpp).
std::vector<Drawing> transitionDrawings();

// Tables and their quick scroller (TableDrawings.cpp).
std::vector<Drawing> tableDrawings();
// The search field and header and the text view with its placeholder (SearchDrawings.cpp).
std::vector<Drawing> searchDrawings();
// Toolbars with their backgrounds, items and shadow (BarDrawings.cpp).
std::vector<Drawing> barDrawings();
// The expanding and marquee labels (LabelDrawings.cpp).
std::vector<Drawing> labelDrawings();
// Popover frames and the split view (PopoverDrawings.cpp).
std::vector<Drawing> popoverDrawings();
// Labels that shrink to fit, highlighted image views, collection view cells (CellPieceDrawings.cpp).
std::vector<Drawing> cellPieceDrawings();
// The bookshelf with books and the library bar views (LibraryShelfDrawings.cpp).
std::vector<Drawing> libraryShelfDrawings();
// The sleep-timer and route sheets (PlayerSheetsDrawings.cpp).
std::vector<Drawing> playerSheetsDrawings();
// The library's list of items (LibraryListDrawings.cpp).
std::vector<Drawing> libraryListDrawings();
// The now-playing button and the subtitles chooser (NowPlayingButtonDrawings.cpp).
std::vector<Drawing> nowPlayingButtonDrawings();
// The library screen's bars on a phone and on a tablet (LibraryContainerDrawings.cpp).
std::vector<Drawing> libraryContainerDrawings();

} // namespace Gallery
