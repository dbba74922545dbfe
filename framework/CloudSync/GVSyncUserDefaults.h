#pragma once

#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>

extern const char* const GVAltoskEnabledForAnnotations;
extern const char* const GVAltoskEnabledForCollections;

// The user's two sync switches in the standard user defaults, YES until set. Any thread may use them.
class GVSyncUserDefaults {
public:
    // Registers both switches with YES in the standard defaults, once for each standard defaults object; every
    // operation of the class calls it first.
    static void initialize();

    static bool isAnnotationSyncEnabled();
    static void setAnnotationSyncEnabled(bool);
    static bool isCollectionSyncEnabled();
    static void setCollectionSyncEnabled(bool);

    // Key-value change notices: called with the property name ("isAnnotationSyncEnabled" or
    // "isCollectionSyncEnabled") before (prior true) and after each write.
    using ChangeObserver = std::function<void(const pf::String& key, bool prior)>;
    static uint64_t addChangeObserver(ChangeObserver);
    static void removeChangeObserver(uint64_t token);
};
