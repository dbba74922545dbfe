#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/BitmapImage.h"

#include <memory>

// The owner of the four shelf image sets, and the one routine that writes a shelf image file.
class GVBookshelfImageGenerator : public pf::Object {
public:
    pf::String className() const override { return "GVBookshelfImageGenerator"; }

    // Writes the image to the path as the type ("public.jpeg" or "public.png") with quality 0.8 (0.7 before release
    // 4.0). Whatever is at the path and is no folder is replaced: a link is removed, never written through. Answers
    // whether the file was written; a folder at the path answers NO. Any thread.
    static bool writeCgImageRef(
        const std::shared_ptr<const pf::BitmapImage>&, const pf::String& path, const pf::String& type);
};
