// A synced value of an asset's user annotations, as another client wrote it: any bytes must merge into the store
// or be refused, never raise, and never put an annotation under an asset other than the key's.
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationCloudSyncProcessor.h"
#include "platform/foundation/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Answers for a single asset, "fuzz-asset", in two key groups: group 0 covers annotation types 1
// and 2, any other group type 3. The answers are constants, so what a merge does can vary only
// with the input and the store.
class OneAssetDataSource : public KRAnnotationCloudSyncProcessorDataSource {
public:
    int64_t numberOfKeyGroupsForProcessor(KRAnnotationCloudSyncProcessor&) override { return 2; }
    pf::String processorKeyPrefixForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group) override
    {
        return group == 0 ? KRAnnotationCloudSyndNode_UserAnnotationsPrefix
                          : KRAnnotationCloudSyndNode_GlobalAnnotationsPrefix;
    }
    std::vector<pf::Value> processorAnnotationTypesForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group) override
    {
        return group == 0 ? std::vector<pf::Value> { pf::Value(1), pf::Value(2) }
                          : std::vector<pf::Value> { pf::Value(3) };
    }
    std::vector<pf::String> processorAssetIDsForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t) override
    {
        return { "fuzz-asset" };
    }
    pf::Dictionary processorMaxModificationDatesDictionaryForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t) override
    {
        return { { "fuzz-asset", pf::Value::null() } };
    }
    // Differs from the "2" that each transaction below carries, so the incoming value doesn't
    // arrive under the version already held.
    pf::String processorVersionForAssetIDInKeyGroup(
        KRAnnotationCloudSyncProcessor&, const pf::String&, int64_t) override
    {
        return "1";
    }
    // Dropped on purpose: the next input again meets version "1" and a null date, whatever the
    // last merge reported.
    void processorSetVersionMaxModificationDateForAssetIDInKeyGroup(KRAnnotationCloudSyncProcessor&, const pf::String&,
        std::optional<pf::Date>, const pf::String&, int64_t) override
    {
    }
};

// One store and one processor serve every input of the process, so a merge can meet annotations
// that earlier inputs left behind.
struct Harness {
    Harness()
    {
        // A writable array, because mkdtemp puts the real name over the X's in place.
        char folder[] = "/tmp/annotation_sync_merge.XXXXXX";
        if (!mkdtemp(folder))
            abort();
        root = folder;
        provider = std::make_shared<KRAnnotationProvider>(pf::URL::fileURL(root + "/annotations.sqlite"));
        dataSource = std::make_shared<OneAssetDataSource>();
        processor = std::make_shared<KRAnnotationCloudSyncProcessor>(dataSource);
        processor->setAnnotationProvider(provider);
        reader = provider->newManagedObjectContext();
        // Runs at normal exit only; abort() skips it, so a failed run leaves its folder and
        // database on disk.
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(instance().root, ignored);
        });
    }
    static Harness& instance()
    {
        // Never deleted, so root is still valid when the exit handler reads it. The handler must
        // not run before this constructor returns, since it calls instance() itself.
        static Harness* harness = new Harness;
        return *harness;
    }

    std::string root;
    std::shared_ptr<KRAnnotationProvider> provider;
    std::shared_ptr<OneAssetDataSource> dataSource;
    std::shared_ptr<KRAnnotationCloudSyncProcessor> processor;
    pf::ManagedObjectContextRef reader;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& harness = Harness::instance();
    auto transaction = std::make_shared<GVCloudSyncTransaction>(
        GVCloudSyncTransaction::typeGet, "annotations", pf::URL(), std::vector<pf::String>());
    // The same bytes as the user annotations' value and as the reading location's.
    for (const char* key : { "M-06132010-2-fuzz-asset", "R-06132010-2-fuzz-asset" }) {
        // Captured by reference and tested straight after the call, so the block has to run before
        // transaction() returns: 0 means it was lost or late, 2 that the end was told twice.
        int finished = 0;
        harness.processor->transaction(transaction, pf::Data(data, size), key, "2", false, [&](bool) { ++finished; });
        if (finished != 1)
            abort();
    }
    // Drops the objects this context holds from earlier inputs, so the fetch below doesn't answer
    // from stale ones.
    harness.reader->reset();
    auto strays = KRAnnotation::annotationsForPredicate(
        pf::Predicate::withFormat("annotationAssetID != %@", pf::String("fuzz-asset")), *harness.reader);
    // A fetch that gives no result aborts too; otherwise a failing query would pass for a store
    // without strays.
    if (!strays || !strays->empty())
        abort();
    return 0;
}
