/*
 * Registers the search's answer class by name as a service command and creates the empty instances
 * that the search fills.
 */
#include "plugin/POBasicPodcastAppSearchCompleted.h"

#include "platform/runtime/ClassRegistry.h"

PF_REGISTER_CLASS(POBasicPodcastAppSearchCompleted, "AssistantBasicPodcastAppSearchCompleted")
{
    builder.conformsTo(pf::AssistantServiceCommand::protocolName);
}

std::shared_ptr<POBasicPodcastAppSearchCompleted> POBasicPodcastAppSearchCompleted::create()
{
    return std::make_shared<POBasicPodcastAppSearchCompleted>();
}
