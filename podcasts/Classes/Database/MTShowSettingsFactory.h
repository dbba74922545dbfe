#pragma once

#include "podcasts/Classes/Database/MTShowSettings.h"

#include <cstdint>
#include <memory>

// The settings bundle of each show type; every call makes a new bundle.
class MTShowSettingsFactory {
public:
    // 0 and 1 give the episodic bundle, 2 the serial one, 3 the timely one; anything else (compared unsigned, so
    // negative types too) the default bundle.
    static std::shared_ptr<MTShowSettings> defaultSettingsForShowType(int64_t showType);
    static std::shared_ptr<MTShowSettings> settingsForShowTypeDefault();
    static std::shared_ptr<MTShowSettings> settingsForShowTypeEpisodic();
    static std::shared_ptr<MTShowSettings> settingsForShowTypeSerial();
    static std::shared_ptr<MTShowSettings> settingsForShowTypeTimely();
};
