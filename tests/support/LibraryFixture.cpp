/*
 * The layout is built from the outside in: app folders, then the shared container, then the
 * database inside it, and the preferences last. Any step that fails throws, so a test does not go
 * on with half a layout. The insert helpers work on a context they are given and do not save,
 * which suits them to the populate callback, since build saves right after it.
 */
#include "tests/support/LibraryFixture.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/fs/Applications.h"
#include "platform/fs/FileManager.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/MTConstants.h"

#include <stdexcept>

namespace testsupport {

namespace {

    void createFolder(const pf::String& path)
    {
        pf::ErrorRef error;
        if (!pf::FileManager::defaultManager().createDirectory(path, true, &error))
            throw std::runtime_error("cannot create " + path.utf8());
    }

    pf::String groupPath()
    {
        return pf::Applications::groupContainerLocation(kMTSharedGroupContainerId);
    }

} // namespace

pf::String LibraryFixture::documentsPath()
{
    return groupPath().appendingPathComponent(kMTLibraryDocumentsPath);
}

pf::String LibraryFixture::databasePath()
{
    return documentsPath().appendingPathComponent(kLibraryDatabaseFilename);
}

void LibraryFixture::writePreferences(std::optional<int64_t> dataVersion, bool markedCorrupt)
{
    auto suite = pf::UserDefaults::suite(kMTSharedGroupContainerId, groupPath());
    // Without a version the key is removed, not set to zero, so a value from an earlier call does
    // not linger and readers meet a truly absent key. The corrupt marker below is cleared the same
    // way.
    if (dataVersion)
        suite->setInteger(*dataVersion, kMTLibraryMigrationVersion);
    else
        suite->removeObject(kMTLibraryMigrationVersion);
    if (markedCorrupt)
        suite->setBool(true, kMTDetectedCorruptDB);
    else
        suite->removeObject(kMTDetectedCorruptDB);
    suite->synchronize();
}

void LibraryFixture::build() const
{
    if (installApp) {
        createFolder(pf::Applications::dataContainerLocation(kMTApplicationBundleIdentifier));
        auto bundle = pf::Applications::containerRoot().appendingPathComponent("Bundles").appendingPathComponent(
            kMTApplicationBundleIdentifier);
        createFolder(bundle);
        // The model is written only when asked for; leaving it out gives an installed bundle
        // without a model and is not an error.
        if (bundleCarriesModel && !MTLibraryModel::writeModelResource(bundle))
            throw std::runtime_error("cannot write the model resource");
    }
    // Without the shared container there is no place for the database or the preferences, so the
    // fields for both, populate included, have no effect.
    if (!sharedContainer)
        return;
    // Made even when no database is wanted, so that case is an existing folder without the file.
    createFolder(documentsPath());
    if (database) {
        auto coordinator = pf::PersistentStoreCoordinator::create(model ? model : MTLibraryModel::create());
        pf::ErrorRef error;
        // SQLite records WAL mode in the database file itself, so later connections open it in
        // that mode too.
        pf::Dictionary options { { pf::SQLitePragmasOption,
            pf::Value(pf::Dictionary { { "journal_mode", pf::Value("WAL") } }) } };
        if (!coordinator->addPersistentStore(
                pf::SQLiteStoreType, pf::String(), pf::URL::fileURL(databasePath()), options, &error))
            throw std::runtime_error("cannot create the database: " + (error ? error->description().utf8() : ""));
        auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
        context->setPersistentStoreCoordinator(coordinator);
        bool saved = true;
        // The block fills locals by reference that are read right after it, so it must have
        // finished when the call returns. Failure is carried out in the flag and thrown outside
        // the block. With no populate callback the database is saved without objects.
        context->performBlockAndWait([&] {
            if (populate)
                populate(*context);
            saved = context->save(&error);
        });
        if (!saved)
            throw std::runtime_error("cannot save the database: " + (error ? error->description().utf8() : ""));
    }
    // Written whether or not a database was made, so a version can be recorded for a library whose
    // file is absent.
    writePreferences(dataVersion, markedCorrupt);
}

pf::ManagedObjectRef insertPodcast(pf::ManagedObjectContext& context, const pf::String& uuid, const pf::String& title)
{
    auto podcast = context.insertNewObjectForEntityForName(kMTPodcastEntityName);
    podcast->setString(kPodcastUuid, uuid);
    podcast->setString(kPodcastTitle, title);
    return podcast;
}

pf::ManagedObjectRef insertEpisode(pf::ManagedObjectContext& context, const pf::ManagedObjectRef& podcast,
    const pf::String& uuid, const pf::String& title)
{
    auto episode = context.insertNewObjectForEntityForName(kMTEpisodeEntityName);
    episode->setString(kEpisodeUuid, uuid);
    episode->setString(kEpisodeTitle, title);
    // A null podcast leaves the episode without an owner. Otherwise the relationship and the
    // copied uuid are set together so that they agree; the copy is taken now, so the podcast needs
    // its uuid beforehand.
    if (podcast) {
        episode->setObjectForKey(podcast, kEpisodePodcast);
        episode->setString(kEpisodePodcastUuid, podcast->stringForKey(kPodcastUuid));
    }
    return episode;
}

} // namespace testsupport
