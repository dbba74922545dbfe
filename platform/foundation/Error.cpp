/*
 * Builds shared, immutable errors and their texts; description embeds localizedDescription, so a
 * custom message shows up in both.
 */
#include "platform/foundation/Error.h"

namespace pf {

Error::Error(const String& domain, int64_t code, const Dictionary& userInfo)
    : m_domain(domain)
    , m_code(code)
    , m_userInfo(userInfo)
{
}

ErrorRef Error::make(const String& domain, int64_t code, const Dictionary& userInfo)
{
    return std::make_shared<const Error>(domain, code, userInfo);
}

String Error::localizedDescription() const
{
    // A description of another type is passed over. Domain "net" and code 5 then give "The
    // operation could not be completed. (net error 5.)".
    if (auto* description = m_userInfo.get(LocalizedDescriptionKey); description && description->isString())
        return description->stringValue();
    return String("The operation could not be completed. (") + m_domain + " error " + String::number(m_code) + ".)";
}

String Error::description() const
{
    return String("Error Domain=") + m_domain + " Code=" + String::number(m_code) + " \"" + localizedDescription()
        + "\"";
}

// User info compares by content, regardless of insertion order.
bool operator==(const Error& a, const Error& b)
{
    return a.m_domain == b.m_domain && a.m_code == b.m_code && a.m_userInfo == b.m_userInfo;
}

} // namespace pf
