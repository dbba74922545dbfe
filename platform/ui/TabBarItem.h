#pragma once

#include "platform/foundation/String.h"
#include "platform/graphics/Image.h"

#include <memory>

namespace pf {

// What a tab bar shows for a view controller: a title, an image and a tag. A plain value; copying a controller's
// item copies all three.
struct TabBarItem {
    String title;
    std::shared_ptr<Image> image;
    int64_t tag { 0 };
    friend bool operator==(const TabBarItem&, const TabBarItem&) = default;
};

} // namespace pf
