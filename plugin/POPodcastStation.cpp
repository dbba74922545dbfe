/*
 * Gives the base class's SAMPCollection what it needs for a station: an empty station object and
 * the scheme of its identifier.
 */
#include "plugin/POPodcastStation.h"

#include "platform/assistant/AssistantPodcastStation.h"
#include "platform/runtime/ClassRegistry.h"

std::shared_ptr<pf::AssistantDomainObject> POPodcastStation::newSAMPObject() const
{
    return std::make_shared<pf::AssistantPodcastStation>();
}

pf::String POPodcastStation::uriScheme() const
{
    return "x-sampcollection-podcaststation";
}

PF_REGISTER_CLASS(POPodcastStation, "POPodcastModelObject")
{
}
