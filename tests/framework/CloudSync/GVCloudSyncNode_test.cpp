/*
 * Checks how one synced value is packed into a property list and read back, and how a transaction
 * describes itself. A node's setters write a dictionary with "DataVersion" and the value under a
 * key spelled like that revision; its getters look up the revision and return the matching entry
 * if the client can read it. Meeting a revision above the client's limit marks the node's key in
 * state shared by the class's static methods, so the order of steps and the choice of keys matter
 * between tests.
 */
#include "framework/CloudSync/GVCloudSyncNode.h"
#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

using pf::String;
using pf::Value;

namespace {

// Builds the stored bytes without going through a node's setters, so a test can feed revisions and
// malformed dictionaries that a node would not write itself.
pf::Data wrapper(const pf::Dictionary& dictionary)
{
    return pf::PropertyList::dataFromValue(dictionary, pf::PropertyList::Format::XML);
}

// Reads up to revision 4 and writes 3, as a newer client would.
class NewerNode : public GVCloudSyncNode {
public:
    // The two limits differ on purpose: a value of revision 4 must be readable although this node
    // writes 3.
    int64_t cloudDataCurrentRevision() const override { return 3; }
    int64_t cloudDataMaxRevision() const override { return 4; }
};

TEST(GVCloudSyncTransaction, DescriptionNamesTypeAndKeys)
{
    struct Case {
        int32_t type;
        std::vector<String> keys;
        std::string suffix;
    };
    // A get reports how many keys it has, here 3, while a set prints the key itself. A type that
    // is neither 1 nor 2 becomes "Unknown", even with no keys at all.
    const Case cases[] = {
        { 1, { "a", "b", "c" }, "type:GET keyCount:3>" },
        { 2, { "only" }, "type:SETonly>" },
        { 7, {}, "type:Unknown>" },
    };
    for (const auto& testCase : cases) {
        GVCloudSyncTransaction transaction(testCase.type, "d", pf::URL::fromString("https://h/x"), testCase.keys);
        std::string text = transaction.description().utf8();
        // The text after "0x" is not fixed from run to run, so just the start and the end are
        // compared. With position 0, rfind is a plain starts-with test.
        EXPECT_EQ(text.rfind("<GVCloudSyncTransaction:0x", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(testCase.suffix)) << text;
    }
}

TEST(GVCloudSyncTransaction, UserInfoIsMadeOnFirstSet)
{
    GVCloudSyncTransaction transaction(1, "d", pf::URL(), {});
    EXPECT_TRUE(transaction.userInfo().isEmpty());
    transaction.setUserInfoValue(Value(3), "n");
    EXPECT_EQ(transaction.userInfoValueForKey("n"), Value(3));
    EXPECT_TRUE(transaction.userInfoValueForKey("other").isNone());
}

TEST(GVCloudSyncNode, WritesTheCurrentRevisionAndReadsItBack)
{
    GVCloudSyncNode node;
    node.setStringValue("hello");
    Value written = pf::PropertyList::valueFromData(node.value());
    // The revision doubles as the name of the value's entry: revision 2 puts "hello" under "2".
    EXPECT_EQ(written.dictionaryValue()["DataVersion"], Value(2));
    EXPECT_EQ(written.dictionaryValue()["2"], Value("hello"));
    EXPECT_EQ(node.stringValue(), String("hello"));
    // A getter for another type gives nothing; the stored text is not converted.
    EXPECT_TRUE(node.numberValue().isNone());
    EXPECT_FALSE(node.arrayValue().has_value());
}

TEST(GVCloudSyncNode, WrapperRevisions)
{
    struct Case {
        const char* name;
        pf::Dictionary wrapper;
        Value expected;
        bool recordsKey;
    };
    // The plain node reads up to revision 2. Revision 3 yields no value and marks the key, while a
    // missing or unusable revision yields no value without marking it. The revision may also be
    // text: "2" finds the same entry as 2.
    const Case cases[] = {
        { "number revision 2", { { "DataVersion", Value(2) }, { "2", Value("two") } }, Value("two"), false },
        { "text revision 2", { { "DataVersion", Value("2") }, { "2", Value("text") } }, Value("text"), false },
        { "revision 1", { { "DataVersion", Value(1) }, { "1", Value(11) } }, Value(11), false },
        { "newer revision 3", { { "DataVersion", Value(3) }, { "3", Value("new") } }, Value(), true },
        { "no revision", { { "0", Value("zero") } }, Value(), false },
        { "revision of another kind", { { "DataVersion", pf::Array { Value(1) } } }, Value(), false },
    };
    for (const auto& testCase : cases) {
        GVCloudSyncNode node;
        // The marks outlive the node, so every case needs its own key; with a shared one, the mark
        // left by revision 3 would make the two cases after it fail.
        String key = String("wrapper-") + String(testCase.name);
        node.setKey(key);
        node.setValue(wrapper(testCase.wrapper));
        EXPECT_EQ(node.objectValue(), testCase.expected) << testCase.name;
        EXPECT_EQ(GVCloudSyncNode::isServerRevisionNewerThanClient(key), testCase.recordsKey) << testCase.name;
    }
}

TEST(GVCloudSyncNode, NewerKeyIsNeverProducedAgain)
{
    GVCloudSyncNode node;
    node.setKey("bookmark-42");
    node.setValue(wrapper({ { "DataVersion", Value(3) }, { "3", Value("x") } }));
    EXPECT_TRUE(node.objectValue().isNone());
    // The mark on "bookmark-42" makes the key builder answer null for it, and the list version
    // drops it: 41, 42, 43 become two keys.
    EXPECT_TRUE(GVCloudSyncNode::keyWithPrefix("bookmark-", "42").isNull());
    EXPECT_EQ(GVCloudSyncNode::keyWithPrefix("bookmark-", "43"), String("bookmark-43"));
    auto keys = GVCloudSyncNode::keysWithPrefix("bookmark-", { "41", "42", "43" });
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(*keys, (std::vector<String> { "bookmark-41", "bookmark-43" }));

    NewerNode newer;
    newer.setKey("newer-1");
    // Revision 4 is above what this node writes but within its maximum, so it is read normally.
    newer.setValue(wrapper({ { "DataVersion", Value(4) }, { "4", Value("four") } }));
    EXPECT_EQ(newer.objectValue(), Value("four"));
}

TEST(GVCloudSyncNode, WrapperRevisionOverride)
{
    struct Case {
        const char* revision;
        int64_t written;
    };
    // The override counts when it is a positive number, even one above the readable maximum, such
    // as 5. Without one, or with "0" or "junk", the node's own revision 2 is written.
    for (const auto& testCase : { Case { nullptr, 2 }, Case { "0", 2 }, Case { "5", 5 }, Case { "junk", 2 } }) {
        GVCloudSyncNode node;
        if (testCase.revision)
            node.setWrapperRevision(testCase.revision);
        node.setNumberValue(Value(7));
        Value written = pf::PropertyList::valueFromData(node.value());
        EXPECT_EQ(written.dictionaryValue()["DataVersion"], Value(testCase.written))
            << (testCase.revision ? testCase.revision : "none");
    }
    NewerNode newer;
    // An empty value leaves out the value entry, so the dictionary keeps just its revision.
    newer.setObjectValue(Value());
    Value written = pf::PropertyList::valueFromData(newer.value());
    EXPECT_EQ(written.dictionaryValue().size(), 1u);
    EXPECT_EQ(written.dictionaryValue()["DataVersion"], Value(3));
}

TEST(GVCloudSyncNode, UnreadableValuesGiveNothing)
{
    // The last sample is a list whose root is an array, so it has no place for a revision.
    for (std::string_view junk :
        { std::string_view(""), std::string_view("not a list"), std::string_view("<plist><array/></plist>") }) {
        GVCloudSyncNode node;
        node.setValue(pf::Data::fromBytes(junk));
        EXPECT_TRUE(node.objectValue().isNone()) << junk;
        EXPECT_TRUE(node.dictionaryValue() == std::nullopt);
    }
}

TEST(GVCloudSyncNode, KeysAndAssetIDs)
{
    EXPECT_EQ(GVCloudSyncNode::keyWithPrefix("p-", String()), String("p-"));
    // No identifiers gives no list at all, which callers must tell apart from an empty one.
    EXPECT_FALSE(GVCloudSyncNode::keysWithPrefix("p-", {}).has_value());
    EXPECT_EQ(GVCloudSyncNode::assetIDForKey("p-123", "p-"), String("123"));
    // Cut by length only: the prefix is not compared.
    EXPECT_EQ(GVCloudSyncNode::assetIDForKey("xy123", "p-"), String("123"));
    EXPECT_EQ(GVCloudSyncNode::assetIDForKey("p-", "p-"), String(""));
}

TEST(GVCloudSyncNode, ServerKeyShorterThanPrefixHasNoAssetID)
{
    // A key of one character cannot hold the seven of "prefix-", so the answer is null. A key
    // exactly as long as its prefix gives an empty string instead.
    EXPECT_TRUE(GVCloudSyncNode::assetIDForKey("p", "prefix-").isNull());
    EXPECT_TRUE(GVCloudSyncNode::assetIDForKey(String(), "p").isNull());
}

TEST(GVCloudSyncNode, Description)
{
    GVCloudSyncNode node;
    node.setKey("k");
    node.setVersion("9");
    node.setValue(pf::Data::fromBytes("abc"));
    std::string text = node.description().utf8();
    // The value is shown by its size, 3 bytes for "abc", and not by its content.
    EXPECT_TRUE(text.ends_with("> {_key:k; _version:9; _value:[3 bytes]}")) << text;
    EXPECT_TRUE(node.hasData());
}

} // namespace
