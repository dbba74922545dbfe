/*
 * Builds and measures colours, and derives new images from existing ones or from plain colour.
 * Most image functions take one path: test the receiver, open a Surface, draw into its context and
 * return the snapshot, with null when the receiver or the context is missing. A Surface makes its
 * context the current one, which is where an image's own draw methods paint, so it must stay alive
 * until the snapshot is taken. On a Surface, raw bitmaps and masks are drawn after a vertical
 * flip, while drawInRect and drawAtPoint work in the unflipped top-left space. The resize, slice
 * and composite variants each end in one general function that holds the rules.
 */
#include "framework/Utilities/Application+GVCompatibility.h"
#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageContext.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace Color_GVAdditions {

namespace {

    // The mask drops all bits above the wanted byte. For 0xFF8000 and shift 8 the byte is 0x80, so
    // the result is 128 / 255, about 0.502, computed in single precision.
    double byteComponent(uint64_t hex, int shift)
    {
        return static_cast<float>((hex >> shift) & 0xFF) / 255.0f;
    }

} // namespace

pf::Color colorWithHexValue(uint64_t hex)
{
    return pf::Color::rgb(byteComponent(hex, 16), byteComponent(hex, 8), byteComponent(hex, 0), 1);
}

// Alpha comes from the top byte, so a plain 0xRRGGBB value passed here has alpha 0 and gives a
// fully transparent colour.
pf::Color colorWithARGBHexValue(uint64_t hex)
{
    return pf::Color::rgb(byteComponent(hex, 16), byteComponent(hex, 8), byteComponent(hex, 0), byteComponent(hex, 24));
}

pf::String hexValue(const pf::Color& color)
{
    const auto& c = color.components();
    double r = 0, g = 0, b = 0;
    // One or two components mean a grey level, perhaps followed by alpha, so the level is repeated
    // for all three channels. Level 0.5 scales to 127.5, rounds to the even 128 and prints as
    // 808080.
    if (c.size() <= 2) {
        r = g = b = c.empty() ? 0 : c[0];
    } else {
        r = c[0], g = c[1], b = c[2];
    }
    // Nearest integer with halves to even, then kept to one byte: components of a modified colour may lie
    // outside 0...1 and would otherwise print as long or negative texts.
    auto digit = [](double component) {
        float scaled = static_cast<float>(component * 255);
        return static_cast<unsigned long>(pf::clampToInteger(std::rint(scaled), 0, 255));
    };
    char text[16];
    std::snprintf(text, sizeof(text), "%02lX%02lX%02lX", digit(r), digit(g), digit(b));
    return pf::String::fromUTF8(text);
}

// Leaves the conversion to grey to the graphics library: the colour is painted on a single 8-bit
// pixel and read back, so the result moves in steps of 1/255.
double brightness(const pf::Color& color)
{
    auto bitmap = pf::BitmapContext::create(1, 1, pf::BitmapContext::Layout::Grey8);
    if (!bitmap) {
        pf::Log().log("NULL context while testing color brightness");
        // Indistinguishable from the answer for black; only the log line tells the two apart.
        return 0;
    }
    bitmap->context().setFillColor(color);
    bitmap->context().fillRect(pf::Rect(0, 0, 1, 1));
    return bitmap->data()[0] / 255.0;
}

pf::Color colorWithModifier(const pf::Color& color, double modifier)
{
    double r, g, b, a;
    if (!color.getRed(r, g, b, a))
        return color;
    // With a modifier of 1.5, a component of 0.4 becomes 0.6, while 0.8 would become 1.2 and is
    // held at 1. Capping each channel by itself can therefore shift the hue of bright colours.
    return pf::Color::rgb(std::fmin(r * modifier, 1.0), std::fmin(g * modifier, 1.0), std::fmin(b * modifier, 1.0), a);
}

} // namespace Color_GVAdditions

namespace Image_GVAdditions {

namespace {

    constexpr const char* sourceFile = "Utilities/Image+GVAdditions";

    // One offscreen surface for the span of an operation; `context` is null when none could be made.
    class Surface {
    public:
        // The pointer stays null when begin fails, which tells the destructor that there is no
        // context of its own to end.
        Surface(pf::Size size, bool opaque, double scale)
        {
            if (pf::ImageContext::begin(size, opaque, scale))
                m_context = pf::ImageContext::current();
        }
        ~Surface()
        {
            if (m_context)
                pf::ImageContext::end();
        }
        // A copy would end the same context a second time, so copying is ruled out.
        Surface(const Surface&) = delete;
        Surface& operator=(const Surface&) = delete;

