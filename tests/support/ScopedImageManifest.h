#pragma once

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageManifest.h"

// Uses the bundled test manifest of named images while it lives, with an empty named-image cache at both ends.
class ScopedImageManifest {
public:
    ScopedImageManifest()
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Image::clearNamedCache();
    }
    ~ScopedImageManifest()
    {
        pf::ImageManifest::setPath(pf::String());
        pf::Image::clearNamedCache();
    }
    ScopedImageManifest(const ScopedImageManifest&) = delete;
    ScopedImageManifest& operator=(const ScopedImageManifest&) = delete;
};
