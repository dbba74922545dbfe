#pragma once

#include "platform/foundation/String.h"

// The application's standard folders.
namespace Application_GVCompatibility {

// The path of the user's caches folder (the last the platform lists for the user domain).
pf::String applicationCacheDirectory();
// The path of the user's documents folder.
pf::String applicationDocumentsDirectory();

} // namespace Application_GVCompatibility
