#pragma once

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace pf {

// The platform's offscreen image contexts: a per-thread stack. A context starts with scale × flip, so its user
// space has the origin at the top left, y down, in points.
class ImageContext {
public:
    // Scale 0 (or below) means the main screen's scale; opaque contexts have no alpha. A size that gives no pixels,
    // or more than an image may have (ImageCodecs::pixelSizeAllowed), opens nothing: current() stays as it was (an
    // outer context, if any), one line is logged and the answer is false. A caller that draws, takes the image or
    // ends after a false answer would work on the outer context, so every caller checks it.
    [[nodiscard]] static bool begin(Size size, bool opaque, double scale);
    // The graphics context of the innermost image context, or null.
    static GraphicsContext* current();
    // A snapshot of the innermost image context at its scale; null without one.
    static std::shared_ptr<Image> image();
    static void end();
};

} // namespace pf
