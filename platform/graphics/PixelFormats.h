#pragma once

#include "platform/graphics/BitmapImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pf::PixelFormats {

// 16-bit xRGB 1555 pixels: one little-endian word per pixel, the top bit unused, then 5 bits each of red, green and
// blue; rows top to bottom, each bytesPerRow bytes long.

// Draws the image over black, scaled to fill width x height, into buffer (bytesPerRow x height bytes, at least
// 2 x width per row). Answers false, leaving the buffer as it was, when the sizes do not fit or no drawing surface
// can be made.
bool drawXRGB1555(
    const BitmapImage&, int64_t width, int64_t height, size_t bytesPerRow, uint8_t* buffer, size_t bufferLength);

// An opaque bitmap made from 1555 pixels; null unless width and height are above 0, bytesPerRow is at least
// 2 x width and the bytes hold height x bytesPerRow (computed without overflow). Never reads past length.
std::shared_ptr<BitmapImage> imageFromXRGB1555(
    const uint8_t* bytes, size_t length, int64_t width, int64_t height, int64_t bytesPerRow);

} // namespace pf::PixelFormats
