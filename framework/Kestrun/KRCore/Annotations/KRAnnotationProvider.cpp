/*
 * Keeps annotations in a local store and carries them between stores. Both constructors end in
 * configureLoader, which names the store and model before loadGrafel opens anything. Small values
 * such as the generation, the per-service dates and the upgrade marker live in the store metadata,
 * and a context save writes them out. Work on rows runs inside performBlockAndWait on a context
 * made for that call, so results captured by reference are ready when it returns. Exporting builds
 * a second provider on the target URL, loads both and copies rows from one coordinator to the
 * other.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationProvider.h"

#include "framework/Database/ManagedObjectContext+GVAdditions.h"
#include "framework/Utilities/Error+GrafelExtras.h"
#include "framework/Utilities/GVLogger.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

#include <cmath>

const char* const kBookmarkGenerationKey = "ZBBookmark-Generation";
const char* const kMaxModificationTimeIntervalSince1970 = "MaxModification-TimeIntervalSince1970";
const char* const kAnnotationsUpdateVersionKey = "Annotations-Update-Version";
const int64_t kAnnotationsUpdateVersion = 0;
const char* const kManagedObjectModelName = "KRAnnotation";
// Part of the name storeName builds, so another value here points the provider at a different
// store and leaves existing rows behind in the old one.
const char* const kDatabaseVersion = "v10312011_1727";
const char* const KRAnnotationProviderDatabaseVersion = "revision-two";
const char* const kUbiquitousContentName = "com.vornel.kestrun.KRAnnotation.1";
const char* const kUbiquityStoreIdentifier = "com.vornel.kestrun";
const char* const kUbiquityPeerIDOverrideKey = "UbiquityPeerIDOverrideKey";
const char* const kKRAnnotationProviderUbiquityPeerIDOverrideKey = "UbiquityPeerIDOverrideKey";
const char* const kKRAnnotationProviderPeerFilePathSeparator = ".";
const char* const KRAnnotationProviderErrorDomain = "KRAnnotationProviderErrorDomain";

namespace {

constexpr const char* backupService = "DatabaseBackupFileService";

// Codes within KRAnnotationProviderErrorDomain. When both steps fail, the fetch code is the one
// reported.
enum ExportErrorCode : int64_t { ExportFetchFailed = 1, ExportSaveFailed = 2 };

// The lock guards both the making and the reading of the provider, as well as the reset used by
// tests.
struct SharedSlot {
    std::mutex lock;
    std::shared_ptr<KRAnnotationProvider> provider;
};

SharedSlot& sharedSlot()
{
    // Allocated once and not freed, so the pointer captured by the reset callback stays valid for
    // the life of the process. Resetting drops the provider but keeps the slot, and the next
    // request makes a new one.
    static auto* slot = [] {
        auto* created = new SharedSlot;
        pf::testing::registerSharedInstanceReset("KRAnnotationProvider", [created] {
            std::lock_guard lock(created->lock);
            created->provider.reset();
        });
        return created;
    }();
    return *slot;
}

// Whole seconds since 1970, clamped into the unsigned range.
uint64_t unixSeconds(pf::Date date)
{
    // Rounds down, so 100.7 is stored as 100, and -0.5 becomes -1 and then 0 below.
    double seconds = std::floor(date.timeIntervalSinceReferenceDate() + pf::Date::UnixToReferenceInterval);
    // Written as a negation so that NaN, which fails every comparison, also gives 0 instead of
    // reaching the cast.
    if (!(seconds > 0))
        return 0;
    // As a double this literal rounds to 2^64, the first value that does not fit. Converting it or
    // anything larger would be undefined, so it is clamped first.
    if (seconds >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(seconds);
}

// The underlying error is kept as its description text, not as an error object. A null one leaves
// the key out.
pf::ErrorRef exportError(ExportErrorCode code, const pf::String& description, const pf::ErrorRef& underlying)
{
    pf::Dictionary userInfo { { pf::LocalizedDescriptionKey, pf::Value(description) } };
    if (underlying)
        userInfo.set(pf::UnderlyingErrorKey, pf::Value(underlying->description()));
    return pf::Error::make(KRAnnotationProviderErrorDomain, code, userInfo);
}

} // namespace

std::shared_ptr<KRAnnotationProvider> KRAnnotationProvider::sharedInstanceMadeBy(
    const std::function<std::shared_ptr<KRAnnotationProvider>()>& make)
{
    // The factory runs with the lock held, so two threads cannot each make a provider. For the
    // same reason a provider's constructor must not ask for the shared instance: the mutex is not
    // recursive.
    auto& slot = sharedSlot();
    std::lock_guard lock(slot.lock);
    if (!slot.provider)
        slot.provider = make();
    return slot.provider;
}

std::shared_ptr<KRAnnotationProvider> KRAnnotationProvider::sharedInstance()
{
    return sharedInstanceOf<KRAnnotationProvider>();
}

pf::String KRAnnotationProvider::cacheKeyForService(const pf::String& service)
{
    // This service shares its key with annotationGeneration, so caching a date for it replaces the
    // generation, and setAnnotationDirty then counts up from that value.
    if (service == backupService)
        return kBookmarkGenerationKey;
    if (service.isEmpty())
        return kMaxModificationTimeIntervalSince1970;
    return pf::format("%@-%@", service, pf::String(kMaxModificationTimeIntervalSince1970));
}

pf::String KRAnnotationProvider::storeName()
{
    return pf::format("%@_%@", pf::String(kManagedObjectModelName), pf::String(kDatabaseVersion));
}

KRAnnotationProvider::KRAnnotationProvider(bool ubiquityEnabled)
    : GVUbiquitousDataProvider(ubiquityEnabled)
{
    configureLoader();
}

KRAnnotationProvider::KRAnnotationProvider(const pf::URL& persistentStoreURL)
    : GVUbiquitousDataProvider(persistentStoreURL)
{
    configureLoader();
}

// The model is registered before the loader is given its name. Both constructors call this, so a
// provider on an explicit URL uses the same model as the shared one.
void KRAnnotationProvider::configureLoader()
{
    KRAnnotation::registerManagedObjectModel();
    localPersistentStoreLoader()->setStoreName(storeName());
    localPersistentStoreLoader()->setManagedObjectModelName(kManagedObjectModelName);
}

std::set<pf::String> KRAnnotationProvider::acknowledgedMismatchingAssetIDs() const
{
    // Returns a copy taken under the lock, so callers can walk it while another thread adds an
    // answer.
    std::lock_guard lock(m_acknowledgedLock);
    return m_acknowledgedMismatchingAssetIDs;
}

void KRAnnotationProvider::deleteAnnotation(KRAnnotation& annotation)
{
    // Saves nothing itself; the mark reaches the store when the annotation's own context is saved.
    annotation.setAnnotationDeleted(true);
}

uint64_t KRAnnotationProvider::annotationGeneration()
{
    return generationValue(kBookmarkGenerationKey);
}

void KRAnnotationProvider::setAnnotationGeneration(const pf::Value& generation)
{
    setGenerationValue(generation, kBookmarkGenerationKey);
}

void KRAnnotationProvider::setAnnotationDirty()
{
    m_annotationsDirty = true;
    incrementGeneration(kBookmarkGenerationKey);
}

uint64_t KRAnnotationProvider::cachedMaxModificationTimeIntervalSince1970ForService(const pf::String& service)
{
    return generationValue(cacheKeyForService(service));
}

pf::Date KRAnnotationProvider::cachedMaxModificationDateForService(const pf::String& service)
{
    return pf::Date::fromUnixTime(static_cast<double>(cachedMaxModificationTimeIntervalSince1970ForService(service)));
}

void KRAnnotationProvider::cacheMaxModificationDate(std::optional<pf::Date> date, const pf::String& service)
{
    auto context = newManagedObjectContext();
    // An empty value stands for no date. The metadata is set before the save below, which is what
    // writes it out, although the new context has no edited objects.
    setGenerationValue(date ? pf::Value(static_cast<unsigned long long>(unixSeconds(*date))) : pf::Value(),
        cacheKeyForService(service));
    context->performBlockAndWait([&] { saveManagedObjectContext(*context); });
}

std::optional<pf::Date> KRAnnotationProvider::currentMaxModificationDate()
{
    auto context = newManagedObjectContext();
    std::optional<pf::Date> date;
    context->performBlockAndWait([&] {
        date = currentMaxModificationDateInManagedObjectContext(*context);
        // Lets go of whatever the fetch registered; the date has already been copied out as a
        // plain value.
        context->reset();
    });
    return date;
}

std::optional<pf::Date> KRAnnotationProvider::currentMaxModificationDateInManagedObjectContext(
    pf::ManagedObjectContext& context)
{
    return KRAnnotation::maxModificationDateForAllAnnotationsInManagedObjectContext(context);
}

bool KRAnnotationProvider::acknowledgeMergingAnnotationsWithAssetVersionMismatch(
    const pf::String& assetVersion, const pf::String& assetID)
{
    auto delegate = m_delegate.lock();
    // Without an asset id or a delegate there is nobody to ask or nothing to ask about, so the
    // merge goes ahead and nothing is remembered.
    if (assetID.isNull() || !delegate)
        return true;
    // Answers are kept per version: asset "A1" with version "2" gives "A1:2", and with a null
    // version just "A1".
    pf::String key = assetVersion.isNull() ? assetID : assetID + pf::format(":%@", assetVersion);
    {
        // The lock ends with this block, so the delegate may call back into the provider. Two
        // threads may therefore both ask about one key; inserting it twice does no harm.
        std::lock_guard lock(m_acknowledgedLock);
        if (m_acknowledgedMismatchingAssetIDs.count(key))
            return true;
    }
    std::optional<bool> answer = delegate->annotationProvider(*this, assetVersion, assetID);
    // Neither an undecided answer nor a refusal is stored, so the delegate is asked again next
    // time.
    if (!answer)
        return true;
    if (!*answer)
        return false;
    std::lock_guard lock(m_acknowledgedLock);
    m_acknowledgedMismatchingAssetIDs.insert(key);
    return true;
}

bool KRAnnotationProvider::exportAnnotationsMatchingPredicate(
    const pf::PredicateRef& predicate, const pf::URL& url, int64_t type, pf::ErrorRef* error)
{
    // Leaves the error argument untouched, so a caller cannot count on an error for an unknown
    // type.
    if (type != 0)
        return false;
    // Both providers are loaded before their coordinators are read, since the copy asserts that
    // neither is null. The local pointer keeps the destination alive until the copy ends.
    auto destination = std::make_shared<KRAnnotationProvider>(url);
    destination->loadGrafel();
    loadGrafel();
    return migrateFromPersistentStoreCoordinator(
        persistentStoreCoordinator(), destination->persistentStoreCoordinator(), predicate, error);
}

void KRAnnotationProvider::migrateFromPersistentStoreCoordinator(
    const pf::PersistentStoreCoordinatorRef& source, const pf::PersistentStoreCoordinatorRef& destination)
{
    // This form reports no outcome; callers that need one use the overload with a predicate and an
    // error.
    migrateFromPersistentStoreCoordinator(source, destination, pf::Predicate::truePredicate());
}

bool KRAnnotationProvider::migrateFromPersistentStoreCoordinator(const pf::PersistentStoreCoordinatorRef& source,
    const pf::PersistentStoreCoordinatorRef& destination, const pf::PredicateRef& predicate, pf::ErrorRef* error)
{
    PF_ASSERT_PARAM(source);
    PF_ASSERT_PARAM(destination);
    // Empty optional means the fetch failed, while an empty array means nothing matched. The
    // latter still saves and returns true.
    std::optional<pf::Array> rows;
    pf::ErrorRef fetchError;
    std::vector<pf::String> attributeNames;
    {
        auto sourceContext = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
        sourceContext->setPersistentStoreCoordinator(source);
        sourceContext->performBlockAndWait([&] {
            const pf::EntityDescription* entity = source->managedObjectModel()->entity(KRAnnotation::entityName);
            std::vector<pf::PropertyToFetch> properties;
            if (entity) {
                // Only attributes are requested, so relationships are not copied.
                for (const auto& attribute : entity->attributes()) {
                    attributeNames.push_back(attribute->name());
                    properties.emplace_back(attribute->name());
                }
            }
            pf::FetchRequest request(KRAnnotation::entityName);
            request.setReturnsObjectsAsFaults(false);
            // Dictionaries hold plain values rather than managed objects, so the rows stay usable
            // after the source context is gone and can be set on objects of another store.
            request.setResultType(pf::FetchRequestResultType::Dictionary);
            request.setIncludesPropertyValues(true);
            request.setPropertiesToFetch(properties);
            request.setPredicate(predicate);
            rows = sourceContext->executeFetchRequest(request, &fetchError);
            if (!rows)
                GVLogger::sharedLogger()->logFile("KRAnnotationProvider.cpp", __LINE__,
                    "Could not fetch local objects: %@", fetchError ? fetchError->description() : pf::String("(null)"));
        });
    }

    // The dates go last: every other setter moves the modification dates, so assigning them earlier would lose them.
    static const char* const datesLast[]
        = { "futureProofing6", "annotationCreationDate", "annotationModificationDate" };
    bool saved = false;
    auto destinationContext = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
    destinationContext->setPersistentStoreCoordinator(destination);
    destinationContext->performBlockAndWait([&] {
        if (rows) {
            for (const auto& row : *rows) {
                const pf::Dictionary& values = row.dictionaryValue();
                auto annotation = ManagedObjectContext_GVAdditions::newByClass(*destinationContext, "KRAnnotation");
                for (const auto& [key, value] : values) {
                    if (std::find(std::begin(datesLast), std::end(datesLast), key) == std::end(datesLast))
                        annotation->setValueForKey(value, key);
                }
                // Follows the array's order, with the modification date last. A row modified at
                // 100 has its date moved by the first pass and ends at 100 again. A key missing
                // from the row is skipped.
                for (const char* key : datesLast) {
                    if (const pf::Value* value = values.get(key))
                        annotation->setValueForKey(*value, key);
                }
            }
        }
        saved = saveManagedObjectContext(*destinationContext);
    });
    // Checked before the save result, because saving after a failed fetch can succeed with nothing
    // copied.
    if (!rows) {
        pf::setError(error, exportError(ExportFetchFailed, "Could not fetch local objects", fetchError));
        return false;
    }
    if (!saved) {
        pf::setError(error, exportError(ExportSaveFailed, "Could not save the copied annotations", nullptr));
        return false;
    }
    return true;
}

void KRAnnotationProvider::upgradeAnnotationsIfNeeded()
{
    // Tests for presence, not for a number: the stored version is 0, which still counts as
    // upgraded.
    if (!metadataObjectForKey(kAnnotationsUpdateVersionKey).isNoneOrNull())
        return;
    auto context = newManagedObjectContext();
    context->performBlockAndWait([&] {
        pf::FetchRequest request(KRAnnotation::entityName);
        request.setPropertiesToFetch({ "annotationModificationDate", kKRAnnotationUserModificationDateKey });
        // Limits the pass to rows whose futureProofing6 is null, so dates already set there are
        // not overwritten.
        request.setPredicate(pf::Predicate::withFormat("futureProofing6 == %@", pf::Value::null()));
        pf::ErrorRef fetchError;
        auto objects = context->executeFetchRequest(request, &fetchError);
        if (!objects) {
            if (fetchError)
                Error_GrafelExtras::logRecursively(*fetchError);
            // Returns before the marker is set, so the next call tries the upgrade again.
            return;
        }
        for (const auto& object : *objects) {
            // The system date is read as the argument before the setter runs, so a change the
            // setter makes to it cannot affect the copied value.
            if (auto annotation = object.objectAs<KRAnnotation>())
                annotation->setUserModificationDate(annotation->annotationModificationDate());
        }
        // Set after the rows and before the save, so the marker goes out together with the dates.
        // A store with no matching rows is marked too.
        setMetadataObject(pf::Value(static_cast<long long>(kAnnotationsUpdateVersion)), kAnnotationsUpdateVersionKey);
        saveManagedObjectContext(*context);
    });
}
