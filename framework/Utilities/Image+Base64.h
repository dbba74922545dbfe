#pragma once

#include "platform/foundation/String.h"

namespace Image_Base64 {

// "data:image/png;base64,…" of the named image's PNG bytes, for HTML; null when no image has that name or it gives
// no PNG.
pf::String base64ImageNamed(const pf::String& name);

} // namespace Image_Base64
