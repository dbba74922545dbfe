#pragma once

#include "platform/foundation/String.h"

#include <cstdint>

// Posted on the main queue, with no object, when reloadSettings() finds a new answer.
extern const char* const MTExplicitContentAllowedDidChangeNotification;

// Whether the device allows explicit content. The device setting is asked once per process and cached; later changes
// are seen after reloadSettings(). Safe from any thread.
class MTRestrictionsUtil {
public:
    static bool isExplicitContentAllowed();
    static void reloadSettings();
    // The store's explicit-restriction alert trigger words: "onLaunch" 0, "onContainerLoad" 1, "onPlay" 2,
    // "onPurchase" 3, "onAddToLibrary" 4, "onOpen" 5; anything else -1.
    static int64_t explicitRestrictionAlertTypeForTypeString(const pf::String& type);

    static bool _fetchIsExplicitContentAllowed();
    static bool _supportsExplicitRestrictionAlertOfType(int64_t type);
    static bool _isRestrictedByAdministrator();
};
