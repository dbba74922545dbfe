/*
 * Plays a script's reads and assignments on a native object and passes exceptions back.
 * scriptAssign points the thread's pendingException at a local variable; if the object's setter
 * calls throwException, that fills the variable, which scriptAssign returns. The list of
 * exceptions is shared by all threads under recordLock.
 */
#include "platform/runtime/WebScriptBridge.h"

#include <mutex>

namespace pf {

namespace {

    std::mutex recordLock;
    std::vector<String>& record()
    {
        static std::vector<String> exceptions;
        return exceptions;
    }

    // The exception raised during the current thread's script access, if any.
    thread_local std::optional<String>* pendingException = nullptr;

} // namespace

void WebScriptBridge::throwException(const String& message)
{
    {
        std::lock_guard guard(recordLock);
        record().push_back(message);
    }
    // The script gets only the first exception of an assignment; later ones are just recorded.
    if (pendingException && !*pendingException)
        *pendingException = message;
}

Value WebScriptBridge::scriptRead(const WebScriptObject& object, const String& key)
{
    if (object.isKeyExcludedFromWebScript(key))
        return Value();
    Value value = object.valueForKey(key);
    return value.isNone() ? Value() : value;
}

std::optional<String> WebScriptBridge::scriptAssign(WebScriptObject& object, const String& key, const Value& value)
{
    std::optional<String> raised;
    // A setter may cause another assignment; restoring the outer target sends later exceptions to
    // the enclosing one.
    std::optional<String>* outer = pendingException;
    pendingException = &raised;
    object.setValueForKey(value, key);
    pendingException = outer;
    return raised;
}

std::vector<String> WebScriptBridge::recordedExceptions()
{
    std::lock_guard guard(recordLock);
    return record();
}

void WebScriptBridge::resetRecord()
{
    std::lock_guard guard(recordLock);
    record().clear();
}

} // namespace pf
