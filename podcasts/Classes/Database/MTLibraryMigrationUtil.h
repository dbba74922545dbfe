#pragma once

#include "platform/persistence/ManagedObjectModel.h"

// Whether the podcast app's database may be opened as it is.
class MTLibraryMigrationUtil {
public:
    // No "MTLibrary.sqlite" in the shared "Documents" folder (or no shared container at all).
    static bool isNewInstall();
    static bool needsGrafelMigration();
    static bool needsDataMigration();
    static bool isMomCompatible(const pf::ManagedObjectModelRef&);
    // Whether a throw-away coordinator for the model can add the library store.
    static bool createPersistentStoreForModel(const pf::ManagedObjectModelRef&, bool attemptMigration);
    static void migrateDatabasePropertiesToSharedContainerIfNeeded();
};
