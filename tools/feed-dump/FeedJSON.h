#pragma once

#include "framework/Utilities/GVPodcastFeed.h"
#include "platform/foundation/Value.h"

#include <string>

// The feed model as a dictionary of every property in declaration order: null for an unset text or date, dates as
// ISO 8601 UTC text.
pf::Value feedDictionary(const GVPodcastFeed&);
std::string feedJSON(const GVPodcastFeed&);
