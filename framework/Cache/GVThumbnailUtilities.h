#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>

// Option bits of the thumbnail operations.
enum : int64_t {
    GVThumbnailOptionSnapToTwoThirds = 2, // a width close to 2:3 of the height becomes exactly that
};

// Proportional thumbnail sizes and scaled copies drawn once into an opaque 32-bit context with high interpolation.
class GVThumbnailUtilities : public pf::Object {
public:
    // The source scaled to fit the destination, each side a whole multiple of the main screen's scale. A source
    // that gives no finite ratio (both sides truncating to 0) gives the zero size.
    static pf::Size proportionalScaleSize(pf::Size source, pf::Size destination, int64_t options);
    // An opaque context of the size truncated to whole pixels; null when no context can be made.
    static std::unique_ptr<pf::BitmapContext> newBitmapContextForSize(pf::Size);
    // The context's pixels as an image at scale 1.
    static std::shared_ptr<pf::Image> finalizeBitmap(pf::BitmapContext&);
    // The image itself when its size already is `size` and there are no options; null for no image or a size that
    // gives no pixels.
    static std::shared_ptr<pf::Image> scaleImage(const std::shared_ptr<pf::Image>&, pf::Size size, int64_t options);

    pf::String className() const override { return "GVThumbnailUtilities"; }
};
