/*
 * Checks the annotation sync processor against a small server kept in memory: which keys it
 * offers, what value and version it sends, and how it merges what comes back. A test fills the
 * store and then runs the engine's set or get, which asks the processor for keys and data and
 * hands it the server's answer. The processor's memory between runs is the data source, with a
 * version and a last sent date per group and asset. The processor is given the provider, not the
 * test's context, so edits are saved before a set. Dirtiness depends on modification dates, so the
 * virtual clock must move before an edit.
 */
#include "AnnotationFixture.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationCloudSyncProcessor.h"
#include "platform/foundation/Exception.h"
#include "platform/plist/PropertyList.h"

#include <map>

namespace {

using namespace annotations_test;

// A key is the group's prefix followed by the asset id: this prefix and "book-1" give
// "M-06132010-2-book-1".
constexpr const char* userPrefix = "M-06132010-2-";
constexpr const char* globalPrefix = "R-06132010-2-";

// The owner's record: two groups (user annotations, the reading location), the assets to get, and what was last
// sent and acknowledged per group and asset.
class RecordingDataSource : public KRAnnotationCloudSyncProcessorDataSource {
public:
    // A group has no number of its own: its position in the list is the index used by the
    // callbacks and by both maps.
    struct Group {
        pf::String prefix;
        std::vector<pf::Value> types;
    };
    // Group 0 takes the annotation types 1 and 2, group 1 the type 3. The order matters, as the
    // tests expect user keys before global ones.
    std::vector<Group> groups { { userPrefix, { pf::Value(1), pf::Value(2) } }, { globalPrefix, { pf::Value(3) } } };
    std::vector<pf::String> assetIDs;
    std::map<int64_t, pf::Dictionary> lastSent; // group: asset id to date or the null marker
    // Keyed by group and asset together, because an asset's two keys move through their versions
    // independently.
    std::map<std::pair<int64_t, pf::String>, pf::String> versions;
    // Left empty, it does not hold back the keys; false makes a get offer none.
    std::optional<bool> shouldGet;
    int versionRecords { 0 };

    // Gives a null string for an asset without a recorded version, just as the processor is told.
    pf::String versionOf(int64_t group, const pf::String& assetID) const
    {
        auto found = versions.find({ group, assetID });
        return found == versions.end() ? pf::String() : found->second;
    }

    // Lists the asset and marks it as never sent in every group. Such an asset goes out with the
    // next set once it has an annotation in the group, and until then it is offered to a get but
    // not sent.
    void track(const pf::String& assetID)
    {
        assetIDs.push_back(assetID);
        for (size_t group = 0; group < groups.size(); ++group)
            lastSent[group].set(assetID, pf::Value::null());
    }

    int64_t numberOfKeyGroupsForProcessor(KRAnnotationCloudSyncProcessor&) override
    {
        return static_cast<int64_t>(groups.size());
    }
    // The index is used as it comes, so it must lie between 0 and the number of groups less one.
    pf::String processorKeyPrefixForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group) override
    {
        return groups[group].prefix;
    }
    std::vector<pf::Value> processorAnnotationTypesForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t group) override
    {
        return groups[group].types;
    }
    // Both groups share one list, so a get asks for both keys of an asset even if the store holds
    // nothing for it.
    std::vector<pf::String> processorAssetIDsForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t) override
    {
        return assetIDs;
    }
    pf::Dictionary processorMaxModificationDatesDictionaryForKeyGroup(
        KRAnnotationCloudSyncProcessor&, int64_t group) override
    {
        return lastSent[group];
    }
    pf::String processorVersionForAssetIDInKeyGroup(
        KRAnnotationCloudSyncProcessor&, const pf::String& assetID, int64_t group) override
    {
        auto found = versions.find({ group, assetID });
        return found == versions.end() ? pf::String() : found->second;
    }
    void processorSetVersionMaxModificationDateForAssetIDInKeyGroup(KRAnnotationCloudSyncProcessor&,
        const pf::String& version, std::optional<pf::Date> date, const pf::String& assetID, int64_t group) override
    {
        ++versionRecords;
        versions[{ group, assetID }] = version;
        // Without a date just the version moves. The last sent date decides whether an asset is
        // dirty, so leaving it alone keeps unsent local changes due for the next set.
        if (date)
            lastSent[group].set(assetID, pf::Value(*date));
    }
    std::optional<bool> processorShouldGetKeysForKeyGroup(KRAnnotationCloudSyncProcessor&, int64_t) override
    {
        return shouldGet;
    }
};

