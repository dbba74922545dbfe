/*
 * Supplies the two show-specific pieces, an empty domain object and an identifier scheme, from
 * which the base class's SAMPCollection builds the assistant's show object.
 */
#include "plugin/POPodcastCollection.h"

#include "platform/assistant/AssistantPodcastCollection.h"
#include "platform/runtime/ClassRegistry.h"

std::shared_ptr<pf::AssistantDomainObject> POPodcastCollection::newSAMPObject() const
{
    return std::make_shared<pf::AssistantPodcastCollection>();
}

pf::String POPodcastCollection::uriScheme() const
{
    return "x-sampcollection-podcast";
}

PF_REGISTER_CLASS(POPodcastCollection, "POPodcastModelObject")
{
}
