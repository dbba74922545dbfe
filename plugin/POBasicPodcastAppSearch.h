#pragma once

#include "platform/assistant/AssistantBasicPodcastAppSearch.h"

#include <memory>
#include <vector>

namespace pf {
class AssistantDomainObject;
}

class POPodcastModelObject;

// Finds the shows and stations of the podcast library snapshot whose titles contain the query. A request without a
// query finds nothing: the lists it asks for come back empty.
class POBasicPodcastAppSearch : public pf::AssistantBasicPodcastAppSearch {
public:
    void performWithCompletion(Completion) override;

    static std::vector<std::shared_ptr<pf::AssistantDomainObject>> modelObjectsAsSAMPCollections(
        const std::vector<std::shared_ptr<POPodcastModelObject>>&);

    void _validate() { }
    void _perform() { }
};
