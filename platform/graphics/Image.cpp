/*
 * Builds images from encoded bytes, files or bundle names, and draws them into the calling
 * thread's current GraphicsContext. Loading runs from named() through contentsOfFile() and
 * fromData() to create(), which settles the bitmap and scale that the rest relies on. Results of
 * named() stay in one process-wide map, which named() and clearNamedCache() touch under a mutex.
 * Variants are made by copying the object and changing the copy, so the pixels stay shared.
 * Drawing passes through drawInRect(), which sets up state and orientation and then draws the
 * bitmap whole or hands over to drawSlices(); patterns go through a fill colour instead.
 */
#include "platform/graphics/Image.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/Data.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageManifest.h"

#include <mutex>
#include <numbers>
#include <unordered_map>

namespace pf {

namespace {

    std::mutex namedLock;
    // The map is built on first use. Callers take namedLock before calling this and keep it for as
    // long as they use the returned reference or an iterator into it.
    std::unordered_map<String, std::shared_ptr<Image>>& namedCache()
    {
        static std::unordered_map<String, std::shared_ptr<Image>> cache;
        static std::once_flag once;
        // Registered once, together with the map, so that the shared test reset can empty it. The
        // lambda needs no capture because the map is static.
        std::call_once(
            once, [] { testing::registerSharedInstanceReset("pf::Image named cache", [] { cache.clear(); }); });
        return cache;
    }

} // namespace

std::shared_ptr<Image> Image::create(
    std::shared_ptr<const BitmapImage> bitmap, double scale, ImageOrientation orientation)
{
    // Passing null through lets fromData() hand over a failed decode without a check of its own.
    // size() and the drawing methods dereference the bitmap unchecked.
    if (!bitmap)
        return nullptr;
    auto image = std::shared_ptr<Image>(new Image());
    image->m_bitmap = std::move(bitmap);
    // Zero, negative, infinite and NaN scales become 1, because size() and drawSlices() divide by
    // the scale.
    image->m_scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    image->m_orientation = orientation;
    return image;
}

std::shared_ptr<Image> Image::fromData(const Data& data, double scale, ErrorRef* error)
{
    return create(ImageCodecs::decode(data, error), scale);
}

std::shared_ptr<Image> Image::contentsOfFile(const String& path)
{
    Data data = FileManager::defaultManager().contentsOfFile(path);
    if (data.isNull())
        return nullptr;
    double scale = path.lastPathComponent().contains("@3x") ? 3 : (path.lastPathComponent().contains("@2x") ? 2 : 1);
    return fromData(data, scale);
}

std::shared_ptr<Image> Image::named(const String& name)
{
    if (name.isEmpty())
        return nullptr;
    {
        // The lock covers the lookup alone and is released before the file is read and decoded, so
        // a slow load does not hold up other names.
        std::lock_guard guard(namedLock);
        auto it = namedCache().find(name);
        if (it != namedCache().end())
            return it->second;
    }
    std::shared_ptr<Image> image;
    String extension = name.pathExtension();
    String base = name.deletingPathExtension();
    auto bundle = Bundle::mainBundle();
    String path = bundle->pathForResource(base, extension.isEmpty() ? String("png") : extension);
    if (path.isNull() && extension.isEmpty())
        path = bundle->pathForResource(base + "@2x", "png");
    if (!path.isNull())
        image = contentsOfFile(path);
    // Reached both when no file was found and when the file found could not be read or decoded.
    if (!image)
        image = ImageManifest::placeholder(name);
    if (!image)
        return nullptr;
    // The name goes onto a copy, leaving the loaded or placeholder object unchanged. A failed
    // lookup has already returned above and is not remembered, so the next call searches again.
    image = image->withName(name);
    std::lock_guard guard(namedLock);
    namedCache()[name] = image;
    return image;
}

void Image::clearNamedCache()
{
    std::lock_guard guard(namedLock);
    namedCache().clear();
}

// A bitmap of 200 x 100 pixels at scale 2 is 100 x 50 points upright and 50 x 100 when turned left
// or right.
Size Image::size() const
{
    double w = static_cast<double>(m_bitmap->width()) / m_scale;
    double h = static_cast<double>(m_bitmap->height()) / m_scale;
    switch (m_orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return { h, w };
    default:
        break;
    }
    return { w, h };
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& capInsets, ImageResizingMode mode) const
{
    auto copy = std::shared_ptr<Image>(new Image(*this));
    copy->m_capInsets = capInsets;
    copy->m_resizingMode = mode;
    return copy;
}

std::shared_ptr<Image> Image::stretchable(int64_t leftCapWidth, int64_t topCapHeight) const
{
    Size s = size();
    EdgeInsets insets;
    if (leftCapWidth > 0) {
        insets.left = static_cast<double>(leftCapWidth);
        // The far cap takes what is left after the near cap and one point of middle: width 21 with
        // a left cap of 10 gives a right cap of 10. A cap wider than the image gives 0 instead of
        // a negative inset.
        insets.right = std::fmax(0, s.width - insets.left - 1);
    }
    if (topCapHeight > 0) {
        insets.top = static_cast<double>(topCapHeight);
        insets.bottom = std::fmax(0, s.height - insets.top - 1);
    }
    auto copy = resizable(insets, ImageResizingMode::Stretch);
    copy->m_leftCapWidth = std::max<int64_t>(0, leftCapWidth);
    copy->m_topCapHeight = std::max<int64_t>(0, topCapHeight);
    return copy;
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const
{
    auto copy = std::shared_ptr<Image>(new Image(*this));
    copy->m_renderingMode = mode;
    return copy;
}

std::shared_ptr<Image> Image::withName(const String& name) const
{
    auto copy = std::shared_ptr<Image>(new Image(*this));
    copy->m_name = name;
    return copy;
}

// Encodes the pixels as stored; the scale, orientation and cap insets are not passed to the
// encoder.
Data Image::pngData(ErrorRef* error) const
{
    return ImageCodecs::encodePNG(*m_bitmap, error);
}

Data Image::jpegData(double quality, ErrorRef* error) const
{
    return ImageCodecs::encodeJPEG(*m_bitmap, quality, error);
}

void Image::drawAtPoint(Point point, BlendMode mode, double alpha) const
{
    drawInRect(Rect(point, size()), mode, alpha);
}

void Image::drawInRect(const Rect& rect, BlendMode mode, double alpha) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || rect.isNull())
        return;
    context->saveGState();
    context->setBlendMode(mode);
    context->setAlpha(alpha);
    Rect target = rect;
    // Orientation: turn the drawing space so that the bitmap's own rows land where the orientation says.
    bool turned = false;
    switch (m_orientation) {
    case ImageOrientation::Up:
        break;
    case ImageOrientation::Down:
    case ImageOrientation::DownMirrored:
    case ImageOrientation::UpMirrored:
        // Turning or mirroring happens about the rect's centre, so the rect maps onto itself and
        // the target needs no change. With x from 10 to 30, mirroring sends 10 to -10, then 10,
        // then back to 30.
        context->translate(rect.midX(), rect.midY());
        if (m_orientation == ImageOrientation::Down)
            context->rotate(std::numbers::pi);
        else if (m_orientation == ImageOrientation::UpMirrored)
            context->scale(-1, 1);
        else
            context->scale(1, -1);
        context->translate(-rect.midX(), -rect.midY());
        break;
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        turned = true;
        context->translate(rect.midX(), rect.midY());
        context->rotate(m_orientation == ImageOrientation::Left || m_orientation == ImageOrientation::LeftMirrored
                ? -std::numbers::pi / 2
                : std::numbers::pi / 2);
        // This comes after the rotation, so it acts on the bitmap's own axes: its rows are flipped
        // first and the result is then turned.
        if (m_orientation == ImageOrientation::LeftMirrored || m_orientation == ImageOrientation::RightMirrored)
            context->scale(1, -1);
        // The origin is still at the rect's centre, and the sides are swapped to undo the quarter
        // turn. A 40 x 20 rect gives a target at (-10, -20) of 20 x 40, which covers the original
        // rect once turned.
        target = Rect(-rect.size.height / 2, -rect.size.width / 2, rect.size.height, rect.size.width);
        break;
    }
    // Quarter-turned images are drawn whole, without regard to their cap insets.
    if (!turned && m_capInsets != EdgeInsets())
        drawSlices(target);
    else
        context->drawImageFlipped(target, *m_bitmap);
    context->restoreGState();
}

