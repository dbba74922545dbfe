#pragma once

#include "platform/foundation/URL.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <memory>

// Geometry on points, sizes and rectangles for layout, pixel-grid rounding with a screen scale, and a few bitmap
// helpers. Pure functions, except for two process-wide copies of the main screen's scale (see GVRoundToPixel and
// GVRectCenteredIntegralRectScale); reading the screen belongs on the main thread.

// A scale whose absolute value is below this counts as no scale given.
inline constexpr double GVScaleEpsilon = 1.1920928955078125e-07;

pf::Point GVPointMultiply(pf::Point, double factor);
pf::Size GVSizeScale(pf::Size, double factor);
// A factor of exactly 1 answers the rectangle unchanged.
pf::Rect GVRectMultiply(const pf::Rect&, double factor);
pf::Rect GVRectMakeWithOriginSize(pf::Point, pf::Size);
pf::Rect GVRectByReplacingX(const pf::Rect&, double);
pf::Rect GVRectByReplacingY(const pf::Rect&, double);
pf::Rect GVRectByReplacingWidth(const pf::Rect&, double);
pf::Rect GVRectByReplacingHeight(const pf::Rect&, double);
pf::Rect GVRectByReplacingOrigin(const pf::Rect&, pf::Point);
pf::Rect GVRectByReplacingSize(const pf::Rect&, pf::Size);
// The centre rounded up to whole numbers.
pf::Point GVRectGetCenter(const pf::Rect&);
pf::Rect GVRectRoundUp(const pf::Rect&);
// Halves away from zero.
pf::Size GVSizeRound(pf::Size);
pf::Size GVSizeRotate(pf::Size);
// A component whose integer part is odd loses 1 (5.0 gives 4.0, 5.5 gives 4.5).
pf::Size GVSizeMakeEvenSize(pf::Size);
// b when it fits inside a in both directions, else a.
pf::Size GVSizeMin(pf::Size a, pf::Size b);
// Single-precision factors; 0 for the zero size.
float GVSizeScaleThatFitsInCGSize(pf::Size, pf::Size target);
float GVSizeScaleThatFillsInCGSize(pf::Size, pf::Size target);
pf::Size GVSizeScaledToFitInSize(pf::Size, pf::Size target);
pf::Size GVSizeScaledToFillInSize(pf::Size, pf::Size target);
// Scaled to fit and centred, in the container's own coordinate space (its origin is not added), made integral.
pf::Rect GVRectFitRectInRect(const pf::Rect&, const pf::Rect& container);
// Centred on the container's mid point, not rounded.
pf::Rect GVRectCenterRectInRect(const pf::Rect&, const pf::Rect& container);
// Where the ray from the centre along (cos, sin) of the angle leaves the rectangle.
pf::Point GVRectEdgePointAtAngle(const pf::Rect&, double radians);
double GVDegreeToRadian(double degrees);
double GVRadianToDegree(double radians);
// round(v × s) / s with the main screen's scale, read on the first call and kept.
double GVRoundToPixel(double value);
// Centring on the pixel grid of the scale; a scale near 0 means the main screen's scale (read once).
pf::Rect GVRectCenteredIntegralRectScale(const pf::Rect&, const pf::Rect& container, double scale);
pf::Rect GVRectCenteredXInRectScale(const pf::Rect&, const pf::Rect& container, double scale);
pf::Rect GVRectCenteredYInRectScale(const pf::Rect&, const pf::Rect& container, double scale);
pf::Rect GVRectCenteredAboutPointScale(const pf::Rect&, pf::Point center, double scale);

// Opens an image context with exactly these values and makes it current (scale 0: the main screen's). False, with
// nothing opened, for a size the platform refuses (no pixels, or more than an image may have): the caller must then
// neither draw nor take the image nor end a context.
[[nodiscard]] bool GVGraphicsBeginImageContextWithOptions(pf::Size, bool opaque, double scale);
// Saves the image to the user's saved-photos album.
void GVImageWrite(const std::shared_ptr<const pf::Image>&);
// The first image of the file; null when it cannot be read or decoded.
std::shared_ptr<pf::BitmapImage> GVImageCreateWithURL(const pf::URL&);
// A bitmap context of the image's pixel size (premultiplied R G B A bytes) with the image drawn into it.
std::unique_ptr<pf::BitmapContext> GVBitmapContextCreateWithImage(const pf::BitmapImage&);
// The image recoloured in the hue-saturation-value model: hue offset in degrees, saturation and lightness changes in
// percent. No change at all answers the same image. Channels that the changes push outside 0...1 are clamped.
std::shared_ptr<const pf::BitmapImage> GVImageCreateFromImageAdjustingHSL(
    const std::shared_ptr<const pf::BitmapImage>&, float hueDegrees, float saturationPercent, float lightnessPercent);