// A key, version and value server with the engine's two requests: a get answers every key whose version differs
// from the client's; a set stores a value sent with the server's current version and answers any other with the
// server's value and a mismatch.
class ScriptedSyncEngine {
public:
    struct Entry {
        // Zero means that nothing has been stored yet; the first accepted value becomes version 1.
        int64_t version { 0 };
        pf::Data data;
    };
    std::map<pf::String, Entry> server;

    std::vector<pf::String> get(KRAnnotationCloudSyncProcessor& processor)
    {
        // The key list is empty on purpose: the processor then works out the keys itself, whereas
        // it would return given ones unchanged.
        auto transaction = std::make_shared<GVCloudSyncTransaction>(
            GVCloudSyncTransaction::typeGet, "annotations", pf::URL(), std::vector<pf::String>());
        auto keys = processor.keysForTransaction(transaction).value_or(std::vector<pf::String>());
        for (const auto& key : keys) {
            pf::String clientVersion = processor.versionForGetTransaction(transaction, key);
            // A key unknown to the server gets no callback. A client without a recorded version
            // has a null string, which equals no number, so it receives whatever the server has.
            auto found = server.find(key);
            if (found == server.end() || clientVersion == pf::String::number(found->second.version))
                continue;
            deliver(processor, transaction, key, found->second, false);
        }
        return keys;
    }

    std::vector<pf::String> set(KRAnnotationCloudSyncProcessor& processor)
    {
        auto transaction = std::make_shared<GVCloudSyncTransaction>(
            GVCloudSyncTransaction::typeSet, "annotations", pf::URL(), std::vector<pf::String>());
        auto keys = processor.keysForTransaction(transaction).value_or(std::vector<pf::String>());
        for (const auto& key : keys) {
            pf::String version;
            // The version comes back through the pointer and stays null if the processor has none
            // to give.
            pf::Data data = processor.dataForSetTransaction(transaction, key, &version);
            // Skipped before the server map is indexed, so a key with nothing to send leaves no
            // blank entry there.
            if (data.isNull())
                continue;
            Entry& entry = server[key];
            pf::String current = pf::String::number(entry.version);
            // A new entry has version 0 and takes the value whatever version came with it. Later
            // the versions must agree: with 2 on the server and "1" sent, the value is not stored
            // and the server's own goes back.
            if (entry.version != 0 && version != current) {
                deliver(processor, transaction, key, entry, true);
                continue;
            }
            entry.version += 1;
            entry.data = data;
            // The acknowledgement carries the new version with an empty value, since the client
            // already has the data and there is nothing to merge.
            deliver(processor, transaction, key, Entry { entry.version, pf::Data("", 0) }, false);
        }
        return keys;
    }

    // Meant for keys that have been stored: indexing an unknown one would add an entry of version
    // 0 to the server.
    pf::Value payload(const pf::String& key) { return pf::PropertyList::valueFromData(server[key].data); }

private:
    // The completion must run exactly once and before the transaction call returns, because the
    // counter is a local variable read straight afterwards.
    void deliver(KRAnnotationCloudSyncProcessor& processor, const GVCloudSyncTransactionRef& transaction,
        const pf::String& key, const Entry& entry, bool mismatch)
    {
        int finished = 0;
        processor.transaction(
            transaction, entry.data, key, pf::String::number(entry.version), mismatch, [&](bool) { ++finished; });
        EXPECT_EQ(finished, 1) << key.utf8();
    }
};

