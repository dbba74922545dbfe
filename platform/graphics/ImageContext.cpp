/*
 * Keeps a per-thread stack of offscreen cairo surfaces, each with a graphics context built on it.
 * begin() checks the pixel size, makes the surface and pushes its context both here and on
 * GraphicsContext's own stack; image() copies the innermost surface into a new bitmap; end()
 * undoes one successful begin(). The two stacks have to move together, so a begin() that answers
 * true needs one end() on the same thread, with image() called before it.
 */
#include "platform/graphics/ImageContext.h"

#include "platform/device/Device.h"
#include "platform/graphics/GraphicsLog.h"
#include "platform/graphics/ImageCodecs.h"

#include <cairo.h>
#include <cstring>
#include <vector>

namespace pf {

namespace {

    struct Entry {
        cairo_surface_t* surface;
        std::unique_ptr<GraphicsContext> context;
        double scale;
        bool opaque;
    };

    thread_local std::vector<Entry> contexts;

} // namespace

bool ImageContext::begin(Size size, bool opaque, double scale)
{
    if (!(scale > 0))
        scale = Device::current().mainScreen().scale;
    if (!(scale > 0))
        scale = 1;
    // Rounding up keeps a partly covered last pixel: 10.2 points at scale 2 is 20.4 and becomes 21
    // pixels.
    int32_t width = clampToPixels(std::ceil(size.width * scale));
    int32_t height = clampToPixels(std::ceil(size.height * scale));
    if (width < 1 || height < 1) {
        graphicsLog().error(
            "An image context of %@ points at scale %@ has no pixels", description(size), String::number(scale));
        return false;
    }
    // A size read from outside (an image list, a layer's bounds) must not make a gigabyte surface: contexts are
    // bounded as decoded images are.
    if (!ImageCodecs::pixelSizeAllowed(width, height)) {
        graphicsLog().error("An image context of %@ points at scale %@ has more pixels than may be drawn",
            description(size), String::number(scale));
        return false;
    }
    cairo_surface_t* surface
        = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        graphicsLog().error("An image context of %@ points at scale %@ cannot be made: %@", description(size),
            String::number(scale), String(cairo_status_to_string(cairo_surface_status(surface))));
        cairo_surface_destroy(surface);
        return false;
    }
    if (opaque) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    auto context = std::make_unique<GraphicsContext>(surface, AffineTransform::makeScale(scale, scale));
    // Moving the unique_ptr into the vector, or the vector growing later, leaves the context at
    // the same address, so the pointer pushed here stays good.
    GraphicsContext::pushCurrent(context.get());
    contexts.push_back({ surface, std::move(context), scale, opaque });
    return true;
}

GraphicsContext* ImageContext::current()
{
    return contexts.empty() ? nullptr : contexts.back().context.get();
}

std::shared_ptr<Image> ImageContext::image()
{
    if (contexts.empty())
        return nullptr;
    const Entry& entry = contexts.back();
    cairo_surface_flush(entry.surface);
    int width = cairo_image_surface_get_width(entry.surface);
    int height = cairo_image_surface_get_height(entry.surface);
    auto bitmap
        = BitmapImage::create(width, height, entry.opaque ? BitmapImage::Format::RGB24 : BitmapImage::Format::ARGB32);
    // One block copy works only while both surfaces share format, width and stride, which is why
    // the bitmap's format follows entry.opaque.
    std::memcpy(cairo_image_surface_get_data(bitmap->surface()), cairo_image_surface_get_data(entry.surface),
        static_cast<size_t>(cairo_image_surface_get_stride(entry.surface)) * static_cast<size_t>(height));
    cairo_surface_mark_dirty(bitmap->surface());
    return Image::create(bitmap, entry.scale);
}

void ImageContext::end()
{
    if (contexts.empty())
        return;
    // The pointer comes off the current stack before its context is destroyed, and the context
    // goes before the surface it was built on.
    GraphicsContext::popCurrent();
    Entry& entry = contexts.back();
    entry.context.reset();
    cairo_surface_destroy(entry.surface);
    contexts.pop_back();
}

} // namespace pf
