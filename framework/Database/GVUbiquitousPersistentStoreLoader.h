#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/persistence/PersistentStoreCoordinator.h"

#include <memory>

// The add-option key of the peer identifier override.
extern const char* const kGVUbiquitousPersistentStoreLoaderPeerIDOverrideKey;
extern const char* const kGVUbiquitousPersistentStoreLoaderMobileDocumentsPath;
// The folder the local emulation of the cloud container lives in; on the device it sits under the shared media
// folder, whose stand-in root the platform's cloud container names.
extern const char* const kGVUbiquitousPersistentStoreLoaderSharedDataRepositoryPath;

// Knows where one SQLite store lives and attaches it to a coordinator. A failed add moves the existing file (with its
// write-ahead log and shared-memory index) aside and tries once more. The loader has no lock: its owner serialises
// the calls. Configure it (names, cloud identifiers, isUbiquitous) before the first storeURL(); the URL is kept.
class GVUbiquitousPersistentStoreLoader : public pf::Object {
public:
    static std::shared_ptr<GVUbiquitousPersistentStoreLoader> initWithIdentifier(const pf::String& identifier);
    static std::shared_ptr<GVUbiquitousPersistentStoreLoader> initWithPersistentStoreURL(const pf::URL&);
    // Raises: a loader needs an identifier or a URL.
    static std::shared_ptr<GVUbiquitousPersistentStoreLoader> init();

    pf::String className() const override { return "GVUbiquitousPersistentStoreLoader"; }

    const pf::String& identifier() const { return m_identifier; }
    const pf::URL& persistentStoreURL() const { return m_persistentStoreURL; }
    void setPersistentStoreURL(const pf::URL& url) { m_persistentStoreURL = url; }
    const pf::String& storeName() const { return m_storeName; }
    void setStoreName(const pf::String& name) { m_storeName = name; }
    const pf::String& managedObjectModelName() const { return m_managedObjectModelName; }
    void setManagedObjectModelName(const pf::String& name) { m_managedObjectModelName = name; }
    bool isUbiquitous() const { return m_isUbiquitous; }
    void setIsUbiquitous(bool value) { m_isUbiquitous = value; }
    const pf::String& ubiquitousStoreIdentifier() const { return m_ubiquitousStoreIdentifier; }
    void setUbiquitousStoreIdentifier(const pf::String& value) { m_ubiquitousStoreIdentifier = value; }
    const pf::String& ubiquitousContentName() const { return m_ubiquitousContentName; }
    void setUbiquitousContentName(const pf::String& value) { m_ubiquitousContentName = value; }
    const pf::String& ubiquitousPeerIDOverride() const { return m_ubiquitousPeerIDOverride; }
    void setUbiquitousPeerIDOverride(const pf::String& value) { m_ubiquitousPeerIDOverride = value; }

    // "<documents>/storeFiles/<storeName>_<identifier>.sqlite" unless a URL was given; the folder is created.
    pf::URL storeURL();
    // Null without a store identifier; the cloud container's folder when ubiquitous, else the local emulation.
    pf::URL ubiquitousContainerURL() const;

    // Adds the store at storeURL() with migration options (and the cloud options when asked for and possible).
    // Raises GenericException when even the retry fails: the process must not run without its store.
    pf::PersistentStoreRef addPersistentStoreToPersistentStoreCoordinator(
        pf::PersistentStoreCoordinator&, bool includeUbiquitousOptions);
    // The add with move-and-retry; null when the store cannot be attached, each step logged.
    pf::PersistentStoreRef addPersistentStoreToPersistentStoreCoordinator(pf::PersistentStoreCoordinator&,
        const pf::String& type, const pf::String& configuration, const pf::URL&, const pf::Dictionary& options);

    bool storeFileExists();
    // Removes the store file with its log and index (also a log or index found without the file); a failure is
    // logged.
    void deletePersistentStore();

    // Public only for make_shared.
    GVUbiquitousPersistentStoreLoader() = default;

private:
    pf::String m_identifier;
    pf::URL m_persistentStoreURL;
    pf::String m_storeName;
    pf::String m_managedObjectModelName;
    bool m_isUbiquitous { false };
    pf::String m_ubiquitousStoreIdentifier;
    pf::String m_ubiquitousContentName;
    pf::String m_ubiquitousPeerIDOverride;
    // Set while the one retry after a move runs.
    bool m_didRetryAddPersistentStore { false };
};
