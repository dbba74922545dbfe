/*
 * Answers whether the library database is absent, opens with a given model, or holds data of
 * another version. The model question is settled by trying: a temporary coordinator adds the
 * store, and success means compatible. Overloads without a path look it up through MTDB and
 * forward to those that take one. Only a call with attemptMigration set may change the database.
 */
#include "podcasts/Classes/Database/MTLibraryMigrationUtil.h"

#include "platform/fs/FileManager.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/MTConstants.h"

bool MTLibraryMigrationUtil::isNewInstall()
{
    return isNewInstall(MTDB::libraryPath());
}

bool MTLibraryMigrationUtil::isNewInstall(const pf::URL& libraryPath)
{
    return libraryPath.isNull() || !pf::FileManager::defaultManager().fileExists(libraryPath.path());
}

bool MTLibraryMigrationUtil::needsGrafelMigration()
{
    return needsGrafelMigration(MTDB::fetchManagedObjectModelFromDisk(), MTDB::libraryPath());
}

// A missing database needs no migration, whatever the model. With a database present, a null model
// counts as needing migration, because the trial open below answers false for it.
bool MTLibraryMigrationUtil::needsGrafelMigration(
    const pf::ManagedObjectModelRef& modelFromDisk, const pf::URL& libraryPath)
{
    return !isMomCompatible(modelFromDisk, libraryPath);
}

bool MTLibraryMigrationUtil::needsDataMigration()
{
    // Tests for inequality, so a stored version above the supported one also answers true.
    return MTDB::dataVersion() != MTDB::supportedDataVersion;
}

bool MTLibraryMigrationUtil::isMomCompatible(const pf::ManagedObjectModelRef& model)
{
    return isMomCompatible(model, MTDB::libraryPath());
}

bool MTLibraryMigrationUtil::isMomCompatible(const pf::ManagedObjectModelRef& model, const pf::URL& libraryPath)
{
    // Must come before the trial open, which would fail on a missing file and make a new install
    // look incompatible.
    if (isNewInstall(libraryPath))
        return true;
    return createPersistentStoreForModel(model, false, libraryPath);
}

bool MTLibraryMigrationUtil::createPersistentStoreForModel(
    const pf::ManagedObjectModelRef& model, bool attemptMigration)
{
    return createPersistentStoreForModel(model, attemptMigration, MTDB::libraryPath());
}

bool MTLibraryMigrationUtil::createPersistentStoreForModel(
    const pf::ManagedObjectModelRef& model, bool attemptMigration, const pf::URL& libraryPath)
{
    if (!model)
        return false;
    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    pf::Dictionary options {
        { pf::SQLitePragmasOption, pf::Value(pf::Dictionary { { "journal_mode", pf::Value("WAL") } }) },
        { pf::MigratePersistentStoresAutomaticallyOption, pf::Value(attemptMigration) },
        { pf::InferMappingModelAutomaticallyOption, pf::Value(attemptMigration) },
        { pf::PersistentStoreFileProtectionKey, pf::Value(pf::FileProtectionNone) },
        // A probe that may not migrate has nothing to write: it must not create a store in an empty file, nor leave
        // anything beside the app's database.
        { pf::ReadOnlyPersistentStoreOption, pf::Value(!attemptMigration) },
    };
    // No error is asked for, so a failure for whatever reason, not just a model mismatch, comes
    // back as false.
    auto store = coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(), libraryPath, options);
    // The store was added only for the trial, so it is detached again before the coordinator goes
    // away.
    if (store)
        coordinator->removePersistentStore(store);
    return bool(store);
}

// Moves just these two defaults; the database file itself is not touched here.
void MTLibraryMigrationUtil::migrateDatabasePropertiesToSharedContainerIfNeeded()
{
    MTPreferences::moveUserDefaultToSharedContainer(kMTLibraryMigrationVersion);
    MTPreferences::moveUserDefaultToSharedContainer(kMTDetectedCorruptDB);
}