class CloudSyncTest : public AnnotationStoreTest {
protected:
    void SetUp() override
    {
        // Must come first: it sets the clock and creates the provider that is handed to the
        // processor below.
        AnnotationStoreTest::SetUp();
        dataSource = std::make_shared<RecordingDataSource>();
        processor = std::make_shared<KRAnnotationCloudSyncProcessor>(dataSource);
        processor->setAnnotationProvider(provider);
    }

    // A second device: its own store, data source and processor.
    struct Device {
        std::shared_ptr<KRAnnotationProvider> provider;
        std::shared_ptr<RecordingDataSource> dataSource;
        std::shared_ptr<KRAnnotationCloudSyncProcessor> processor;
        pf::ManagedObjectContextRef context;
    };
    // The name becomes the store's file name inside the shared container, so two devices in one
    // test need different names. The devices share the virtual clock and, when passed to the same
    // engine, the server.
    Device otherDevice(const char* name)
    {
        Device device;
        device.provider
            = std::make_shared<KRAnnotationProvider>(pf::URL::fileURL(container.root() + "/" + name + ".sqlite"));
        device.dataSource = std::make_shared<RecordingDataSource>();
        device.processor = std::make_shared<KRAnnotationCloudSyncProcessor>(device.dataSource);
        device.processor->setAnnotationProvider(device.provider);
        device.context = device.provider->newManagedObjectContext();
        return device;
    }

    std::shared_ptr<RecordingDataSource> dataSource;
    std::shared_ptr<KRAnnotationCloudSyncProcessor> processor;
    ScriptedSyncEngine engine;
};

TEST_F(CloudSyncTest, KeysAndNodes)
{
    EXPECT_EQ(KRAnnotationCloudSyncNode::userAnnotationsKeyForAssetID("b"), "M-06132010-2-b");
    EXPECT_EQ(KRAnnotationCloudSyncNode::globalAnnotationsKeyForAssetID("b"), "R-06132010-2-b");
    KRAnnotationCloudSyncNode node;
    // A key with a known prefix supplies both the asset id and a fixed name.
    node.setKey("R-06132010-2-book");
    EXPECT_TRUE(node.isGlobalAnnotationsNode());
    EXPECT_EQ(node.assetID(), "book");
    EXPECT_EQ(node.name(), "KRAnnotationCloudSyncNodeName_Annotations");
    // This key has neither prefix, so the node has no asset id and answers with the name it was
    // given.
    node.setKey("X-other");
    node.setName("plain");
    EXPECT_FALSE(node.isAnnotationsNode());
    EXPECT_TRUE(node.assetID().isNull());
    EXPECT_EQ(node.name(), "plain");

    EXPECT_TRUE(processor->canProcessKey("M-06132010-2-x"));
    EXPECT_FALSE(processor->canProcessKey("Q-x"));
    EXPECT_EQ(processor->keyForAssetID("x", 1), "R-06132010-2-x");
    EXPECT_EQ(processor->assetIDForKey("R-06132010-2-x", 1), "x");
}

TEST_F(CloudSyncTest, GetKeysInGroupOrder)
{
    dataSource->track("book-1");
    auto transaction = std::make_shared<GVCloudSyncTransaction>(
        GVCloudSyncTransaction::typeGet, "annotations", pf::URL(), std::vector<pf::String>());
    EXPECT_EQ(processor->keysForTransaction(transaction),
        (std::vector<pf::String> { "M-06132010-2-book-1", "R-06132010-2-book-1" }));
    // Refusing the get yields a list that is present but empty, not a missing one.
    dataSource->shouldGet = false;
    EXPECT_EQ(processor->keysForTransaction(transaction), (std::vector<pf::String> {}));
    // Keys carried by the transaction itself are returned as they are, even though the data source
    // still refuses the get.
    auto own = std::make_shared<GVCloudSyncTransaction>(
        GVCloudSyncTransaction::typeGet, "annotations", pf::URL(), std::vector<pf::String> { "given" });
    EXPECT_EQ(processor->keysForTransaction(own), (std::vector<pf::String> { "given" }));
}