        // Borrowed from the image context: the pointer must not be used once this Surface is gone.
        pf::GraphicsContext* context() const { return m_context; }
        // Turns the top-left space into a y-up one of the given height.
        void flipVertically(double height)
        {
            // The move has to come before the mirroring. With a height of 100, y = 0 then lands on
            // the bottom edge and y = 100 on the top one.
            m_context->translate(0, height);
            m_context->scale(1, -1);
        }
        // A return statement evaluates this before the local Surface is destroyed, so the snapshot
        // is taken while the context is still open.
        ImageRef image() const { return m_context ? pf::ImageContext::image() : nullptr; }

    private:
        pf::GraphicsContext* m_context { nullptr };
    };

    pf::Rect bounds(const pf::Image& image)
    {
        return pf::Rect(pf::Point(), image.size());
    }

    // Keeps the drawn pixels as they are and attaches the scale and orientation of `like`. The raw
    // bitmap was drawn without its orientation, so the result has to be given it again.
    ImageRef rewrap(const ImageRef& drawn, const pf::Image& like)
    {
        if (!drawn)
            return nullptr;
        return pf::Image::create(drawn->bitmap(), like.scale(), like.orientation());
    }

} // namespace

// Keeps the proportions, so the result can be smaller than the size in one direction.
ImageRef imageWithSize(const ImageRef& receiver, pf::Size size)
{
    return imageWithSizeResizeOptions(receiver, size, 1);
}

ImageRef imageWithMaxBounds(const ImageRef& receiver, pf::Size size)
{
    return imageWithSizeResizeOptions(receiver, size, 1);
}

// Without the aspect ratio, the image is stretched to exactly the given size.
ImageRef imageWithSizePreserveAspectRatio(const ImageRef& receiver, pf::Size size, bool preserveAspectRatio)
{
    return imageWithSizeResizeOptions(receiver, size, preserveAspectRatio ? 1 : 0);
}

ImageRef imageWithSizeResizeOptions(const ImageRef& receiver, pf::Size size, int32_t option)
{
    if (!receiver)
        return nullptr;
    pf::Size own = receiver->size();
    pf::Size target = size;
    if (option != 0) {
        double rw = size.width / own.width;
        double rh = size.height / own.height;
        // For a 200 x 100 image and a size of 100 x 100, rw is 0.5 and rh is 1. Option 1 takes the
        // smaller factor and gives 100 x 50; option 2 takes the larger and gives 200 x 100, which
        // overflows the size in width. The result is not cropped to the size.
        double factor = option == 1 ? (rw < rh ? rw : rh) : (option == 2 ? (rw < rh ? rh : rw) : 1);
        target = { factor * own.width, factor * own.height };
    }
    // One larger direction is enough to refuse: 50 x 150 asked of a 200 x 100 image with option 0
    // returns the receiver, although the width would shrink. An equal size passes and is redrawn.
    if (target.width > own.width || target.height > own.height) {
        GVLogger::sharedLogger()->logFile(sourceFile, __LINE__, "Ignoring attempt to upscale image (from %@ to %@)",
            pf::description(own), pf::description(target));
        return receiver;
    }
    // Drawn at the screen's scale, not the receiver's.
    Surface surface(target, false, 0);
    if (!surface.context())
        return nullptr;
    // The bitmap is drawn in y-up space; without the flip it would come out upside down.
    surface.flipVertically(target.height);
    surface.context()->setInterpolationQuality(pf::InterpolationQuality::High);
    surface.context()->drawImage(pf::Rect(0, 0, target.width, target.height).integral(), *receiver->bitmap());
    return rewrap(surface.image(), *receiver);
}

ImageRef imageWithWidthLeftCapWidth(const ImageRef& receiver, double width, int64_t capWidth)
{
    return imageWithWidthLeftCapWidthRightCapWidth(receiver, width, capWidth, capWidth);
}

// Keeps both ends at their natural size and changes only the middle, so borders and rounded ends
// are not distorted. Slices are cut from the full height, and the height never changes.
ImageRef imageWithWidthLeftCapWidthRightCapWidth(
    const ImageRef& receiver, double width, int64_t leftCapWidth, int64_t rightCapWidth)
{
    if (!receiver)
        return nullptr;
    // Without caps nothing is resized: the receiver comes back whatever the width.
    if (leftCapWidth == 0 && rightCapWidth == 0)
        return receiver;
    double L = static_cast<double>(leftCapWidth), R = static_cast<double>(rightCapWidth);
    double mid = width - (L + R);
    // Written as a negated comparison so that a NaN width is refused too.
    if (!(mid >= 0))
        return nullptr;
    pf::Size own = receiver->size();
    double w = own.width, h = own.height;
    Surface surface(pf::Size { width, h }, false, receiver->scale());
    if (!surface.context())
        return nullptr;
    // A slice without width would crop to nothing or to an inverted rect; it is left out.
    auto crop = [&](double x, double sliceWidth) -> ImageRef {
        if (!(sliceWidth > 0))
            return nullptr;
        return imageWithCropRect(receiver, pf::Rect(x, 0, sliceWidth, h));
    };
    // Widening: a 30-point image with caps of 10, asked for a width of 100, has mid = 80. The 10
    // points between its caps are tiled from x = 10 to 90, and the right cap is drawn at 90.
    if (w < width) {
        auto left = crop(0, L);
        auto middle = crop(L, w - L - R);
        auto right = crop(w - R, R);
        if (left)
            left->drawAtPoint({ 0, 0 });
        if (middle && mid > 0)
            middle->drawAsPattern(pf::Rect(L, 0, mid, h), { L, 0 }); // tiles start at the cap's edge
        if (right)
            right->drawAtPoint({ width - R, 0 });
    } else {
        // Narrowing or equal width: nothing is tiled, and the columns just before the right cap
        // are dropped. A 100-point image with caps of 10, asked for 60, has mid = 40, so columns 0
        // to 50 are kept and the right cap is drawn at 50.
        auto left = crop(0, mid + L);
        auto right = crop(w - R, R);
        if (left)
            left->drawAtPoint({ 0, 0 });
        if (right)
            right->drawAtPoint({ width - R, 0 });
    }
    return surface.image();
}

ImageRef imageWithCropRect(const ImageRef& receiver, const pf::Rect& rect)
{
    if (!receiver || rect.size.width == 0 || rect.size.height == 0 || rect.isNull())
        return nullptr;
    double scale = receiver->scale();
    // The rect is in points but the bitmap is cut in pixels. At scale 2, a rect at (10, 0) of 20 x
    // 5 becomes one at (20, 0) of 40 x 10.
    pf::Rect pixels = scale == 1
        ? rect
        : pf::Rect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale);
    auto cut = receiver->bitmap()->crop(pixels);
    if (!cut)
        return nullptr;
    // Keeping the scale makes the cut measure the same in points as the part that was asked for.
    return pf::Image::create(cut, scale, receiver->orientation());
}

