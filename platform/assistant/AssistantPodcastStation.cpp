/*
 * Registers the station class beneath AssistantDomainObject, adding no keys.
 */
#include "platform/assistant/AssistantPodcastStation.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantPodcastStation, "AssistantDomainObject")
{
}

} // namespace pf