TEST_F(CloudSyncTest, InitialisersAndEmptyGroups)
{
    EXPECT_THROW(KRAnnotationCloudSyncProcessor(), pf::Exception);
    auto none = std::make_shared<RecordingDataSource>();
    none->groups.clear();
    // Without groups there are no prefixes, so a key that the usual setup accepts is refused here.
    KRAnnotationCloudSyncProcessor empty(none);
    EXPECT_TRUE(empty.keyGroups().empty());
    EXPECT_FALSE(empty.canProcessKey("M-06132010-2-x"));
}

TEST_F(CloudSyncTest, DirtyAssets)
{
    dataSource->track("book-1");
    // This asset stays without annotations, to show that the never-sent mark alone does not make a
    // key dirty.
    dataSource->track("book-2");
    insert("book-1");
    save();
    auto keys = engine.set(*processor);
    // Never sent and with a highlight: dirty; no annotation at all: not.
    EXPECT_EQ(keys, (std::vector<pf::String> { "M-06132010-2-book-1" }));
    // The clock has not moved since the insert, so the annotation's own date equals the current
    // time. The recorded date is that of the annotation.
    EXPECT_EQ(dataSource->lastSent[0]["book-1"].dateValue(), now());
    // The stored maximum equals the date sent: nothing to send.
    EXPECT_TRUE(engine.set(*processor).empty());
    // Without this step the edit would carry the date already recorded as sent and would not count
    // as a change.
    pf::Clock::advance(5);
    KRAnnotation::annotationsForAssetID("book-1", true, *context)->front()->setAnnotationNote("changed");
    save();
    EXPECT_EQ(engine.set(*processor), (std::vector<pf::String> { "M-06132010-2-book-1" }));
}

TEST_F(CloudSyncTest, ASetSendsTombstonesYoungerThanNinetyDays)
{
    dataSource->track("book-1");
    auto live = insert("book-1", "LIVE");
    auto young = insert("book-1", "YOUNG");
    young->setAnnotationDeleted(true);
    // A day has 86400 seconds: this deletion is 10 days old and the next one 100, one on each side
    // of the ninety-day limit.
    young->setAnnotationModificationDate(now().addingTimeInterval(-10 * 86400));
    auto old = insert("book-1", "OLD");
    old->setAnnotationDeleted(true);
    old->setAnnotationModificationDate(now().addingTimeInterval(-100 * 86400));
    save();
    engine.set(*processor);
    pf::Value wrapper = engine.payload("M-06132010-2-book-1");
    // The newest annotation has the legacy creator and no version: revision 1.
    EXPECT_EQ(wrapper.dictionaryValue()["DataVersion"].int64Value(), 1);
    std::vector<pf::String> sent;
    // The list sits under the revision written as text, here "1". Both the live annotation and the
    // younger tombstone must be in it.
    for (const auto& entry : wrapper.dictionaryValue()["1"].arrayValue())
        sent.push_back(entry.dictionaryValue()["annotationUuid"].stringValue());
    EXPECT_EQ(sent, (std::vector<pf::String> { "LIVE", "YOUNG" }));
}

TEST_F(CloudSyncTest, WrapperRevisionFollowsTheAnnotationVersions)
{
    dataSource->track("book-4");
    // Versions 4 and 3 side by side give the user value revision 4, and the whole list is filed
    // under "4".
    insert("book-4")->setAnnotationVersion("4");
    insert("book-4")->setAnnotationVersion("3");
    auto reading = insert("book-4");
    reading->setAnnotationType(3);
    save();
    engine.set(*processor);
    pf::Value user = engine.payload("M-06132010-2-book-4");
    EXPECT_EQ(user.dictionaryValue()["DataVersion"].int64Value(), 4);
    // Three entries, although just two annotations have the user group's types: the reading
    // location travels in the user value as well.
    EXPECT_EQ(user.dictionaryValue()["4"].arrayValue().size(), 3u);
    // The reading location has no version and the legacy creator: revision 1.
    pf::Value global = engine.payload("R-06132010-2-book-4");
    EXPECT_EQ(global.dictionaryValue()["DataVersion"].int64Value(), 1);
    // The global value holds a single dictionary under its revision, where the user value holds a
    // list.
    EXPECT_EQ(global.dictionaryValue()["1"].dictionaryValue()["annotationType"].int64Value(), 3);
}

