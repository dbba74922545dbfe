/*
 * Works out the path of one SQLite store, attaches the store to a coordinator and recovers when
 * the attach fails. The short add builds the options and takes the path from storeURL(), then
 * hands both to the long add, which moves a file that cannot be opened out of the way and calls
 * itself once more. The short add turns a null answer into an exception, while direct callers of
 * the long one must test for null. The existence check and the deletion go through storeURL() as
 * well, so they act on the same path as the add.
 */
#include "framework/Database/GVUbiquitousPersistentStoreLoader.h"

#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/persistence/PersistentStore.h"
#include "platform/persistence/PersistentStoreFiles.h"

#include <cmath>

const char* const kGVUbiquitousPersistentStoreLoaderPeerIDOverrideKey = "UbiquityPeerIDOverrideKey";
const char* const kGVUbiquitousPersistentStoreLoaderMobileDocumentsPath = "Ubiquity/Library/Mobile Documents";
const char* const kGVUbiquitousPersistentStoreLoaderSharedDataRepositoryPath = "/var/mobile/Media/Books";

// Gives log lines a printable text even when a failing call left no error object.
static pf::String describe(const pf::ErrorRef& error)
{
    return error ? error->description() : pf::String("(null)");
}

// This has to be a macro: __LINE__ must expand at the place of the call for the log to name the
// failing step.
#define LOADER_LOG(...)                                                                                                \
    GVLogger::sharedLogger()->logFile("GVUbiquitousPersistentStoreLoader.cpp", __LINE__, __VA_ARGS__)

std::shared_ptr<GVUbiquitousPersistentStoreLoader> GVUbiquitousPersistentStoreLoader::initWithIdentifier(
    const pf::String& identifier)
{
    auto loader = std::make_shared<GVUbiquitousPersistentStoreLoader>();
    loader->m_identifier = identifier;
    return loader;
}

// With a URL given here, storeURL() answers it as it is: no folder is created, and store name and
// identifier play no part in the path.
std::shared_ptr<GVUbiquitousPersistentStoreLoader> GVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(
    const pf::URL& url)
{
    auto loader = std::make_shared<GVUbiquitousPersistentStoreLoader>();
    loader->m_persistentStoreURL = url;
    return loader;
}

std::shared_ptr<GVUbiquitousPersistentStoreLoader> GVUbiquitousPersistentStoreLoader::init()
{
    pf::Exception::raise(pf::GenericException,
        pf::format("Please use one of the defaultInitializers {%@} or {%@}", pf::String("initWithIdentifier:"),
            pf::String("initWithPersistentStoreURL:")));
}

pf::URL GVUbiquitousPersistentStoreLoader::storeURL()
{
    // This holds for a URL that was given and for one built by an earlier call, so a store name
    // set after the first call no longer changes the path.
    if (!m_persistentStoreURL.isNull())
        return m_persistentStoreURL;
    pf::URL folder
        = pf::URL::fileURL(pf::StandardFolders::documents(), true).appendingPathComponent("storeFiles", true);
    pf::ErrorRef error;
    // A failure is logged and nothing more. The path is still built and kept, and the trouble
    // shows up later, when the store is added.
    if (!pf::FileManager::defaultManager().createDirectory(folder.path(), true, &error))
        LOADER_LOG("Failed to create storeContainerURL: %@ error: %@", folder.absoluteString(), describe(error));
    // For example, store name "Library" and identifier "main" give "Library_main.sqlite" in
    // storeFiles.
    m_persistentStoreURL = folder.appendingPathComponent(pf::format("%@_%@.sqlite", m_storeName, m_identifier));
    return m_persistentStoreURL;
}

pf::URL GVUbiquitousPersistentStoreLoader::ubiquitousContainerURL() const
{
    if (m_ubiquitousStoreIdentifier.isNull())
        return pf::URL();
    if (m_isUbiquitous)
        return pf::CloudContainer::shared().URLForUbiquityContainerIdentifier(m_ubiquitousStoreIdentifier);
    // The local emulation lives under the shared media folder ("Books" inside it).
    pf::String repository = pf::CloudContainer::shared().sharedMediaRoot() + "/Books";
    // Dots in the identifier become tildes in the folder name: "iCloud.com.example" ends up in
    // ".../Books/Ubiquity/Library/Mobile Documents/iCloud~com~example".
    return pf::URL::fileURL(repository, true)
        .appendingPathComponent(kGVUbiquitousPersistentStoreLoaderMobileDocumentsPath, true)
        .appendingPathComponent(m_ubiquitousStoreIdentifier.replacing(".", "~"), true);
}

pf::PersistentStoreRef GVUbiquitousPersistentStoreLoader::addPersistentStoreToPersistentStoreCoordinator(
    pf::PersistentStoreCoordinator& coordinator, bool includeUbiquitousOptions)
{
    pf::Dictionary options { { pf::MigratePersistentStoresAutomaticallyOption, true },
        { pf::InferMappingModelAutomaticallyOption, true } };
    // The cloud options need all four conditions. If one is missing, the store is added as a plain
    // local one with the two migration options, without an error or a log line.
    if (includeUbiquitousOptions && isRel0500OrLater() && !m_ubiquitousContentName.isNull()
        && !m_ubiquitousStoreIdentifier.isNull()) {
        options.set(pf::PersistentStoreUbiquitousContentNameKey, m_ubiquitousContentName);
        pf::URL container = ubiquitousContainerURL();
        // The container can be unavailable even with an identifier set; the content name is then
        // passed without a URL.
        if (!container.isNull())
            options.set(pf::PersistentStoreUbiquitousContentURLKey, container.absoluteString());
        if (!m_ubiquitousPeerIDOverride.isNull())
            options.set(kGVUbiquitousPersistentStoreLoaderPeerIDOverrideKey, m_ubiquitousPeerIDOverride);
    }
    pf::URL url = storeURL();
    auto store
        = addPersistentStoreToPersistentStoreCoordinator(coordinator, pf::SQLiteStoreType, pf::String(), url, options);
    // By now the long add has logged the cause and used its retry, so only the outcome is raised.
    if (!store) {
        pf::Exception::raise(pf::GenericException,
            pf::format("%@ failed to add persistentStore to PSC: %@ at URL: %@", pf::String("self"),
                coordinator.description(), url.absoluteString()));
    }
    return store;
}

