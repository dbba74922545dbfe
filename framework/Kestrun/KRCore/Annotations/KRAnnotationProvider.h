#pragma once

#include "framework/Database/GVUbiquitousDataProvider.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/persistence/Predicate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

extern const char* const kBookmarkGenerationKey; // "ZBBookmark-Generation"
extern const char* const kMaxModificationTimeIntervalSince1970; // "MaxModification-TimeIntervalSince1970"
extern const char* const kAnnotationsUpdateVersionKey; // "Annotations-Update-Version"
extern const int64_t kAnnotationsUpdateVersion; // 0
extern const char* const kManagedObjectModelName; // "KRAnnotation"
extern const char* const kDatabaseVersion; // "v10312011_1727"
extern const char* const KRAnnotationProviderDatabaseVersion; // "revision-two"
extern const char* const kUbiquitousContentName;
extern const char* const kUbiquityStoreIdentifier;
extern const char* const kUbiquityPeerIDOverrideKey;
extern const char* const kKRAnnotationProviderUbiquityPeerIDOverrideKey;
extern const char* const kKRAnnotationProviderPeerFilePathSeparator;
// The error domain of a failed export.
extern const char* const KRAnnotationProviderErrorDomain;

class KRAnnotationProvider;

class KRAnnotationProviderDelegate {
public:
    virtual ~KRAnnotationProviderDelegate() = default;
    // Whether annotations made on another version of the asset may be merged. nullopt: the delegate does not
    // decide, which counts as yes.
    virtual std::optional<bool> annotationProvider(
        KRAnnotationProvider&, const pf::String& assetVersionMismatch, const pf::String& assetID)
    {
        return std::nullopt;
    }
};

// The annotation store: a local SQLite store of the entity "KRAnnotation" named "KRAnnotation_v10312011_1727" (the
// file "KRAnnotation_v10312011_1727_local.sqlite" in "storeFiles" of the documents folder). Besides what the base
// gives, it keeps the annotation generation and per-service dates of the last synced state in the store metadata,
// soft-deletes annotations, copies annotations into other stores and upgrades old rows once.
//
// Threads: metadata calls may come from any thread (the base serialises them); every other operation works on a
// context the calling thread makes and uses alone. The delegate is asked outside the acknowledgement lock.
class KRAnnotationProvider : public GVUbiquitousDataProvider {
public:
    // The process-wide provider, made on the first call (also by sharedInstanceOf) and kept.
    static std::shared_ptr<KRAnnotationProvider> sharedInstance();
    // The first call of either makes the shared provider a T; later calls answer that provider.
    template <typename T> static std::shared_ptr<KRAnnotationProvider> sharedInstanceOf()
    {
        return sharedInstanceMadeBy([] { return std::make_shared<T>(false); });
    }

    // "ZBBookmark-Generation" for "DatabaseBackupFileService"; "<service>-MaxModification-TimeIntervalSince1970"
    // for another service; "MaxModification-TimeIntervalSince1970" for a null or empty one.
    static pf::String cacheKeyForService(const pf::String& service);
    static pf::String storeName(); // "KRAnnotation_v10312011_1727"
    static pf::String ubiquityPeerIDOverride() { return pf::String(); }

    explicit KRAnnotationProvider(bool ubiquityEnabled);
    explicit KRAnnotationProvider(const pf::URL& persistentStoreURL);

    pf::String className() const override { return "KRAnnotationProvider"; }
    pf::String managedObjectModelName() const override { return kManagedObjectModelName; }

    bool annotationsDirty() const { return m_annotationsDirty; }
    void setAnnotationsDirty(bool value) { m_annotationsDirty = value; }
    std::shared_ptr<KRAnnotationProviderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<KRAnnotationProviderDelegate>& delegate) { m_delegate = delegate; }
    std::set<pf::String> acknowledgedMismatchingAssetIDs() const;

    bool NimbraEnabledInUserDefaults() const { return true; }
    // Does nothing: annotations are refreshed by merging.
    std::optional<std::vector<KRAnnotationRef>> refreshAnnotations(
        const std::vector<KRAnnotationRef>&, pf::ManagedObjectContext&)
    {
        return std::nullopt;
    }
    // The soft mark (both dates move); the row stays.
    void deleteAnnotation(KRAnnotation&);

    uint64_t annotationGeneration();
    void setAnnotationGeneration(const pf::Value&);
    // Marks the annotations dirty and raises the generation by one (written at the next save through the provider).
    void setAnnotationDirty();

    uint64_t cachedMaxModificationTimeIntervalSince1970ForService(const pf::String& service);
    pf::Date cachedMaxModificationDateForService(const pf::String& service);
    // Whole seconds since 1970 (a null date removes the value), saved into the store at once.
    void cacheMaxModificationDate(std::optional<pf::Date>, const pf::String& forService);
    pf::Date cachedMaxModificationDate() { return cachedMaxModificationDateForService(pf::String()); }
    void cacheMaxModificationDate(std::optional<pf::Date> date) { cacheMaxModificationDate(date, pf::String()); }
    std::optional<pf::Date> currentMaxModificationDate();
    std::optional<pf::Date> currentMaxModificationDateInManagedObjectContext(pf::ManagedObjectContext&);

    // True to go ahead. The delegate is asked once per asset id and version for as long as it says yes.
    bool acknowledgeMergingAnnotationsWithAssetVersionMismatch(
        const pf::String& assetVersion, const pf::String& assetID);

    // Copies the matching annotations into a store at the URL. Only type 0 is known: another type answers false
    // at once. A failed fetch or save answers false with the error (the destination is still saved).
    bool exportAnnotationsMatchingPredicate(
        const pf::PredicateRef&, const pf::URL&, int64_t type, pf::ErrorRef* error = nullptr);
    void migrateFromPersistentStoreCoordinator(
        const pf::PersistentStoreCoordinatorRef& source, const pf::PersistentStoreCoordinatorRef& destination) override;
    // False with the error when the fetch or the save failed.
    bool migrateFromPersistentStoreCoordinator(const pf::PersistentStoreCoordinatorRef& source,
        const pf::PersistentStoreCoordinatorRef& destination, const pf::PredicateRef&, pf::ErrorRef* error = nullptr);

    // Once per store: gives every annotation without a user modification date its system modification date.
    void upgradeAnnotationsIfNeeded();

private:
    static std::shared_ptr<KRAnnotationProvider> sharedInstanceMadeBy(
        const std::function<std::shared_ptr<KRAnnotationProvider>()>&);
    void configureLoader();

    std::atomic<bool> m_annotationsDirty { false };
    std::weak_ptr<KRAnnotationProviderDelegate> m_delegate;
    mutable std::mutex m_acknowledgedLock;
    std::set<pf::String> m_acknowledgedMismatchingAssetIDs;
};
