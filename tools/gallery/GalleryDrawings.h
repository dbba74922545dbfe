#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/ui/Transaction.h"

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

// Fixes what the drawings depend on: a screen scale of 2 and the bundled image manifest under `resources`.
void prepare(const std::string& resourcesFolder);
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

// Shelf images (ShelfDrawings.cpp).
std::vector<Drawing> shelfDrawings();

// Highlight images, margin notes and line layers (AnnotationDrawings.cpp).
std::vector<Drawing> annotationDrawings();

// View-controller transitions and the popup (TransitionDrawings.cpp).
std::vector<Drawing> transitionDrawings();

// Labels that shrink to fit, highlighted image views, collection view cells (CellPieceDrawings.cpp).
std::vector<Drawing> cellPieceDrawings();

} // namespace Gallery