namespace {

    // Unpacks the layout that colorAtPixelX returns. That function's failure value has all bits
    // set, so it comes out here as opaque white.
    pf::Color colorOfPixelValue(uint64_t value)
    {
        return pf::Color::rgb(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0,
            ((value >> 24) & 0xFF) / 255.0);
    }

} // namespace

// Pads the shorter direction instead of cropping the longer one. The padding takes the colour of
// the top right pixel, so an image with a uniform border blends into it.
ImageRef squareImage(const ImageRef& receiver)
{
    if (!receiver)
        return nullptr;
    pf::Size own = receiver->size();
    if (own.width == own.height)
        return receiver;
    double side = std::fmax(own.width, own.height);
    // The last column: 199 for a width of 200. The lower bound keeps an image narrower than one
    // point at column 0 instead of a negative one.
    uint64_t x = static_cast<uint64_t>(pf::clampToInteger(own.width - 1, 0, INT64_MAX));
    pf::Color fill = colorOfPixelValue(colorAtPixelX(receiver, x, 0));
    Surface surface(pf::Size { side, side }, true, receiver->scale());
    if (!surface.context())
        return nullptr;
    // The fill goes first because the centred image is painted over it and leaves only the margins
    // showing.
    surface.context()->setFillColor(fill);
    surface.context()->fillRect(pf::Rect(0, 0, side, side));
    receiver->drawInRect(
        GVRectCenterRectInRect(bounds(*receiver), pf::Rect(0, 0, side, side)), pf::BlendMode::Normal, 1);
    return surface.image();
}

