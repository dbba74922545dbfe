/*
 * Checks the annotation provider against a real store: its names and metadata keys, the generation
 * and dates kept beside the rows, soft deletion, questions about mismatching versions, a one-time
 * upgrade and the export. Tests insert and save through the fixture's context and mostly read back
 * through a fresh context or a second provider, so that the values come from the store and not
 * from objects in memory. Clock steps between writing and checking make an unwanted change of a
 * date visible.
 */
#include "AnnotationFixture.h"
#include "framework/Database/GVUbiquitousDataProvider.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/persistence/PersistenceError.h"

#include <map>

namespace {

using namespace annotations_test;
using KRAnnotationProviderTest = AnnotationStoreTest;

// The file name is the store name with "_local.sqlite" added, so changing the store name would
// make the provider look for another file and leave existing annotations behind.
TEST_F(KRAnnotationProviderTest, StoreNameAndFile)
{
    EXPECT_EQ(KRAnnotationProvider::storeName(), "KRAnnotation_v10312011_1727");
    EXPECT_EQ(provider->managedObjectModelName(), "KRAnnotation");
    pf::URL url = provider->localPersistentStoreLoader()->storeURL();
    EXPECT_EQ(url.path(), pf::StandardFolders::documents() + "/storeFiles/KRAnnotation_v10312011_1727_local.sqlite");
    EXPECT_TRUE(pf::FileManager::defaultManager().fileExists(url.path()));
    EXPECT_TRUE(provider->NimbraEnabledInUserDefaults());
    EXPECT_TRUE(KRAnnotationProvider::ubiquityPeerIDOverride().isNull());
}

// The backup service has a fixed key of its own. Another service's name is put in front with a
// hyphen, as in "Cloud-MaxModification-TimeIntervalSince1970", and a null name gives the key
// without a prefix.
TEST_F(KRAnnotationProviderTest, MetadataKeysByService)
{
    const std::pair<pf::String, const char*> cases[] = {
        { "DatabaseBackupFileService", "ZBBookmark-Generation" },
        { "Cloud", "Cloud-MaxModification-TimeIntervalSince1970" },
        { "", "MaxModification-TimeIntervalSince1970" },
        { pf::String(), "MaxModification-TimeIntervalSince1970" },
    };
    for (const auto& [service, key] : cases)
        EXPECT_EQ(KRAnnotationProvider::cacheKeyForService(service), key) << service.utf8();
    // The constants are C strings, so their characters are compared and not their addresses.
    EXPECT_STREQ(kBookmarkGenerationKey, "ZBBookmark-Generation");
    EXPECT_STREQ(kAnnotationsUpdateVersionKey, "Annotations-Update-Version");
}

// Each setAnnotationDirty adds one to the generation, so two calls give 2. A service with nothing
// cached reads as the Unix epoch and not as an absent date.
TEST_F(KRAnnotationProviderTest, GenerationAndCachedDatesPersistInTheStore)
{
    EXPECT_EQ(provider->annotationGeneration(), 0u);
    provider->setAnnotationDirty();
    provider->setAnnotationDirty();
    EXPECT_TRUE(provider->annotationsDirty());
    EXPECT_EQ(provider->annotationGeneration(), 2u);
    EXPECT_EQ(provider->cachedMaxModificationDateForService("Never"), pf::Date::fromUnixTime(0));

    // The fraction is there on purpose: the cache holds whole seconds, so 1700000000.75 comes back
    // as 1700000000, both now and after reopening.
    provider->cacheMaxModificationDate(pf::Date::fromUnixTime(1700000000.75), "Cloud");
    EXPECT_EQ(provider->cachedMaxModificationTimeIntervalSince1970ForService("Cloud"), 1700000000u);

    // A fresh stack reads what the saves wrote: the generation went along with the cached date.
    context.reset();
    // The context and the provider are both let go first, so that the second provider has nothing
    // but the file to read from.
    provider.reset();
    auto reopened = std::make_shared<KRAnnotationProvider>(false);
    // Until the store is open there is no metadata to read.
    EXPECT_EQ(reopened->annotationGeneration(), 0u);
    reopened->loadGrafel();
    EXPECT_EQ(reopened->annotationGeneration(), 2u);
    EXPECT_EQ(reopened->cachedMaxModificationDateForService("Cloud"), pf::Date::fromUnixTime(1700000000));
    // Reads the raw metadata to fix the stored type as well as the value: an integer, not a date
    // or a floating-point number.
    const pf::Value stored = reopened->metadataObjectForKey("Cloud-MaxModification-TimeIntervalSince1970");
    EXPECT_TRUE(stored.isInteger());
    EXPECT_EQ(stored.uint64Value(), 1700000000u);

    // The backup service's date cache is the generation itself.
    reopened->cacheMaxModificationDate(pf::Date::fromUnixTime(1234), "DatabaseBackupFileService");
    EXPECT_EQ(reopened->annotationGeneration(), 1234u);
    // An absent date removes the key altogether instead of storing a zero.
    reopened->cacheMaxModificationDate(std::nullopt, "Cloud");
    EXPECT_TRUE(reopened->metadataObjectForKey("Cloud-MaxModification-TimeIntervalSince1970").isNone());
}

// The typed call comes first and so decides the class of the shared object. The untyped call must
// then return that same object and not build one of its own.
TEST_F(KRAnnotationProviderTest, SharedInstanceIsMadeByTheFirstCaller)
{
    class Special : public KRAnnotationProvider {
    public:
        explicit Special(bool flag)
            : KRAnnotationProvider(flag)
        {
        }
    };
    auto first = KRAnnotationProvider::sharedInstanceOf<Special>();
    EXPECT_TRUE(std::dynamic_pointer_cast<Special>(first));
    EXPECT_EQ(KRAnnotationProvider::sharedInstance(), first);
}

// Deleting marks the row and moves both dates to the present; the row stays in the store so that
// the deletion can reach other devices. The 30 seconds separate the deletion's date from the
// insertion's.
TEST_F(KRAnnotationProviderTest, DeleteIsTheSoftMark)
{
    auto annotation = insert("asset-1");
    save();
    pf::Clock::advance(30);
    provider->deleteAnnotation(*annotation);
    save();
    EXPECT_EQ(annotation->annotationModificationDate(), now());
    EXPECT_EQ(annotation->userModificationDate(), now());
    // The flag lets marked rows into the result: with it the fetch finds one annotation, without
    // it none.
    auto reader = freshContext();
    EXPECT_EQ(KRAnnotation::annotationsForAssetID("asset-1", true, *reader)->size(), 1u);
    EXPECT_TRUE(KRAnnotation::annotationsForAssetID("asset-1", false, *reader)->empty());
}

// An empty store has no date at all. The newest row here is the deleted one, 5 seconds after the
// other, so the result shows that soft-deleted rows count towards the maximum.
TEST_F(KRAnnotationProviderTest, CurrentMaxModificationDate)
{
    EXPECT_FALSE(provider->currentMaxModificationDate());
    insert("a");
    pf::Clock::advance(5);
    insert("b")->setAnnotationDeleted(true);
    save();
    EXPECT_EQ(provider->currentMaxModificationDate(), now());
}

// Notes each question as "asset:version", with "-" for a null version, and gives back an answer
// the test can change between calls.
class Acknowledger : public KRAnnotationProviderDelegate {
public:
    std::optional<bool> annotationProvider(
        KRAnnotationProvider&, const pf::String& version, const pf::String& assetID) override
    {
        asked.push_back(assetID.utf8() + ":" + (version.isNull() ? "-" : version.utf8()));
        return answer;
    }
    std::optional<bool> answer { true };
    std::vector<std::string> asked;
};

// Without a delegate the merge is allowed. An accepted pair is remembered and not asked about
// again, a null version is remembered under the asset alone ("A"), and a null asset is allowed
// without a question.
TEST_F(KRAnnotationProviderTest, MismatchAcknowledgementIsAskedOncePerAssetAndVersion)
{
    EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch("1", "A"));
    auto delegate = std::make_shared<Acknowledger>();
    provider->setDelegate(delegate);
    EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch("1", "A"));
    EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch("1", "A"));
    EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(pf::String(), "A"));
    EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch("2", pf::String()));
    EXPECT_EQ(delegate->asked, (std::vector<std::string> { "A:1", "A:-" }));
    EXPECT_EQ(provider->acknowledgedMismatchingAssetIDs(), (std::set<pf::String> { "A:1", "A" }));

    // A refusal is not remembered: both calls reach the delegate, which takes the count from 2 to
    // 4. A delegate that gives no answer counts as consent.
    delegate->answer = false;
    EXPECT_FALSE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch("2", "A"));
    EXPECT_FALSE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch("2", "A"));
    EXPECT_EQ(delegate->asked.size(), 4u);
    delegate->answer = std::nullopt;
    EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch("3", "A"));
}

