#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

#include <memory>

namespace testsupport {

// A three-slice source at scale 1, 30 points wide: red and blue caps of 7 around a middle of 16, green then yellow.
// Tiles of the middle anchored anywhere but at the left cap's edge put yellow right beside that cap.
inline std::shared_ptr<pf::Image> twoColourMiddleImage(double height)
{
    pf::ImageContext::begin({ 30, height }, false, 1);
    auto& g = *pf::ImageContext::current();
    const std::pair<double, pf::Color> bands[] = { { 0, pf::Color::red() }, { 7, pf::Color::green() },
        { 15, pf::Color::rgb(1, 1, 0) }, { 23, pf::Color::blue() } };
    for (size_t i = 0; i < 4; ++i) {
        double end = i + 1 < 4 ? bands[i + 1].first : 30;
        g.setFillColor(bands[i].second);
        g.fillRect(pf::Rect(bands[i].first, 0, end - bands[i].first, height));
    }
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

} // namespace testsupport