// Keeps the shading of the image: where it is opaque, white takes the full colour, black stays
// black and a mid-grey gives the colour at about half strength.
ImageRef imageWithTint(const ImageRef& receiver, const pf::Color& color)
{
    if (!receiver)
        return nullptr;
    Surface surface(receiver->size(), false, receiver->scale());
    if (!surface.context())
        return nullptr;
    pf::Rect all = bounds(*receiver);
    surface.context()->setFillColor(color);
    surface.context()->fillRect(all);
    // Cuts the filled rectangle down to the image's alpha, so that the multiplication after it
    // colours only the image's own shape.
    receiver->drawInRect(all, pf::BlendMode::DestinationIn, 1);
    receiver->drawInRect(all, pf::BlendMode::Multiply, 1);
    return surface.image();
}

ImageRef imageMaskWithColor(const ImageRef& receiver, const pf::Color& color)
{
    if (!receiver)
        return nullptr;
    pf::Size size = receiver->size();
    Surface surface(size, false, receiver->scale());
    if (!surface.context())
        return nullptr;
    surface.flipVertically(size.height);
    pf::Rect all = bounds(*receiver);
    // The clip affects only later drawing, so it must be set before the fill.
    surface.context()->clipToMask(all, *receiver->bitmap());
    // Nothing has been drawn yet, and multiplying over an empty surface leaves the colour itself.
    surface.context()->setBlendMode(pf::BlendMode::Multiply);
    surface.context()->setFillColor(color);
    surface.context()->fillRect(all);
    return surface.image();
}

// Uses only the alpha of the image: the shading is lost and each covered pixel takes the one
// colour, unlike imageWithTint.
ImageRef gv_flatImageWithColor(const ImageRef& receiver, const pf::Color& color)
{
    if (!receiver)
        return nullptr;
    Surface surface(receiver->size(), false, receiver->scale());
    if (!surface.context()) {
        pf::Log().log("_flatImageWithColor: cannot draw into NULL context");
        return nullptr;
    }
    surface.context()->setFillColor(color);
    surface.context()->fillRect(bounds(*receiver));
    // DestinationIn keeps what is already drawn in proportion to the alpha of what is drawn now,
    // so the fill must be there first.
    receiver->drawAtPoint({ 0, 0 }, pf::BlendMode::DestinationIn, 1);
    return surface.image();
}

ImageRef gv_imageWithBackgroundColor(const ImageRef& receiver, const pf::Color& color)
{
    if (!receiver)
        return nullptr;
    Surface surface(receiver->size(), true, receiver->scale());
    if (!surface.context())
        return nullptr;
    surface.context()->setFillColor(color);
    surface.context()->fillRect(bounds(*receiver));
    // Drawn last, over the fill, so the colour shows only through transparent and translucent
    // parts.
    receiver->drawAtPoint({ 0, 0 });
    return surface.image();
}

ImageRef imageWithGradientAngle(const ImageRef& receiver, double radians, const pf::Color& start, const pf::Color& end)
{
    if (!receiver)
        return nullptr;
    pf::Size size = receiver->size();
    // Scale 1 gives one pixel per point, whatever the receiver's own scale.
    Surface surface(size, false, 1);
    if (!surface.context())
        return nullptr;
    surface.flipVertically(size.height);
    pf::Rect all = bounds(*receiver);
    pf::Point from = GVRectEdgePointAtAngle(all, radians);
    // Half a turn further on, so the gradient runs right across the image between opposite edge
    // points.
    pf::Point to = GVRectEdgePointAtAngle(all, radians + 3.141592653589793);
    // Device RGB: a grey colour's level stands for red, green and blue.
    auto rgb = [](const pf::Color& c) {
        double r = 0, g = 0, b = 0, a = 1;
        c.getRed(r, g, b, a);
        if (c.space() == pf::Color::Space::RGB && c.numberOfComponents() < 4)
            a = 1;
        return pf::Color::rgb(r, g, b, a);
    };
    pf::Gradient gradient({ rgb(start), rgb(end) }, { 0, 1 });
    // Limits the drawing to the mask, so the gradient does not spill into the transparent
    // surroundings of the shape.
    surface.context()->clipToMask(all, *receiver->bitmap());
    surface.context()->drawImage(all, *receiver->bitmap());
    surface.context()->setBlendMode(pf::BlendMode::Multiply);
    // Both flags extend the end colours past the two edge points; without them, corners beyond the
    // ends of the line would get no gradient.
    surface.context()->drawLinearGradient(
        gradient, from, to, pf::GradientDrawsBeforeStartLocation | pf::GradientDrawsAfterEndLocation);
    return surface.image();
}

