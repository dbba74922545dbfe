/*
 * Checks the path of a sync exchange from transaction to request body and from response back to
 * the processor. The serializer asks the transaction's processor for keys, data and versions and
 * writes a property list; the request wraps that in a store operation for its delegate, or ends at
 * once if there is no body. The deserializer reads the status, inflates the well-formed values and
 * hands each to the processor with a block to call when merged. Its delegate is told once, after
 * the last pending merge, whether the set should be sent again.
 */
#include "CloudSyncFixture.h"
#include "framework/CloudSync/GVCloudSyncDeserializer.h"
#include "framework/CloudSync/GVCloudSyncRequest.h"
#include "framework/CloudSync/GVCloudSyncSerializer.h"
#include "framework/CloudSync/GVCloudSyncStoreURLOperation.h"
#include "platform/plist/PropertyList.h"

#include <fstream>
#include <sstream>

using namespace cloudsync;
using pf::String;
using pf::Value;

namespace {

// Reads in binary mode so that the bytes are compared without line-ending changes. A file that
// cannot be opened gives an empty string, which then shows up as a mismatch with the body.
std::string golden(const std::string& name)
{
    std::ifstream in(std::string(VOXLET_SOURCE_DIR) + "/tests/framework/CloudSync/golden/" + name, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The domain and address are the same for every transaction made here, and the request test
// expects this address in what it sends.
GVCloudSyncTransactionRef transactionWith(
    int32_t type, std::vector<String> keys, const std::shared_ptr<RecordingProcessor>& processor)
{
    auto transaction = std::make_shared<GVCloudSyncTransaction>(
        type, "bookmarks", pf::URL::fromString("https://sync.example/kv"), std::move(keys));
    transaction->setProcessor(processor);
    return transaction;
}

TEST(GVCloudSyncSerializer, GetBodyMatchesGolden)
{
    auto processor = std::make_shared<RecordingProcessor>();
    // Just "a" gets a version, so the expected body covers one key with a known version and one
    // without.
    processor->versions["a"] = "17";
    GVCloudSyncSerializer serializer(transactionWith(1, { "a", "b" }, processor));
    EXPECT_EQ(std::string(serializer.payload().view()), golden("get-request.xml"));
}

TEST(GVCloudSyncSerializer, SetBodyMatchesGolden)
{
    auto processor = std::make_shared<RecordingProcessor>();
    // Three states of data are set up: "a" has bytes, "b" has none, and "c" has an empty value
    // that is not null.
    processor->data["a"] = bytes("hello hello hello");
    processor->data["c"] = pf::Data::empty();
    processor->versions["a"] = "5";
    GVCloudSyncSerializer serializer(transactionWith(2, { "a", "b", "c" }, processor));
    pf::Data payload = serializer.payload();
    EXPECT_EQ(std::string(payload.view()), golden("set-request.xml"));

    // The value goes out compressed with raw deflate.
    Value body = pf::PropertyList::valueFromData(payload);
    const pf::Array& keys = body.dictionaryValue()["keys"].arrayValue();
    // "b" is left out for lack of data, but "c" stays: an empty value is still a value to send.
    // That makes two entries out of three keys.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(Data_Gzip::gzipInflate(keys[0].dictionaryValue()["value"].dataValue()), bytes("hello hello hello"));
    // The second entry is "c", for which no version was set up; the set then goes out with "1".
    EXPECT_EQ(keys[1].dictionaryValue()["since-version"], Value("1"));
}

TEST(GVCloudSyncSerializer, KeyLists)
{
    struct Case {
        const char* name;
        int32_t type;
        std::vector<String> keys;
        std::optional<std::vector<String>> chosen;
        std::vector<std::string> sent; // empty: no body at all
    };
    // A processor that names keys replaces the transaction's own list: "x" gives way to "p" and
    // "q". The last three rows leave nothing to send, each for another reason: no keys, no data
    // for the keys, and a type that is neither get nor set.
    const Case cases[] = {
        { "get lists every key", 1, { "x", "y" }, std::nullopt, { "x", "y" } },
        { "processor chooses the keys", 1, { "x" }, std::vector<String> { "p", "q" }, { "p", "q" } },
        { "empty get", 1, {}, std::nullopt, {} },
        { "set without data", 2, { "x", "y" }, std::nullopt, {} },
        { "unknown type", 9, { "x" }, std::nullopt, {} },
    };
    for (const auto& testCase : cases) {
        auto processor = std::make_shared<RecordingProcessor>();
        processor->chosenKeys = testCase.chosen;
        GVCloudSyncSerializer serializer(transactionWith(testCase.type, testCase.keys, processor));
        pf::Data payload = serializer.payload();
        if (testCase.sent.empty()) {
            // The payload has to be null and not a list with no keys, because a request with
            // nothing to send ends without an exchange.
            EXPECT_TRUE(payload.isNull()) << testCase.name;
            continue;
        }
        std::vector<std::string> sent;
        Value body = pf::PropertyList::valueFromData(payload);
        for (const auto& node : body.dictionaryValue()["keys"].arrayValue())
            sent.push_back(node.dictionaryValue()["key"].stringValue().utf8());
        EXPECT_EQ(sent, testCase.sent) << testCase.name;
    }
}

// Keeps every finish call, so a test can tell a missing call from a repeated one, along with the
// number of merges still pending at that moment.
class RecordingDelegate : public GVCloudsyncDeserializeOperationDelegate {
public:
    void deserializeOperationDidFinish(GVCloudSyncDeserializer& deserializer, bool shouldReschedule) override
    {
        calls.push_back(shouldReschedule);
        // Read inside the callback, since a count taken after deserialize() returns could not show
        // that the list was already empty when the delegate was told.
        pendingAtFinish = deserializer.pendingDeserializations().size();
    }
    std::vector<bool> calls;
    // Starts at a number no test here expects, so a later 0 proves that the callback ran.
    size_t pendingAtFinish { 99 };
};

TEST(GVCloudSyncDeserializer, StatusTable)
{
    struct Case {
        const char* name;
        pf::Dictionary response;
        int64_t status;
        uint64_t retrySeconds;
        bool success, mismatch, unsupported, validation, generic, authentication, backoff;
    };
    // Each known status sets one flag, and a missing status reads as -1 with no flag set. The
    // retry time is kept for status 1197 alone: the mismatch row sends 5 seconds and still expects
    // 0. Status 1197 without seconds does not count as a back-off. A status sent as text is
    // converted, so "1198" is a mismatch as well.
    const Case cases[] = {
        { "no status", {}, -1, 0, false, false, false, false, false, false, false },
        { "success", { { "status", Value(0) } }, 0, 0, true, false, false, false, false, false, false },
        { "mismatch", { { "status", Value(1198) }, { "retry-seconds", Value(5) } }, 1198, 0, false, true, false, false,
            false, false, false },
        { "back-off", { { "status", Value(1197) }, { "retry-seconds", Value(30) } }, 1197, 30, false, false, false,
            false, false, false, true },
        { "back-off without seconds", { { "status", Value(1197) } }, 1197, 0, false, false, false, false, false, false,
            false },
        { "kill switch", { { "status", Value(1101) } }, 1101, 0, false, false, true, false, false, false, false },
        { "validation", { { "status", Value(-2) } }, -2, 0, false, false, false, true, false, false, false },
        { "generic", { { "status", Value(-3) } }, -3, 0, false, false, false, false, true, false, false },
        { "authentication", { { "status", Value(-4) } }, -4, 0, false, false, false, false, false, true, false },
        { "status as text", { { "status", Value("1198") } }, 1198, 0, false, true, false, false, false, false, false },
    };
    for (const auto& c : cases) {
        // The status is read from the response alone, so these cases need neither a transaction
        // nor a call to deserialize().
        GVCloudSyncDeserializer deserializer(nullptr, c.response);
        EXPECT_EQ(deserializer.status(), c.status) << c.name;
        EXPECT_EQ(deserializer.retrySeconds(), c.retrySeconds) << c.name;
        EXPECT_EQ(deserializer.success(), c.success) << c.name;
        EXPECT_EQ(deserializer.versionMismatch(), c.mismatch) << c.name;
        EXPECT_EQ(deserializer.unsupportedClient(), c.unsupported) << c.name;
        EXPECT_EQ(deserializer.validationError(), c.validation) << c.name;
        EXPECT_EQ(deserializer.genericError(), c.generic) << c.name;
        EXPECT_EQ(deserializer.authenticationError(), c.authentication) << c.name;
        EXPECT_EQ(deserializer.hasBackoff(), c.backoff) << c.name;
    }
}

TEST(GVCloudSyncDeserializer, MergesOnlyWellFormedEntries)
{
    // One byte above the limit for a single value. A run of equal bytes compresses to very little,
    // so the size can be judged only while or after inflating.
    pf::Data oversized
        = Data_Gzip::gzipDeflate(pf::Data(std::vector<uint8_t>(GVCloudSyncDeserializer::inflatedValueLimit + 1, 'z')));
    // The entries between the first and the last each break one rule: an entry must be a
    // dictionary, its key and version must be strings, and its value must be data that inflates
    // within the limit. The good entries stand at both ends to show that a bad one is skipped
    // without stopping the loop. The last one carries an empty payload, which is still merged.
    pf::Array values {
        Value(entry("good", "3", "payload")),
        Value("not a dictionary"),
        Value(pf::Dictionary {
            { "key", Value(5) }, { "version", "1" }, { "value", Data_Gzip::gzipDeflate(bytes("x")) } }),
        Value(pf::Dictionary { { "key", "no-version" }, { "value", Data_Gzip::gzipDeflate(bytes("x")) } }),
        Value(pf::Dictionary {
            { "key", "number-version" }, { "version", Value(2) }, { "value", Data_Gzip::gzipDeflate(bytes("x")) } }),
        Value(pf::Dictionary { { "key", "no-value" }, { "version", "1" } }),
        Value(pf::Dictionary { { "key", "text-value" }, { "version", "1" }, { "value", "x" } }),
        Value(pf::Dictionary { { "key", "corrupt" }, { "version", "1" }, { "value", bytes("\xff\xff\xff\xff") } }),
        Value(pf::Dictionary { { "key", "too-large" }, { "version", "1" }, { "value", oversized } }),
        Value(entry("also-good", "4", "")),
    };
    auto processor = std::make_shared<RecordingProcessor>();
    auto deserializer = std::make_shared<GVCloudSyncDeserializer>(
        transactionWith(1, {}, processor), pf::Dictionary { { "status", Value(0) }, { "values", values } });
    auto delegate = std::make_shared<RecordingDelegate>();
    deserializer->setDelegate(delegate);
    deserializer->deserialize();

    auto merges = processor->merges();
    // Eight of the ten entries are dropped without a merge, and none of them may stay pending, or
    // the finish call checked below would not come.
    ASSERT_EQ(merges.size(), 2u);
    EXPECT_EQ(merges[0].key, String("good"));
    EXPECT_EQ(merges[0].version, String("3"));
    EXPECT_EQ(merges[0].data, "payload");
    EXPECT_FALSE(merges[0].mismatch);
    EXPECT_EQ(merges[1].key, String("also-good"));
    EXPECT_EQ(delegate->calls, std::vector<bool> { false });
    EXPECT_EQ(delegate->pendingAtFinish, 0u);
}

// Values of 15 MiB: four fit in one response's 64 MiB, a fifth would not, so neither it nor any after it is merged.
// A value skipped for its own size does not count towards the total.
TEST(GVCloudSyncDeserializer, ValuesInflateWithinOneLimitForTheWholeResponse)
{
    pf::Data large = Data_Gzip::gzipDeflate(pf::Data(std::vector<uint8_t>(15u * 1024 * 1024, 'v')));
    pf::Data oversized
        = Data_Gzip::gzipDeflate(pf::Data(std::vector<uint8_t>(GVCloudSyncDeserializer::inflatedValueLimit + 1, 'z')));
    // The oversized value comes first to show that it is left out of the total. The limit for one
    // value must be at least 15 MiB, as the large ones are merged, so counting it would push the
    // first case past 64 MiB: more than 15 plus 4 times 15 is more than 75.
    auto valuesWith = [&](int largeCount) {
        pf::Array values { Value(
            pf::Dictionary { { "key", "too-large" }, { "version", "1" }, { "value", oversized } }) };
        for (int index = 1; index <= largeCount; ++index) {
            values.push_back(Value(pf::Dictionary {
                { "key", String("large") + String::number(index) }, { "version", "1" }, { "value", large } }));
        }
        values.push_back(Value(entry("small", "1", "tail")));
        return values;
    };
    struct Case {
        const char* name;
        int largeCount;
        std::vector<std::string> merged;
        bool exceeded;
    };
    // Four large values take 60 MiB and leave room for the small one. In the second case the fifth
    // would make 75 MiB. The small value after it would still fit in the remaining 4 MiB, yet it
    // is not merged, because the total ends the loop instead of skipping one entry.
    const Case cases[] = {
        { "within the limit", 4, { "large1", "large2", "large3", "large4", "small" }, false },
        { "past the limit", 5, { "large1", "large2", "large3", "large4" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto processor = std::make_shared<RecordingProcessor>();
        processor->markDirty = true;
        // A mismatched set whose keys are dirty would be sent again, unless the response was cut off.
        auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transactionWith(2, {}, processor),
            pf::Dictionary { { "status", Value(1198) }, { "values", valuesWith(c.largeCount) } });
        auto delegate = std::make_shared<RecordingDelegate>();
        deserializer->setDelegate(delegate);
        deserializer->deserialize();
        std::vector<std::string> merged;
        for (const auto& merge : processor->merges())
            merged.push_back(merge.key.utf8());
        EXPECT_EQ(merged, c.merged);
        EXPECT_EQ(deserializer->exceededInflatedResponseLimit(), c.exceeded);
        // A cut-off response must not lead to a new send, even though status, type and dirty keys
        // all ask for one; the uncut case shows that they do.
        EXPECT_EQ(delegate->calls, std::vector<bool> { !c.exceeded });
        EXPECT_EQ(delegate->pendingAtFinish, 0u);
    }
}

TEST(GVCloudSyncDeserializer, EndsAtOnceWhenNothingIsMergeable)
{
    // The values are missing, empty, of the wrong kind, or an array with no usable entry. The last
    // response reports a mismatch, but with nothing merged no key is dirty, so it is not sent
    // again either.
    const pf::Dictionary responses[] = {
        { { "status", Value(0) } },
        { { "status", Value(0) }, { "values", pf::Array {} } },
        { { "status", Value(0) }, { "values", Value("not an array") } },
        { { "status", Value(0) }, { "values", pf::Dictionary { { "key", "k" } } } },
        { { "status", Value(1198) }, { "values", pf::Array { Value(3), Value(pf::Dictionary {}) } } },
    };
    for (const auto& response : responses) {
        auto processor = std::make_shared<RecordingProcessor>();
        auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transactionWith(2, {}, processor), response);
        auto delegate = std::make_shared<RecordingDelegate>();
        deserializer->setDelegate(delegate);
        deserializer->deserialize();
        EXPECT_TRUE(processor->merges().empty()) << response.description();
        // With no merge there is no finished block to trigger the end, so deserialize() itself has
        // to tell the delegate, and just once.
        EXPECT_EQ(delegate->calls, std::vector<bool> { false }) << response.description();
    }
}

TEST(GVCloudSyncDeserializer, RepeatedKeysFinishOnceAfterTheLastMerge)
{
    // Binary lists may share one key object between entries; each entry is still its own pending merge.
    auto processor = std::make_shared<RecordingProcessor>();
    auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transactionWith(1, {}, processor),
        pf::Dictionary { { "status", Value(0) },
            { "values", pf::Array { Value(entry("same", "1", "first")), Value(entry("same", "2", "second")) } } });

    // A processor that holds its merges and finishes them later, one by one.
    struct Holding : RecordingProcessor {
        std::vector<std::function<void(bool)>> held;
        void transaction(const GVCloudSyncTransactionRef&, const pf::Data&, const String&, const String&, bool,
            const std::function<void(bool)>& finishedBlock) override
        {
            // Keeping the block without calling it leaves the merge pending, and the test decides
            // when and how often each one ends.
            held.push_back(finishedBlock);
        }
    };
    auto holding = std::make_shared<Holding>();
    // The processor has to be exchanged before deserialize(), which hands out the merges.
    deserializer->transaction()->setProcessor(holding);
    auto delegate = std::make_shared<RecordingDelegate>();
    deserializer->setDelegate(delegate);
    deserializer->deserialize();
    ASSERT_EQ(holding->held.size(), 2u);
    EXPECT_EQ(deserializer->pendingDeserializations(), (std::vector<String> { "same", "same" }));
    // This ends the first entry only. Tracking by key alone would remove both "same" entries here
    // and tell the delegate while the second merge is still running.
    holding->held[0](false);
    EXPECT_TRUE(delegate->calls.empty());
    holding->held[0](false); // a second call for the same entry changes nothing
    EXPECT_TRUE(delegate->calls.empty());
    holding->held[1](false);
    EXPECT_EQ(delegate->calls.size(), 1u);
    // A late call with true comes after the end. It must neither tell the delegate again nor mark
    // the response as dirty.
    holding->held[1](true);
    EXPECT_EQ(delegate->calls.size(), 1u);
    EXPECT_FALSE(deserializer->isDirty());
    holding->held.clear(); // the blocks keep the deserializer, which keeps the processor
}

TEST(GVCloudSyncDeserializer, FinishedBlockCalledTwiceTellsTheDelegateOnce)
{
    auto processor = std::make_shared<RecordingProcessor>();
    // Two entries with two calls each make four calls. If calls were simply counted down, the two
    // from "a" would already reach zero before "b" is merged.
    processor->finishCallsPerMerge = 2;
    auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transactionWith(1, {}, processor),
        pf::Dictionary { { "status", Value(0) },
            { "values", pf::Array { Value(entry("a", "1", "x")), Value(entry("b", "1", "y")) } } });
    auto delegate = std::make_shared<RecordingDelegate>();
    deserializer->setDelegate(delegate);
    deserializer->deserialize();
    EXPECT_EQ(processor->merges().size(), 2u);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST(GVCloudSyncDeserializer, RescheduleOnlyForDirtySetsAfterMismatch)
{
    struct Case {
        int32_t type;
        int64_t status;
        bool dirty;
        bool reschedule;
    };
    // Sending again takes three things together: a set, status 1198 and a key that is dirty after
    // its merge. The first row has all three, and every other row lacks one of them.
    const Case cases[] = {
        { 2, 1198, true, true },
        { 2, 1198, false, false },
        { 1, 1198, true, false },
        { 2, 0, true, false },
    };
    for (const auto& c : cases) {
        auto processor = std::make_shared<RecordingProcessor>();
        processor->markDirty = c.dirty;
        auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transactionWith(c.type, {}, processor),
            pf::Dictionary { { "status", Value(c.status) }, { "values", pf::Array { Value(entry("a", "1", "x")) } } });
        auto delegate = std::make_shared<RecordingDelegate>();
        deserializer->setDelegate(delegate);
        deserializer->deserialize();
        EXPECT_EQ(delegate->calls, std::vector<bool> { c.reschedule })
            << "type " << c.type << " status " << c.status << " dirty " << c.dirty;
        // The processor is told of the mismatch with the merge itself, so it can treat the
        // server's value as a conflict. This depends on the status alone, not on the type or on
        // dirty keys.
        EXPECT_EQ(processor->merges().front().mismatch, c.status == 1198);
    }
}

// Stands in for the owner of a request. It collects the operations it is handed and does not run
// them, so no exchange takes place and the two result callbacks have nothing to do.
class RecordingOperationDelegate : public GVCloudSyncOperationDelegate {
public:
    void cloudSyncOperation(GVCloudSyncRequest&, const std::shared_ptr<pf::net::StoreURLOperation>& operation) override
    {
        operations.push_back(operation);
    }
    // Counts the requests that ended with nothing to send; the other callback gets those with an
    // operation.
    void cloudSyncOperationOperationDidFinish(GVCloudSyncRequest&) override { ++emptyRequests; }
    void operationFinishedWithOutput(pf::net::StoreURLOperation&, const Value&) override { }
    void operationFailedWithError(pf::net::StoreURLOperation&, const pf::ErrorRef&) override { }