pf::PersistentStoreRef GVUbiquitousPersistentStoreLoader::addPersistentStoreToPersistentStoreCoordinator(
    pf::PersistentStoreCoordinator& coordinator, const pf::String& type, const pf::String& configuration,
    const pf::URL& url, const pf::Dictionary& options)
{
    pf::ErrorRef error;
    if (auto store = coordinator.addPersistentStore(type, configuration, url, options, &error))
        return store;
    LOADER_LOG("%@ failed to add persistentStore to PSC: %@ at URL: %@ -- Error: %@", pf::String("self"),
        coordinator.description(), url.absoluteString(), describe(error));
    // What follows depends on whether a file is there. An existing file is taken for the cause and
    // moved away; with no file there is nothing to move, and only hints for diagnosis are logged.
    auto& files = pf::FileManager::defaultManager();
    if (files.fileExists(url.path())) {
        LOADER_LOG(
            "There is an existing persistentStore. Maybe the file is somehow corrupted -- Attempting Move and Retry");
        // The seconds keep backups of different times apart: 700000000.9 gives
        // "Library_main.sqlite.700000000.bak". Casting a value that is not finite to long would be
        // undefined behaviour, hence the 0.
        double seconds = pf::Date::now().timeIntervalSinceReferenceDate();
        long wholeSeconds = std::isfinite(seconds) ? static_cast<long>(seconds) : 0;
        pf::URL backup = url.appendingPathExtension(pf::format("%ld.bak", wholeSeconds));
        pf::ErrorRef moveError;
        // If the move fails, the same file would still be in the way of a second add, so there is
        // no retry.
        if (!pf::PersistentStoreFiles::moveStore(url, backup, &moveError)) {
            LOADER_LOG("Failed to move the existing persistentStore -- Bailing out -- Error: %@", describe(moveError));
            return nullptr;
        }
        LOADER_LOG("Successfully moved existing persistingStore from URL: %@ to URL: %@", url.absoluteString(),
            backup.absoluteString());
        // Tested after the move, so a file found during the retry is set aside too before null is
        // returned. This test ends the recursion: first add, move, second add, second move, stop.
        if (m_didRetryAddPersistentStore) {
            LOADER_LOG(
                "Existing persistentStore was moved yet somehow the original file is still there -- Bailing out");
            return nullptr;
        }
        // Must be set before the nested call, which reads it to know that it is the retry.
        m_didRetryAddPersistentStore = true;
        // The path is free now, so this add starts a new store; the earlier data stays in the
        // backup and is not brought over.
        auto store = addPersistentStoreToPersistentStoreCoordinator(coordinator, type, configuration, url, options);
        if (store)
            m_didRetryAddPersistentStore = false;
        return store;
    }
    LOADER_LOG("Failed to add PSC eventhough an old store didn't exist. More information to follow -- Bailing out");
    if (!files.isWritableFileAtPath(url.path()))
        LOADER_LOG("Can't write at URL: %@. Maybe a sandboxing issue? Try reinstalling the App", url.absoluteString());
    else {
        pf::ErrorRef attributesError;
        // The attributes are asked of the folder, since at this point no file was found at the
        // path itself.
        if (auto attributes
            = files.attributesOfFileSystemForPath(url.deletingLastPathComponent().path(), &attributesError))
            LOADER_LOG("Maybe the device is out of disk space? FileSystemAttributes: %@", *attributes);
        else
            LOADER_LOG("Can't get filesystem attributes -- Error: %@", describe(attributesError));
    }
    return nullptr;
}

// Asking has side effects through storeURL(): the first call may create the storeFiles folder and
// fixes the path, so the loader must be configured before it.
bool GVUbiquitousPersistentStoreLoader::storeFileExists()
{
    return pf::FileManager::defaultManager().fileExists(storeURL().path());
}

// Works on the files alone. No coordinator is told, so one that still has the store attached is
// not detached here.
void GVUbiquitousPersistentStoreLoader::deletePersistentStore()
{
    pf::URL url = storeURL();
    auto& files = pf::FileManager::defaultManager();
    // A log or index left without its store would be taken up by the next store made here.
    bool anything = files.fileExists(url.path());
    // The suffixes are appended to the full path, behind ".sqlite", and not put in place of the
    // extension.
    for (const char* suffix : pf::PersistentStoreFiles::companionSuffixes)
        anything = anything || files.fileExists(url.path() + suffix);
    // With nothing on disk the call ends here, so deleting a store that was never made logs no
    // failure.
    if (!anything)
        return;
    pf::ErrorRef error;
    if (!pf::PersistentStoreFiles::destroyStore(url, &error))
        LOADER_LOG("Failed to delete PersistentStore %@", describe(error));
}