ImageRef imageWithComposite(const ImageRef& receiver, const ImageRef& image, int32_t blendMode)
{
    if (!receiver)
        return nullptr;
    return imageWithCompositeBlendModeDstRect(receiver, image, blendMode, bounds(*receiver));
}

ImageRef imageWithCompositeBlendModeDstRect(
    const ImageRef& receiver, const ImageRef& image, int32_t blendMode, const pf::Rect& rect)
{
    if (!receiver)
        return nullptr;
    pf::Size size = receiver->size();
    Surface surface(size, false, 0);
    if (!surface.context())
        return nullptr;
    surface.flipVertically(size.height);
    surface.context()->drawImage(bounds(*receiver), *receiver->bitmap());
    if (image) {
        // Set after the receiver is drawn, so the mode governs only how the second image combines
        // with it. Without a second image the result is a plain redraw.
        surface.context()->setBlendMode(pf::blendModeFromNumber(blendMode));
        // Turns the top-left rect into y-up coordinates. For a height of 100, a rect with y = 10
        // and height 20 has maxY = 30 and is drawn from y = 70.
        surface.context()->drawImage(
            pf::Rect(rect.origin.x, size.height - rect.maxY(), rect.size.width, rect.size.height), *image->bitmap());
    }
    return surface.image();
}

// Works on a bitmap context of the receiver's exact pixel size instead of a Surface, so the
// picture is not resampled.
ImageRef imageByRemovingPath(const ImageRef& receiver, pf::Path& path)
{
    if (!receiver)
        return nullptr;
    const auto& bitmap = *receiver->bitmap();
    auto context
        = pf::BitmapContext::create(bitmap.width(), bitmap.height(), pf::BitmapContext::Layout::AlphaFirstLittleEndian);
    if (!context)
        return nullptr;
    double w = static_cast<double>(bitmap.width()), h = static_cast<double>(bitmap.height());
    auto& g = context->context();
    // Drawn before the flip, because this context starts out y-up and takes the bitmap upright.
    // The flip after it serves the path, whose coordinates count from the top left.
    g.drawImage(pf::Rect(0, 0, w, h), bitmap);
    double s = receiver->scale();
    g.translate(0, h);
    g.scale(1, -1);
    // From points to pixels: at scale 2 the point (10, 5) becomes (20, 10). A path reused for
    // another call would be scaled again, so pass a copy if it is needed later.
    path.applyTransform(pf::AffineTransform::makeScale(s, s));
    g.addPath(path);
    // Clear erases to transparent whatever the fill colour, so none is set.
    g.setBlendMode(pf::BlendMode::Clear);
    g.fillPath();
    return pf::Image::create(context->makeImage(), s, receiver->orientation());
}

// The result is twice as wide: the receiver on the left and its reflection on the right, meeting
// at the receiver's right edge.
ImageRef mirroredImage(const ImageRef& receiver)
{
    if (!receiver)
        return nullptr;
    pf::Size size = receiver->size();
    Surface surface(pf::Size { size.width * 2, size.height }, false, 0);
    if (!surface.context())
        return nullptr;
    pf::Rect half = bounds(*receiver);
    receiver->drawInRect(half);
    surface.context()->saveGState();
    // Maps x to 2 * width - x. For a width of 50, x = 0 goes to 100 and x = 50 stays at 50, so the
    // same rect fills the right half in reverse.
    surface.context()->translate(size.width * 2, 0);
    surface.context()->scale(-1, 1);
    receiver->drawInRect(half);
    surface.context()->restoreGState();
    return surface.image();
}

ImageRef stretchableMirroredImage(const ImageRef& receiver)
{
    auto mirrored = mirroredImage(receiver);
    if (!mirrored)
        return nullptr;
    // The left cap covers the original half, which puts the stretching part at the seam, where
    // both sides show the same edge. There is no top cap.
    return mirrored->stretchable(pf::clampToInteger(std::trunc(receiver->size().width), 0, INT64_MAX), 0);
}

