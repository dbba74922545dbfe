/*
 * Plugs a show's kind of domain object and its identifier scheme into the conversion that
 * POPodcastModelObject carries out for its subclasses.
 */
#pragma once

#include "plugin/POPodcastModelObject.h"

// A show of the snapshot.
class POPodcastCollection : public POPodcastModelObject {
public:
    using POPodcastModelObject::POPodcastModelObject;

    std::shared_ptr<pf::AssistantDomainObject> newSAMPObject() const override;
    pf::String uriScheme() const override;
    pf::String className() const override { return "POPodcastCollection"; }
};
