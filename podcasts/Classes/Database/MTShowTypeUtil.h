#pragma once

#include "platform/foundation/String.h"
#include "podcasts/Classes/Database/MTShowSettings.h"

#include <cstdint>
#include <memory>

class MTPodcast;

// Show types, as kept in a podcast's showTypeSetting.
inline constexpr int64_t kMTShowTypeNone = 0;
inline constexpr int64_t kMTShowTypeEpisodic = 1;
inline constexpr int64_t kMTShowTypeSerial = 2;
inline constexpr int64_t kMTShowTypeTimely = 3;

// Reads a feed's show-type word and applies a settings bundle to a podcast.
class MTShowTypeUtil {
public:
    // "serial" 2, "episodic" 1, "current" 3, ignoring case; anything else, or none, 0.
    static int64_t showTypeFromString(const pf::String&);
    static int64_t defaultShowType() { return kMTShowTypeEpisodic; }
    // Copies the bundle into the podcast's settings (not saved); NO without a podcast.
    static bool applySettings(const MTShowSettings&, const std::shared_ptr<MTPodcast>&);
    // Finds the podcast on the library's main-or-private context, applies the bundle and saves. Waits.
    static void applySettings(const std::shared_ptr<MTShowSettings>&, const pf::String& podcastUuid);
};