uint64_t colorAtPixelX(const ImageRef& receiver, uint64_t x, uint64_t y)
{
    // A null receiver counts as an empty image, so the check below throws before the pointer is
    // used.
    pf::Size size = receiver ? receiver->size() : pf::Size();
    if (!(static_cast<double>(x) < size.width && static_cast<double>(y) < size.height))
        pf::throwInvalidParameter("x < self.size.width && y < self.size.height");
    double scale = receiver->scale();
    // Reads the first pixel of the point: at scale 2, x = 3 reads pixel column 6, and column 7 is
    // not looked at.
    auto pixel = receiver->bitmap()->crop(
        pf::Rect(std::floor(static_cast<double>(x) * scale), std::floor(static_cast<double>(y) * scale), 1, 1));
    if (!pixel) {
        GVLogger::sharedLogger()->logFile(
            sourceFile, __LINE__, "Invalid parameter not satisfying: %@", pf::String("imageRef"));
        // Cannot be confused with a colour, since colours use only the low 32 bits.
        return UINT64_MAX;
    }
    auto context = pf::BitmapContext::create(1, 1, pf::BitmapContext::Layout::AlphaFirstBigEndian);
    // Copy replaces the destination pixel instead of blending with it, so a translucent pixel is
    // stored unchanged.
    context->context().setBlendMode(pf::BlendMode::Copy);
    context->context().drawImage(pf::Rect(0, 0, 1, 1), *pixel);
    const uint8_t* argb = context->data();
    // The bytes are widened before shifting, because a byte of 128 or more shifted by 24 would not
    // fit a 32-bit int. Bytes FF, 80, 00, 00 give 0xFF800000.
    return static_cast<uint64_t>(argb[0]) << 24 | static_cast<uint64_t>(argb[1]) << 16
        | static_cast<uint64_t>(argb[2]) << 8 | argb[3];
}

void debugShowInKeyWindow(const ImageRef& receiver)
{
    auto window = pf::Application::sharedApplication()->keyWindow();
    if (!window)
        return;
    auto imageView = std::make_shared<pf::ImageView>(receiver);
    pf::Rect bounds = window->bounds();
    imageView->setCenter({ bounds.midX(), bounds.midY() });
    // Nothing here takes the view away again, so repeated calls stack further views on the window.
    window->addSubview(imageView);
    pf::ObjectRef shown = imageView;
    pf::Log().log("imageView: %@\n call (void)[%p removeFromSuperview]", shown, shown);
}

bool dumpAsPNGToCachesNamed(const ImageRef& receiver, const pf::String& name)
{
    if (!receiver)
        return false;
    // One path component only: anything else would write outside the caches folder.
    if (name.isEmpty() || name.contains("/") || name.contains("\\") || name == pf::String(".") || name.contains(".."))
        return false;
    // The ending is compared without regard to case: "icon.PNG" is kept, while "icon" becomes
    // "icon.png".
    pf::String fileName = name.lowercase().hasSuffix("png") ? name : name.appendingPathExtension("png");
    pf::String folder = Application_GVCompatibility::applicationCacheDirectory();
    if (folder.isNull())
        return false;
    auto& files = pf::FileManager::defaultManager();
    // The result is not examined; the answer to the caller is that of the write below.
    files.createDirectory(folder, true);
    pf::Data png = receiver->pngData();
    if (png.isNull())
        return false;
    return files.writeFile(folder.appendingPathComponent(fileName), png, false);
}

ImageRef image(const ImageRef& image, const pf::Rect& rect, const pf::Color& backing)
{
    return imageInRectWithBackingOpaqueScale(image, rect, backing, false, 0);
}

// Does not scale: the rect's size sets the canvas and the image is drawn at its own size, so a
// larger image is cut at the edges and a smaller one is surrounded by the backing. Without an
// image, the backing alone is returned.
ImageRef imageInRectWithBackingOpaqueScale(
    const ImageRef& image, const pf::Rect& rect, const pf::Color& backing, bool opaque, double scale)
{
    Surface surface(rect.size, opaque, scale);
    if (!surface.context())
        return nullptr;
    surface.flipVertically(rect.size.height);
    surface.context()->setFillColor(backing);
    surface.context()->fillRect(pf::Rect(0, 0, rect.size.width, rect.size.height));
    if (image) {
        pf::Size size = image->size();
        // The rect's own origin counts in its middle, so a rect away from the origin moves the image off centre.
        double x = std::round(rect.midX() - size.width * 0.5);
        double y = std::round(rect.midY() - size.height * 0.5);
        surface.context()->drawImage(pf::Rect(x, y, size.width, size.height), *image->bitmap());
    }
    return surface.image();
}