TEST_F(CloudSyncTest, ValuesOfANewerRevisionAreNotMergedAndTheirKeysAreDropped)
{
    // Three forms of an unsupported revision: a whole number, a fraction and a text. The fraction
    // matters because 4.5 cut to an integer would pass as 4.
    for (const auto& [asset, revision] : { std::pair<pf::String, pf::Value> { "future-book", pf::Value(5) },
             { "half-book", pf::Value(4.5) }, { "text-book", pf::Value("5") } }) {
        dataSource->track(asset);
        pf::Dictionary highlight { { "annotationUuid", pf::Value("F") }, { "annotationAssetID", pf::Value(asset) },
            { "annotationType", pf::Value(2) }, { "annotationModificationDate", pf::Value(1700000000) } };
        pf::Array list;
        list.push_back(highlight);
        // The list is filed under the revision's own text, as in an ordinary wrapper, so a reader
        // that ignored the revision number could still find it.
        pf::Dictionary wrapper { { "DataVersion", revision }, { revision.description(), pf::Value(list) } };
        pf::String key = pf::String(userPrefix) + asset;
        // The client has no version for this asset, so the server's 7 differs and the value is
        // delivered by the get.
        engine.server[key] = { 7, pf::PropertyList::dataFromValue(wrapper, pf::PropertyList::Format::XML) };
        engine.get(*processor);
        EXPECT_TRUE(KRAnnotation::annotationsForAssetID(asset, true, *context)->empty()) << asset.utf8();
        EXPECT_EQ(dataSource->versionOf(0, asset), "7") << asset.utf8(); // the version is still recorded
        // The static lookup now answers null, so a dropped key is remembered outside the
        // processor. Each row uses its own asset id, which keeps one row's drop from affecting the
        // next.
        EXPECT_TRUE(KRAnnotationCloudSyncNode::userAnnotationsKeyForAssetID(asset).isNull()) << asset.utf8();
    }
}

