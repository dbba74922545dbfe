#pragma once

#include "platform/foundation/URL.h"
#include "platform/persistence/ManagedObjectModel.h"

// Whether the podcast app's database may be opened as it is.
class MTLibraryMigrationUtil {
public:
    // No "MTLibrary.sqlite" in the shared "Documents" folder (or no shared container at all).
    static bool isNewInstall();
    // The same, for the library path the caller has looked up already.
    static bool isNewInstall(const pf::URL& libraryPath);
    static bool needsGrafelMigration();
    // The same, for the model the caller has fetched from the app's bundle and the library path it looked up.
    static bool needsGrafelMigration(const pf::ManagedObjectModelRef& modelFromDisk, const pf::URL& libraryPath);
    static bool needsDataMigration();
    static bool isMomCompatible(const pf::ManagedObjectModelRef&);
    static bool isMomCompatible(const pf::ManagedObjectModelRef&, const pf::URL& libraryPath);
    // Whether a throw-away coordinator for the model can add the library store.
    static bool createPersistentStoreForModel(const pf::ManagedObjectModelRef&, bool attemptMigration);
    static bool createPersistentStoreForModel(
        const pf::ManagedObjectModelRef&, bool attemptMigration, const pf::URL& libraryPath);
    static void migrateDatabasePropertiesToSharedContainerIfNeeded();
};