// The annotation without a user date gets its own modification date, while the one that has a date
// keeps it. The upgrade must not stamp the rows with the present, which the 100-second step would
// reveal.
TEST_F(KRAnnotationProviderTest, UpgradeGivesMissingUserDatesTheirSystemDateOnce)
{
    auto old = insert("a");
    auto edited = insert("a");
    edited->setUserModificationDate(pf::Date(77));
    save();
    pf::Date inserted = *old->annotationModificationDate();
    pf::Clock::advance(100);

    provider->upgradeAnnotationsIfNeeded();
    // The fallback of -1 tells a stored 0 from a marker that was not written.
    EXPECT_EQ(provider->metadataObjectForKey("Annotations-Update-Version").int64Value(-1), 0);
    auto reader = freshContext();
    auto read = KRAnnotation::annotationsForAssetID("a", true, *reader);
    ASSERT_EQ(read->size(), 2u);
    std::map<pf::String, KRAnnotationRef> byUuid;
    // Looked up by uuid, so the checks do not depend on the order in which the fetch returns the
    // rows.
    for (auto& annotation : *read)
        byUuid[annotation->annotationUuid()] = annotation;
    EXPECT_EQ(byUuid[old->annotationUuid()]->userModificationDate(), inserted);
    EXPECT_EQ(byUuid[old->annotationUuid()]->annotationModificationDate(), inserted);
    EXPECT_EQ(byUuid[edited->annotationUuid()]->userModificationDate(), pf::Date(77));

    // With the marker set, a new annotation without a user date stays as it is.
    auto later = insert("a");
    save();
    provider->upgradeAnnotationsIfNeeded();
    auto again = freshContext();
    EXPECT_FALSE(KRAnnotation::annotationWithUUID(later->annotationUuid(), "a", *again)->userModificationDate());
}

