#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

#include <memory>

namespace pf {

// The device's screen: bounds in points in the current interface orientation, and pixels per point, read from
// pf::Device on every call so tests and rotation can change them.
class Screen : public Object {
public:
    static std::shared_ptr<Screen> mainScreen();

    Rect bounds() const;
    double scale() const;

    String className() const override { return "Screen"; }
};

} // namespace pf