ImageRef imageWithSolidColor(const std::optional<pf::Color>& color, pf::Size size)
{
    if (!color)
        pf::throwInvalidParameter("color");
    // Phrased so that a NaN width or height is refused as well.
    if (!(size.width > 0 && size.height > 0))
        pf::throwInvalidParameter("size.width > 0 && size.height > 0");
    Surface surface(size, false, 1);
    if (!surface.context())
        return nullptr;
    surface.context()->setFillColor(*color);
    surface.context()->fillRect(pf::Rect(0, 0, size.width, size.height));
    return surface.image();
}

// Finds the file in the main bundle and loads it by path instead of asking for a named image. A
// name without an extension means PNG: "photo" looks for photo.png, "photo.jpg" for that file
// itself.
ImageRef uncachedImageNamed(const pf::String& name)
{
    pf::String extension = name.pathExtension();
    pf::String path = pf::Bundle::mainBundle()->pathForResource(
        name.deletingPathExtension(), extension.isEmpty() ? pf::String("png") : extension);
    if (path.isNull())
        return nullptr;
    return pf::Image::contentsOfFile(path);
}

ImageRef makeDottedLineImageinRect(const pf::Rect& rect)
{
    int64_t w = pf::clampToInteger(rect.size.width, 0, INT32_MAX);
    int64_t h = pf::clampToInteger(rect.size.height, 0, INT32_MAX);
    auto context = pf::BitmapContext::create(w, h, pf::BitmapContext::Layout::AlphaFirstLittleEndian);
    if (!context)
        return nullptr;
    auto& g = context->context();
    g.setLineWidth(1);
    g.setStrokeColor(pf::Color::grayColor());
    // A dash of 1 and a gap of 2, entered one unit in: the line starts with the gap, and dots
    // follow at every third unit.
    g.setLineDash(1, { 1, 2 });
    g.moveTo(rect.origin.x, rect.origin.y);
    g.addLineTo(rect.size.width, rect.size.height);
    g.strokePath();
    auto cut = context->makeImage()->crop(rect);
    return cut ? pf::Image::create(cut, 1) : nullptr;
}

ImageRef scaledImageWithData(const pf::Data& data)
{
    auto decoded = pf::Image::fromData(data);
    if (!decoded)
        return nullptr;
    pf::ScreenFacts screen = pf::Device::current().mainScreen();
    // Only relabels the pixels, without resampling: a bitmap of 100 x 60 pixels on a screen of
    // scale 2 becomes an image of 50 x 30 points.
    if (screen.hasScale && screen.scale > 1)
        return pf::Image::create(decoded->bitmap(), screen.scale, decoded->orientation());
    return decoded;
}

// One point wide is enough, since the colour is uniform and the slice can be stretched sideways
// without visible change.
ImageRef colorSliceImageWithColor(const pf::Color& color, double height)
{
    Surface surface(pf::Size { 1, height }, false, 0);
    if (!surface.context())
        return nullptr;
    surface.context()->setFillColor(color);
    surface.context()->fillRect(pf::Rect(0, 0, 1, height));
    return surface.image();
}

ImageRef roundedCornerRectangleWithColorNoTemplate(const pf::Color& color)
{
    // Eleven points are two caps of 5 and one point between them that stretches. The corner radius
    // of 3 lies inside the caps, so the corners keep their shape at larger sizes; a bigger radius
    // would need bigger caps.
    Surface surface(pf::Size { 11, 11 }, false, 0);
    if (!surface.context())
        return nullptr;
    surface.context()->setFillColor(color);
    surface.context()->addPath(pf::Path::roundedRect(pf::Rect(0, 0, 11, 11), 3));
    surface.context()->fillPath();
    auto drawn = surface.image();
    return drawn ? drawn->resizable(pf::EdgeInsets { 5, 5, 5, 5 }) : nullptr;
}

ImageRef roundedCornerRectangleWithColor(const pf::Color& color)
{
    auto plain = roundedCornerRectangleWithColorNoTemplate(color);
    // As a template, the image supplies the shape, and the tint in force where it is shown
    // supplies the colour.
    return plain ? plain->withRenderingMode(pf::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

} // namespace Image_GVAdditions