TEST_F(CloudSyncTest, RoundTripBetweenTwoDevices)
{
    dataSource->track("book-1");
    auto first = insert("book-1", "H1");
    first->setAnnotationNote("first note");
    first->setAnnotationStyle(2);
    auto reading = insert("book-1", "Reading Location");
    reading->setAnnotationType(3);
    reading->setAnnotationLocation("page 40");
    save();
    // Both keys are new to the server and are stored as version 1.
    EXPECT_EQ(engine.set(*processor), (std::vector<pf::String> { "M-06132010-2-book-1", "R-06132010-2-book-1" }));
    EXPECT_TRUE(engine.set(*processor).empty());

    Device other = otherDevice("other");
    other.dataSource->track("book-1");
    // This device has no versions yet, so both values are delivered and merged into its empty
    // store.
    engine.get(*other.processor);
    auto copy = KRAnnotation::annotationWithUUID("H1", "book-1", *other.context);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->annotationNote(), "first note");
    EXPECT_EQ(copy->annotationStyle(), 2);
    auto location = KRAnnotation::globalAnnotationForAssetID("book-1", *other.context);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->annotationLocation(), "page 40");
    EXPECT_EQ(other.dataSource->versionOf(0, "book-1"), "1");

    // The other device edits; its set is accepted.
    pf::Clock::advance(60);
    copy->setAnnotationNote("edited elsewhere");
    ASSERT_TRUE(other.provider->saveManagedObjectContext(*other.context));
    // The values it got count as sent: only the edited key goes back.
    other.dataSource->lastSent[0].set("book-1", pf::Value(*first->annotationModificationDate()));
    other.dataSource->lastSent[1].set("book-1", pf::Value(*reading->annotationModificationDate()));
    // The device sends version 1, which the server still has, so the edit is stored as version 2.
    EXPECT_EQ(engine.set(*other.processor), (std::vector<pf::String> { "M-06132010-2-book-1" }));

    // This device edits another highlight with the old version: the server answers with its value and a mismatch;
    // the peer's edit merges in, and the local one stays dirty and goes out with the new version.
    pf::Clock::advance(60);
    auto second = insert("book-1", "H2");
    second->setAnnotationNote("second note");
    save();
    // The returned list names the keys offered, whether accepted or not. This device still sends
    // version 1 against the server's 2, so nothing is stored; the unchanged server version below
    // shows it.
    EXPECT_EQ(engine.set(*processor), (std::vector<pf::String> { "M-06132010-2-book-1" }));
    // A fresh context reads the merged value from the store, not from objects the test's context
    // already holds.
    EXPECT_EQ(KRAnnotation::annotationWithUUID("H1", "book-1", *freshContext())->annotationNote(), "edited elsewhere");
    EXPECT_EQ(dataSource->versionOf(0, "book-1"), "2");
    EXPECT_EQ(engine.server["M-06132010-2-book-1"].version, 2);
    // The sent date did not move with the mismatch, so the key is offered again, now with version
    // 2. It matches, and the value with both highlights becomes version 3.
    EXPECT_EQ(engine.set(*processor), (std::vector<pf::String> { "M-06132010-2-book-1" }));
    EXPECT_EQ(engine.server["M-06132010-2-book-1"].version, 3);

    // The other device recorded version 2 when its own edit was accepted, so version 3 is news to
    // it.
    engine.get(*other.processor);
    auto arrived = KRAnnotation::annotationWithUUID("H2", "book-1", *other.context);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->annotationNote(), "second note");
    // The two highlights and the reading location.
    EXPECT_EQ(KRAnnotation::annotationsForAssetID("book-1", true, *other.context)->size(), 3u);
}

// The global annotation is older than the user annotations here: its date must not be recorded as the user key's
// sent date, or the user key would be sent again and again.
TEST_F(CloudSyncTest, SentDatesAreKeptPerGroup)
{
    dataSource->track("book-1");
    auto reading = insert("book-1");
    reading->setAnnotationType(3);
    // Makes the highlight 30 seconds younger than the reading location, so the two groups have
    // different newest dates.
    pf::Clock::advance(30);
    insert("book-1", "LATER");
    save();
    EXPECT_EQ(engine.set(*processor).size(), 2u);
    EXPECT_EQ(dataSource->lastSent[0]["book-1"].dateValue(), now());
    EXPECT_EQ(dataSource->lastSent[1]["book-1"].dateValue(), *reading->annotationModificationDate());
    // Had the older date been recorded for the user key, its stored maximum would still look newer
    // and the key would come up here again.
    EXPECT_TRUE(engine.set(*processor).empty());
    // The combined view still answers asset to date.
    EXPECT_TRUE(processor->sentMaxModificationDates().isEmpty());
}

TEST_F(CloudSyncTest, AnEmptyValueStillRecordsTheVersion)
{
    dataSource->track("book-1");
    auto transaction = std::make_shared<GVCloudSyncTransaction>(
        GVCloudSyncTransaction::typeGet, "annotations", pf::URL(), std::vector<pf::String>());
    // Starts as true, so a completion that is never called fails the check below just as a wrong
    // answer does.
    bool answer = true;
    // Called directly, because the scripted engine ignores the result passed to the completion.
    processor->transaction(
        transaction, pf::Data("", 0), "M-06132010-2-book-1", "9", false, [&](bool result) { answer = result; });
    EXPECT_FALSE(answer);
    // The version is recorded although the completion reported false; a server still at 9 then has
    // nothing new to deliver for this key.
    EXPECT_EQ(dataSource->versionOf(0, "book-1"), "9");
}

} // namespace