// Relies on drawInRect() having found a current context and set its blend mode, alpha and
// transform.
void Image::drawSlices(const Rect& rect) const
{
    GraphicsContext* context = GraphicsContext::current();
    Rect r = rect.standardized();
    double W = static_cast<double>(m_bitmap->width()), H = static_cast<double>(m_bitmap->height());
    auto px = [this](double points) { return static_cast<double>(clampToPixels(std::round(points * m_scale))); };
    // Pixel edges of the source columns and rows, kept in order even for caps larger than the image.
    double sx[4] = { 0, std::fmin(px(m_capInsets.left), W), std::fmax(0, W - px(m_capInsets.right)), W };
    double sy[4] = { 0, std::fmin(px(m_capInsets.top), H), std::fmax(0, H - px(m_capInsets.bottom)), H };
    // When the caps overlap, the left and top ones win. For 20 pixels with caps of 15 and 10, the
    // edges 0, 15, 10, 20 become 0, 15, 15, 20, leaving an empty middle and 5 pixels on the right.
    sx[2] = std::fmax(sx[2], sx[1]);
    sy[2] = std::fmax(sy[2], sy[1]);
    // Caps keep their size in points and the middle takes the rest. A target of 12 points with
    // caps of 10 gives edges 0, 10, 2, 12: the middle is negative and skipped, and the corners
    // overlap.
    double dx[4] = { r.minX(), r.minX() + (sx[1] - sx[0]) / m_scale, r.maxX() - (sx[3] - sx[2]) / m_scale, r.maxX() };
    double dy[4] = { r.minY(), r.minY() + (sy[1] - sy[0]) / m_scale, r.maxY() - (sy[3] - sy[2]) / m_scale, r.maxY() };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            Rect source(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]);
            Rect target(dx[column], dy[row], dx[column + 1] - dx[column], dy[row + 1] - dy[row]);
            // Slices of no size on either side are skipped: a crop would be nothing, a target would be inverted.
            if (source.size.width <= 0 || source.size.height <= 0 || target.size.width <= 0 || target.size.height <= 0)
                continue;
            auto slice = m_bitmap->crop(source);
            if (!slice)
                continue;
            // Corners count as stretched in both modes, but their target already equals their own
            // size in points.
            bool stretches = m_resizingMode == ImageResizingMode::Stretch || (row != 1 && column != 1);
            if (stretches) {
                context->drawImageFlipped(target, *slice);
                continue;
            }
            // Tiled edges and middle: tiles at the slice's own size in points, from the target's origin; edges keep
            // the cap's size across.
            double tileWidth = column == 1 ? source.size.width / m_scale : target.size.width;
            double tileHeight = row == 1 ? source.size.height / m_scale : target.size.height;
            context->drawTiles(target, Rect(target.origin.x, target.origin.y, tileWidth, tileHeight), *slice, true);
        }
    }
}

void Image::drawAsPattern(const Rect& rect, Point phase) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    context->saveGState();
    // A pattern starts at the user-space origin: move the origin to the phase.
    context->translate(phase.x, phase.y);
    context->setFillColor(patternColor());
    // Taking the phase off the origin cancels the translation, so the same area is filled: x 10
    // with phase 3 becomes 7, which lands on 10 again.
    context->fillRect(Rect(rect.origin.x - phase.x, rect.origin.y - phase.y, rect.size.width, rect.size.height));
    context->restoreGState();
}

Color Image::patternColor() const
{
    return Color::pattern(m_bitmap, m_scale);
}

} // namespace pf
