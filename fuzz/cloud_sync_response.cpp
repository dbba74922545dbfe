// Cloud sync responses come from a server: any property list must read to a status and merge only entries with a
// string key, a string version and inflatable data, each once, the end told exactly once.
#include "framework/CloudSync/GVCloudSyncDeserializer.h"
#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "platform/plist/PropertyList.h"

#include <cstddef>
#include <cstdint>

namespace {

// Stands in for the receiver of merges: it checks what the deserializer hands over and finishes
// each merge before returning.
class CountingProcessor : public GVCloudSyncTransactionProcessing {
public:
    pf::String versionForGetTransaction(const GVCloudSyncTransactionRef&, const pf::String&) override { return {}; }
    pf::Data dataForSetTransaction(const GVCloudSyncTransactionRef&, const pf::String&, pf::String*) override
    {
        return {};
    }
    void transaction(const GVCloudSyncTransactionRef&, const pf::Data& data, const pf::String& key,
        const pf::String& version, bool, const std::function<void(bool)>& finishedBlock) override
    {
        // Entries lacking one of these must be dropped before they get here, so a null is a
        // failure of the deserializer.
        if (key.isNull() || version.isNull() || data.isNull())
            __builtin_trap();
        ++merges;
        // The count is raised first, so merge 1 reports false, merge 2 true, merge 3 false: a
        // response with two entries takes both outcomes.
        finishedBlock(merges % 2 == 0);
    }
    size_t merges { 0 };
};

class CountingDelegate : public GVCloudsyncDeserializeOperationDelegate {
public:
    void deserializeOperationDidFinish(GVCloudSyncDeserializer&, bool) override { ++calls; }
    size_t calls { 0 };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::Value response = pf::PropertyList::valueFromData(pf::Data(data, size));
    // Both transaction types read the same parsed response, each with its own processor,
    // deserializer and delegate, so the counts start at 0 for each.
    for (int32_t type : { 1, 2 }) {
        auto processor = std::make_shared<CountingProcessor>();
        auto transaction = std::make_shared<GVCloudSyncTransaction>(type, "d", pf::URL(), std::vector<pf::String> {});
        transaction->setProcessor(processor);
        auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transaction, response.dictionaryValue());
        auto delegate = std::make_shared<CountingDelegate>();
        deserializer->setDelegate(delegate);
        deserializer->deserialize();
        // Read as soon as deserialize() returns: the finish must already have been told once, with
        // no entry still pending, even when the response is empty or some merges reported false.
        if (delegate->calls != 1 || !deserializer->pendingDeserializations().empty())
            __builtin_trap();
        // Status 1197 is the only one that may come with a backoff; it isn't required to have one.
        if (deserializer->status() != 1197 && deserializer->hasBackoff())
            __builtin_trap();
        transaction->setProcessor(nullptr);
    }
    return 0;
}
