/*
 * Builds and throws exceptions, with the what() text composed up front.
 */
#include "platform/foundation/Exception.h"

namespace pf {

Exception::Exception(const String& name, const String& reason, const Dictionary& userInfo)
    : m_name(name)
    , m_reason(reason)
    , m_userInfo(userInfo)
    , m_what(name.utf8() + ": " + reason.utf8())
{
}

void Exception::raise(const String& name, const String& reason, const Dictionary& userInfo)
{
    throw Exception(name, reason, userInfo);
}

// Reached when a PF_ASSERT_PARAM check fails; a null condition text is shown as empty.
void throwInvalidParameter(const char* conditionText)
{
    throw Exception(InternalInconsistencyException,
        String("Invalid parameter not satisfying: ") + String(conditionText ? conditionText : ""));
}

} // namespace pf
