#pragma once

#include "platform/foundation/String.h"
#include "platform/graphics/Image.h"

#include <memory>

// The image of that name among the resources of the bundle that holds the video views (not the main bundle), else
// the host artwork's stand-in of that name; null when neither has it.
std::shared_ptr<pf::Image> GVVideoImageNamed(const pf::String& name);
