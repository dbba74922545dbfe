#pragma once

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"

#include <memory>

typedef struct _cairo cairo_t;

namespace pf {

class Layer;

// Draws the tree under `root` into `cr`, whose current matrix maps the root's superlayer space to the device.
// Depth first, sublayers by zPosition then index; opacity, masks and shadows render through groups, and a subtree
// whose accumulated transform is not affine renders offscreen in its own bounds space and is warped onto the device
// (inverse homography, bilinear sampling). What such a subtree draws outside its bounds is cut off.
void compositeLayer(cairo_t* cr, const Layer& root);

// The part `area` of the root's superlayer space at `scale` pixels per point, as a new bitmap (transparent where
// nothing draws, black for `opaque`). Null when the area gives no pixels.
std::shared_ptr<BitmapImage> renderLayerToImage(const Layer& root, const Rect& area, double scale, bool opaque = false);

// What a blur sees beyond the plane's edges: nothing (a shadow fades out), or the edge pixels repeated (a blurred
// picture stays as opaque at its edges as inside).
enum class BlurEdges { Clear, Extend };

// A three-pass box blur of an 8-bit alpha plane in place, approximating a Gaussian of the given radius in pixels.
void boxBlurAlpha(uint8_t* pixels, int width, int height, int stride, double radius, BlurEdges = BlurEdges::Clear);

} // namespace pf
