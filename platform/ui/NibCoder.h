#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Geometry.h"

namespace pf {

// What a nib keeps for one of its views, handed by the nib's builder (NibRegistry) to the view's nib constructor:
// the frame and the archived values of the view's own properties. Nothing in it is trusted: a missing key, or a
// value of another kind, reads as 0.
struct NibCoder {
    Rect frame;
    Dictionary values;

    int64_t decodeInt64(const String& key) const { return values[key].int64Value(); }
};

} // namespace pf
