/*
 * Records a handler's request for a fresh sync, for the host to read afterwards.
 */
#include "platform/assistant/AssistantSyncBeginInfo.h"

namespace pf {

void AssistantSyncBeginInfo::resetWithValidity(const String& validity)
{
    // Nothing sets this back to false, and a second reset only replaces the validity.
    m_wasReset = true;
    m_resetValidity = validity;
}

String AssistantSyncBeginInfo::className() const
{
    return "AssistantSyncBeginInfo";
}

} // namespace pf
