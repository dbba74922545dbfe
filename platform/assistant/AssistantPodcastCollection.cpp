/*
 * Registers the show class beneath AssistantDomainObject, adding no keys.
 */
#include "platform/assistant/AssistantPodcastCollection.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantPodcastCollection, "AssistantDomainObject")
{
}

} // namespace pf