// One row matches, one matches as a tombstone and one belongs to another asset. The export must
// carry the first two over with their original dates, so the clock is moved 1000 seconds before it
// runs.
TEST_F(KRAnnotationProviderTest, ExportCopiesTheMatchingAnnotationsWithTheirDates)
{
    auto kept = insert("export-me", "K");
    kept->setAnnotationNote("note");
    kept->setAnnotationStyle(6);
    kept->setUserModificationDate(pf::Date(500));
    auto tombstone = insert("export-me", "T");
    tombstone->setAnnotationDeleted(true);
    insert("other", "O");
    save();
    pf::Date written = *kept->annotationModificationDate();
    pf::Clock::advance(1000);

    pf::URL url = pf::URL::fileURL(container.root() + "/export.sqlite");
    pf::ErrorRef error;
    ASSERT_TRUE(provider->exportAnnotationsMatchingPredicate(
        KRAnnotation::predicateForAnnotationsWithAssetID("export-me", true), url, 0, &error));
    EXPECT_FALSE(error);

    auto exported = std::make_shared<KRAnnotationProvider>(url);
    auto reader = exported->newManagedObjectContext();
    // Fetches everything in the exported file; a count of 2 therefore also proves that the other
    // asset's annotation stayed out.
    auto copies = KRAnnotation::annotationsForPredicate(pf::Predicate::truePredicate(), *reader);
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 2u);
    auto copy = KRAnnotation::annotationWithUUID("K", "export-me", *reader);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->annotationNote(), "note");
    EXPECT_EQ(copy->annotationStyle(), 6);
    EXPECT_EQ(copy->annotationModificationDate(), written);
    EXPECT_EQ(copy->userModificationDate(), pf::Date(500));
    EXPECT_TRUE(KRAnnotation::annotationWithUUID("T", "export-me", *reader)->annotationDeleted());

    // With 1 instead of 0 as the third argument the export returns false before it creates a file.
    EXPECT_FALSE(provider->exportAnnotationsMatchingPredicate(
        pf::Predicate::truePredicate(), pf::URL::fileURL(container.root() + "/other.sqlite"), 1, &error));
    EXPECT_FALSE(pf::FileManager::defaultManager().fileExists(container.root() + "/other.sqlite"));
}

// With its stores removed the provider cannot fetch. That has to come back as false with an error,
// and must not pass for an export that found no annotations.
TEST_F(KRAnnotationProviderTest, AFailedExportFetchIsReportedAsAFailure)
{
    insert("a");
    save();
    provider->removePersistentStores();
    pf::ErrorRef error;
    EXPECT_FALSE(provider->exportAnnotationsMatchingPredicate(
        pf::Predicate::truePredicate(), pf::URL::fileURL(container.root() + "/export.sqlite"), 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), KRAnnotationProviderErrorDomain);
}

// The source can still be read here, so the fetch succeeds and the failure arises when the copies
// are saved.
TEST_F(KRAnnotationProviderTest, AFailedCopySaveIsReportedAsAFailure)
{
    insert("a");
    save();
    // A destination coordinator without a store cannot take the copies.
    auto destination = pf::PersistentStoreCoordinator::create(provider->managedObjectModel());
    pf::ErrorRef error;
    EXPECT_FALSE(provider->migrateFromPersistentStoreCoordinator(
        provider->persistentStoreCoordinator(), destination, pf::Predicate::truePredicate(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 2);
}

} // namespace
