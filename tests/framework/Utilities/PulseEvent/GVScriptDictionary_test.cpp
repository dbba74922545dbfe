/*
 * Checks GVScriptDictionary as a script sees it, going through WebScriptBridge for reads and
 * assignments. Reads reach the wrapped dictionary, while an assignment raises an exception and
 * leaves the contents alone. The bridge keeps a static record of exceptions, which the fixture
 * clears around each test.
 */
#include "framework/Utilities/GVScriptDictionary.h"

#include <gtest/gtest.h>

namespace {

class ScriptDictionary : public ::testing::Test {
protected:
    // Cleared on both sides, so a record left by other tests cannot break the exact comparison
    // below, and none leaks out.
    void SetUp() override { pf::WebScriptBridge::resetRecord(); }
    void TearDown() override { pf::WebScriptBridge::resetRecord(); }
};

TEST_F(ScriptDictionary, ScriptsReadEveryKeyAndMissingKeysAreUndefined)
{
    GVScriptDictionary shown(pf::Dictionary { { "title", "A Book" }, { "pages", 12 } });
    EXPECT_EQ(pf::WebScriptBridge::scriptRead(shown, "title"), pf::Value("A Book"));
    EXPECT_EQ(pf::WebScriptBridge::scriptRead(shown, "pages"), pf::Value(12));
    EXPECT_TRUE(pf::WebScriptBridge::scriptRead(shown, "missing").isNone());
    // Keys come in the order they were given; sorted, "pages" would be first.
    EXPECT_EQ(shown.attributeKeys(), (std::vector<pf::String> { "title", "pages" }));
    EXPECT_FALSE(GVScriptDictionary::isKeyExcludedFromWebScriptForClass("anything"));
}

TEST_F(ScriptDictionary, EveryAssignmentIsRefusedAsReadOnly)
{
    GVScriptDictionary shown(pf::Dictionary { { "title", "A Book" } });
    // One key exists and one does not, so neither overwriting nor adding is possible.
    for (const char* key : { "title", "new key" }) {
        auto raised = pf::WebScriptBridge::scriptAssign(shown, key, pf::Value("changed"));
        // Must be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(raised) << key;
        EXPECT_EQ(*raised, pf::String(key) + " is readonly");
    }
    EXPECT_EQ(shown.dictionary(), (pf::Dictionary { { "title", "A Book" } }));
    EXPECT_EQ(pf::WebScriptBridge::recordedExceptions(),
        (std::vector<pf::String> { "title is readonly", "new key is readonly" }));
}

TEST_F(ScriptDictionary, WithoutADictionaryEverythingIsUndefined)
{
    GVScriptDictionary empty;
    EXPECT_TRUE(pf::WebScriptBridge::scriptRead(empty, "title").isNone());
    EXPECT_TRUE(empty.attributeKeys().empty());
    GVScriptDictionary one(pf::Dictionary { { "k", "v" } });
    // The address differs from run to run, so only the fixed text around it is compared.
    EXPECT_TRUE(one.description().hasPrefix("<GVScriptDictionary: 0x")) << one.description();
    EXPECT_TRUE(one.description().contains("> Dictionary:")) << one.description();
    EXPECT_TRUE(one.description().contains("k")) << one.description();
}

} // namespace
