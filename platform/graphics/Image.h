#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/BlendMode.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>

namespace pf {

enum class ImageOrientation : int64_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7
};
enum class ImageResizingMode : int64_t { Tile = 0, Stretch = 1 };
enum class ImageRenderingMode : int64_t { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

// The platform image: a bitmap with a scale (pixels per point), an orientation, cap insets for nine-slice drawing
// and a rendering mode. Immutable; the "with" operations answer changed copies sharing the bitmap.
class Image {
public:
    static std::shared_ptr<Image> create(
        std::shared_ptr<const BitmapImage>, double scale = 1, ImageOrientation = ImageOrientation::Up);
    // The main bundle's image file of that name ("png" when it has no extension), else the placeholder the image
    // manifest describes; kept in a process-wide cache by name. Null when neither knows the name.
    static std::shared_ptr<Image> named(const String& name);
    // A PNG or JPEG file read now, not cached; null when it is not readable. "@2x" in the name gives scale 2.
    static std::shared_ptr<Image> contentsOfFile(const String& path);
    static std::shared_ptr<Image> fromData(const Data&, double scale = 1, ErrorRef* error = nullptr);
    // Forgets the named-image cache (tests).
    static void clearNamedCache();

    const std::shared_ptr<const BitmapImage>& bitmap() const { return m_bitmap; }
    double scale() const { return m_scale; }
    ImageOrientation orientation() const { return m_orientation; }
    // In points: the bitmap's pixels over the scale (width and height swapped for the left and right orientations).
    Size size() const;
    const EdgeInsets& capInsets() const { return m_capInsets; }
    ImageResizingMode resizingMode() const { return m_resizingMode; }
    ImageRenderingMode renderingMode() const { return m_renderingMode; }
    const String& name() const { return m_name; }
    int64_t leftCapWidth() const { return m_leftCapWidth; }
    int64_t topCapHeight() const { return m_topCapHeight; }

    std::shared_ptr<Image> resizable(const EdgeInsets& capInsets, ImageResizingMode = ImageResizingMode::Tile) const;
    // Caps of the given width and height with a one-point stretching middle; zero means that axis does not stretch.
    std::shared_ptr<Image> stretchable(int64_t leftCapWidth, int64_t topCapHeight) const;
    std::shared_ptr<Image> withRenderingMode(ImageRenderingMode) const;
    std::shared_ptr<Image> withName(const String&) const;

    Data pngData(ErrorRef* error = nullptr) const;
    Data jpegData(double quality, ErrorRef* error = nullptr) const;

    // Into the current graphics context, upright in its (flipped, top-left) user space. Images with cap insets draw
    // as nine slices: corners at their size, edges and middle stretched or tiled.
    void drawAtPoint(Point, BlendMode = BlendMode::Normal, double alpha = 1) const;
    virtual void drawInRect(const Rect&, BlendMode = BlendMode::Normal, double alpha = 1) const;
    // Tiles the image over the rect, with a tile's corner at `phase` of user space (the origin unless given).
    void drawAsPattern(const Rect&, Point phase = Point { 0, 0 }) const;
    Color patternColor() const;

    virtual ~Image() = default;

protected:
    // For images that draw in their own way; they start as a plain image of the bitmap.
    Image() = default;
    Image(const Image&) = default;
    void setBitmap(std::shared_ptr<const BitmapImage> bitmap, double scale, ImageOrientation orientation)
    {
        m_bitmap = std::move(bitmap);
        m_scale = scale;
        m_orientation = orientation;
    }

private:
    void drawSlices(const Rect&) const;

    std::shared_ptr<const BitmapImage> m_bitmap;
    double m_scale { 1 };
    ImageOrientation m_orientation { ImageOrientation::Up };
    EdgeInsets m_capInsets;
    ImageResizingMode m_resizingMode { ImageResizingMode::Tile };
    ImageRenderingMode m_renderingMode { ImageRenderingMode::Automatic };
    String m_name;
    int64_t m_leftCapWidth { 0 };
    int64_t m_topCapHeight { 0 };
};

} // namespace pf
