#pragma once

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

#include <memory>

namespace voxlet::testing {

// A flat image of the colour and size, at scale 1.
inline std::shared_ptr<pf::Image> swatch(const pf::Color& color, pf::Size size)
{
    if (!pf::ImageContext::begin(size, false, 1))
        return nullptr;
    pf::ImageContext::current()->setFillColor(color);
    pf::ImageContext::current()->fillRect(pf::Rect(0, 0, size.width, size.height));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

} // namespace voxlet::testing