    std::vector<std::shared_ptr<pf::net::StoreURLOperation>> operations;
    int emptyRequests { 0 };
};

TEST_F(CloudSyncTest, RequestBuildsAnAuthenticatedStoreOperation)
{
    // The account must be signed in before the request starts, because its identifier, 4242, is
    // expected in the operation's authentication context.
    signIn(4242, "reader@example.com");
    auto processor = std::make_shared<RecordingProcessor>();
    auto transaction = transactionWith(1, { "a" }, processor);
    auto request = std::make_shared<GVCloudSyncRequest>(transaction);
    auto delegate = std::make_shared<RecordingOperationDelegate>();
    request->setDelegate(delegate);
    request->setShouldAuthenticate(true);
    request->start();

    ASSERT_EQ(delegate->operations.size(), 1u);
    // The delegate receives the base type; the cast checks that the request really made the sync
    // operation.
    auto operation = std::dynamic_pointer_cast<GVCloudSyncStoreURLOperation>(delegate->operations[0]);
    ASSERT_TRUE(operation);
    const auto& sent = operation->requestProperties()->request();
    EXPECT_EQ(sent.url.string(), String("https://sync.example/kv"));
    EXPECT_EQ(sent.method, String("POST"));
    EXPECT_EQ(sent.headers["Content-Type"], Value("text/xml; charset=UTF-8"));
    ASSERT_TRUE(operation->authenticationContext());
    EXPECT_EQ(operation->authenticationContext()->accountIdentifier(), 4242u);
    EXPECT_EQ(operation->authenticationContext()->promptStyle(), 1);
    EXPECT_TRUE(operation->needsAuthentication());
    EXPECT_FALSE(operation->shouldMessageMainThread());
    // Dialogs and main-thread messages are off, so a background sync does not disturb the user,
    // while the prompt style above still lets authentication be asked for.
    EXPECT_FALSE(operation->dataProvider()->shouldProcessDialogs);
    EXPECT_EQ(operation->queuePriority(), pf::dispatch::Operation::QueuePriority::VeryHigh);
    EXPECT_EQ(operation->sourceOperationClass(), String("GVCloudSyncRequest"));
    // Compares pointers: the operation carries the very transaction it was made for, so a result
    // can be traced back to it.
    EXPECT_EQ(operation->sourceOperationContext(), transaction);
    EXPECT_TRUE(operation->description().utf8().ends_with("(PrimaryURL: https://sync.example/kv)"));
    EXPECT_EQ(delegate->emptyRequests, 0);
}

TEST_F(CloudSyncTest, EmptyRequestEndsWithoutAnExchange)
{
    // The processor has no data for "a", so this set has no body. The delegate must still hear of
    // the end, through the call made for requests without an operation.
    auto request
        = std::make_shared<GVCloudSyncRequest>(transactionWith(2, { "a" }, std::make_shared<RecordingProcessor>()));
    auto delegate = std::make_shared<RecordingOperationDelegate>();
    request->setDelegate(delegate);
    request->start();
    EXPECT_EQ(delegate->emptyRequests, 1);
    EXPECT_TRUE(delegate->operations.empty());
}

} // namespace
