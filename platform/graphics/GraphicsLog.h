#pragma once

#include "platform/log/Log.h"

namespace pf {

// The drawing layer's own log lines (refused images, fallbacks taken).
const Log& graphicsLog();

} // namespace pf
