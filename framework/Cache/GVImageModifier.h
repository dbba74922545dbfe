#pragma once

#include "platform/foundation/String.h"
#include "platform/graphics/Image.h"

#include <memory>

// How the image store derives a modified image from a source image.
class GVImageModifier {
public:
    virtual ~GVImageModifier() = default;
    // Whether applying the modifier changes anything; a modifier without modifications counts as none.
    virtual bool hasModifications() const = 0;
    // Identifies the modification inside derived cache keys: equal modifiers give equal keys, modifiers that make
    // different images give different keys.
    virtual pf::String modificationCacheKey() const = 0;
    // The modified copy, or null when none can be made.
    virtual std::shared_ptr<pf::Image> imageFromSourceImage(const std::shared_ptr<pf::Image>&) const = 0;
};
