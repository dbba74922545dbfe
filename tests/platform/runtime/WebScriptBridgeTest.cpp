/*
 * Checks what a script sees when it reads and assigns keys through WebScriptBridge. Shown supplies
 * an excluded key, a missing key and a failing setter, and Quiet swaps in a setter that succeeds.
 * Recorded exceptions belong to the bridge and not to an object, so the test that reads them
 * resets the record first.
 */
#include "platform/runtime/WebScriptBridge.h"

#include <gtest/gtest.h>

namespace {

using pf::String;
using pf::Value;
using pf::WebScriptBridge;

// An object that hides one key and raises twice on every assignment.
struct Shown : pf::WebScriptObject {
    // Answers the key itself, so "secret" has a value here too and reads as none purely because of
    // its exclusion.
    Value valueForKey(const String& key) const override { return key == String("none") ? Value() : Value(key); }
    void setValueForKey(const Value&, const String& key) override
    {
        // Returns to the caller, so the second exception below is raised as well.
        WebScriptBridge::throwException(key + " first");
        WebScriptBridge::throwException(key + " second");
    }
    std::vector<String> attributeKeys() const override { return { "a", "secret" }; }
    bool isKeyExcludedFromWebScript(const String& key) const override { return key == String("secret"); }
};

struct Quiet : Shown {
    void setValueForKey(const Value&, const String&) override { }
};

TEST(WebScriptBridge, ExcludedAndMissingKeysReadAsUndefined)
{
    Shown shown;
    EXPECT_EQ(WebScriptBridge::scriptRead(shown, "a"), Value("a"));
    EXPECT_TRUE(WebScriptBridge::scriptRead(shown, "secret").isNone());
    EXPECT_TRUE(WebScriptBridge::scriptRead(shown, "none").isNone());
}

TEST(WebScriptBridge, TheScriptGetsTheFirstExceptionAndAllAreRecorded)
{
    WebScriptBridge::resetRecord();
    Shown shown;
    EXPECT_EQ(WebScriptBridge::scriptAssign(shown, "k", Value(1)), String("k first"));
    Quiet quiet;
    // No result here also shows that the exceptions of the previous assignment are not left
    // pending.
    EXPECT_EQ(WebScriptBridge::scriptAssign(quiet, "k", Value(1)), std::nullopt);
    // With no assignment under way, the exception goes to the record alone.
    WebScriptBridge::throwException("outside a script");
    EXPECT_EQ(
        WebScriptBridge::recordedExceptions(), (std::vector<String> { "k first", "k second", "outside a script" }));
    WebScriptBridge::resetRecord();
    EXPECT_TRUE(WebScriptBridge::recordedExceptions().empty());
}

} // namespace
