#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/KeyValueCoding.h"

#include <optional>
#include <vector>

namespace pf {

// A native object shown to the scripts of a web page: scripts read the keys it does not exclude and assign through
// its setValueForKey.
class WebScriptObject : public KeyValueCoding {
public:
    virtual std::vector<String> attributeKeys() const = 0;
    // Keys are hidden from scripts unless the object says otherwise.
    virtual bool isKeyExcludedFromWebScript(const String&) const { return true; }
};

// Recorded stand-in for a web view's script bridge. Native code called from a script raises a script exception with
// throwException; the script that made the call gets it. scriptRead and scriptAssign play a script's accesses.
// Every exception is recorded, in order, for tests. Any thread; a script access runs on the calling thread.
class WebScriptBridge {
public:
    static void throwException(const String& message);

    // The object's value, or undefined (the none value) when the key is excluded or has no value.
    static Value scriptRead(const WebScriptObject&, const String& key);
    // Nullopt when the assignment went through; else the text of the exception the script got.
    static std::optional<String> scriptAssign(WebScriptObject&, const String& key, const Value&);

    static std::vector<String> recordedExceptions();
    static void resetRecord();
};

} // namespace pf
