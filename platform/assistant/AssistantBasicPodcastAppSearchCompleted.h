#pragma once

#include "platform/assistant/AssistantDomainObject.h"

#include <memory>
#include <optional>
#include <vector>

namespace pf {

// The result of a search of the podcast app: the shows and the stations found, each list present only when the
// search looked for it.
class AssistantBasicPodcastAppSearchCompleted : public AssistantObject {
public:
    using DomainObjects = std::vector<std::shared_ptr<AssistantDomainObject>>;

    static std::shared_ptr<AssistantBasicPodcastAppSearchCompleted> create();

    const std::optional<DomainObjects>& podcastCollections() const { return m_podcastCollections; }
    void setPodcastCollections(std::optional<DomainObjects> objects) { m_podcastCollections = std::move(objects); }
    const std::optional<DomainObjects>& podcastStations() const { return m_podcastStations; }
    void setPodcastStations(std::optional<DomainObjects> objects) { m_podcastStations = std::move(objects); }

private:
    std::optional<DomainObjects> m_podcastCollections;
    std::optional<DomainObjects> m_podcastStations;
};

} // namespace pf
