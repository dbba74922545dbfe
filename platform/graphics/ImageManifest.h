#pragma once

#include "platform/foundation/String.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>

namespace pf {

class Image;

// Named images the system does not ship, drawn as placeholders of the right size and caps. A manifest is a JSON
// object {"images": {name: {"width", "height", "scale", "caps": [top, left, bottom, right], "kind"}}} with kind one
// of "plain", "alpha-mask", "popover-template", "tile" or "glyph". The manifest is the main bundle's resource
// "images.json" unless the host or a test set another path.
class ImageManifest {
public:
    struct Entry {
        Size size;
        double scale { 1 };
        EdgeInsets caps;
        String kind;
        // Popover templates: the edge the arrow stands on ("up", "down", "side" for the right edge); none puts it
        // in the middle of the top edge.
        String arrow;
    };

    static void setPath(const String& path); // null goes back to the main bundle's manifest
    static std::optional<Entry> entry(const String& name);
    // The placeholder drawn for a listed name (with its caps set as cap insets); null for other names.
    static std::shared_ptr<Image> placeholder(const String& name);
};

} // namespace pf
