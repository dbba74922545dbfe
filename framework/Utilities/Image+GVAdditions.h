#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

#include <cstdint>
#include <memory>
#include <optional>

// Colour construction from hexadecimal values, a hexadecimal text form, brightness and a brightening modifier.
namespace Color_GVAdditions {

// 0xRRGGBB, opaque; higher bits are ignored.
pf::Color colorWithHexValue(uint64_t hex);
// 0xAARRGGBB.
pf::Color colorWithARGBHexValue(uint64_t hex);
// Six upper-case hexadecimal digits; components outside 0...1 count as their nearest end.
pf::String hexValue(const pf::Color&);
// 0...1, the colour's grey level over black.
double brightness(const pf::Color&);
// Red, green and blue times the modifier, each capped at 1 (not bounded below); alpha unchanged. A pattern colour
// has no components to change and answers itself.
pf::Color colorWithModifier(const pf::Color&, double modifier);

} // namespace Color_GVAdditions

// Scaled, sliced, cropped, squared, tinted, masked, composited, gradient-filled and mirrored copies of an image, the
// colour of one pixel, and generated images. Everything draws on the calling thread into a fresh surface.
namespace Image_GVAdditions {

using ImageRef = std::shared_ptr<pf::Image>;

ImageRef imageWithSize(const ImageRef&, pf::Size);
ImageRef imageWithMaxBounds(const ImageRef&, pf::Size);
ImageRef imageWithSizePreserveAspectRatio(const ImageRef&, pf::Size, bool preserveAspectRatio);
// Option 0: exactly the size; 1: fit inside; 2: fill; other: unchanged. A result that would be larger than the
// receiver in either direction is refused with a log line, and the receiver itself comes back.
ImageRef imageWithSizeResizeOptions(const ImageRef&, pf::Size, int32_t option);
ImageRef imageWithWidthLeftCapWidth(const ImageRef&, double width, int64_t capWidth);
// A three-slice copy of the width; null when the caps are wider than the width. Slices that would have no width
// (a middle of w - L - R <= 0, or a negative cap) are skipped.
ImageRef imageWithWidthLeftCapWidthRightCapWidth(
    const ImageRef&, double width, int64_t leftCapWidth, int64_t rightCapWidth);
// Null for a zero width or height, or a rect outside the image.
ImageRef imageWithCropRect(const ImageRef&, const pf::Rect&);
ImageRef squareImage(const ImageRef&);
ImageRef imageWithTint(const ImageRef&, const pf::Color&);
ImageRef imageMaskWithColor(const ImageRef&, const pf::Color&);
ImageRef gv_flatImageWithColor(const ImageRef&, const pf::Color&);
ImageRef gv_imageWithBackgroundColor(const ImageRef&, const pf::Color&);
ImageRef imageWithGradientAngle(const ImageRef&, double radians, const pf::Color& start, const pf::Color& end);
ImageRef imageWithComposite(const ImageRef&, const ImageRef& image, int32_t blendMode);
// The rect is in top-left coordinates.
ImageRef imageWithCompositeBlendModeDstRect(const ImageRef&, const ImageRef& image, int32_t blendMode, const pf::Rect&);
// Clears the path's area. The path is scaled in place by the image's scale: the caller's path changes.
ImageRef imageByRemovingPath(const ImageRef&, pf::Path& path);
ImageRef mirroredImage(const ImageRef&);
ImageRef stretchableMirroredImage(const ImageRef&);
// 0xAARRGGBB premultiplied in the low 32 bits; all bits set when the pixel cannot be read. x and y are points and
// must lie inside the image (a contract violation throws).
uint64_t colorAtPixelX(const ImageRef&, uint64_t x, uint64_t y);
// Debugging aid: shows the image in an image view at the centre of the key window (nothing without one) and logs the
// call that takes it away again.
void debugShowInKeyWindow(const ImageRef&);
// Writes the PNG encoding to "<caches>/<name>.png". The name must be one path component: a name holding "/" or
// "..", or an empty one, writes nothing and answers false.
bool dumpAsPNGToCachesNamed(const ImageRef&, const pf::String& name);

// Class operations.
ImageRef image(const ImageRef& image, const pf::Rect&, const pf::Color& backing);
ImageRef imageInRectWithBackingOpaqueScale(
    const ImageRef& image, const pf::Rect&, const pf::Color& backing, bool opaque, double scale);
// A missing colour or a non-positive size violates the contract (throws).
ImageRef imageWithSolidColor(const std::optional<pf::Color>&, pf::Size);
ImageRef uncachedImageNamed(const pf::String& name);
ImageRef makeDottedLineImageinRect(const pf::Rect&);
ImageRef scaledImageWithData(const pf::Data&);
ImageRef colorSliceImageWithColor(const pf::Color&, double height);
ImageRef roundedCornerRectangleWithColor(const pf::Color&);
ImageRef roundedCornerRectangleWithColorNoTemplate(const pf::Color&);

} // namespace Image_GVAdditions
