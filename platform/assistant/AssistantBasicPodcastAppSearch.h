/*
 * Holds the parameters of one podcast app search as plain values: setters overwrite, getters read
 * back, and nothing is checked or adjusted on the way in.
 */
#pragma once

#include "platform/assistant/AssistantCommand.h"

#include <cstdint>

namespace pf {

// A search of the podcast app's shows and stations by name; maxResults 0 or less means no limit.
class AssistantBasicPodcastAppSearch : public AssistantCommand {
public:
    const String& query() const { return m_query; }
    void setQuery(const String& query) { m_query = query; }
    int64_t maxResults() const { return m_maxResults; }
    void setMaxResults(int64_t maxResults) { m_maxResults = maxResults; }
    bool acceptPodcastCollections() const { return m_acceptPodcastCollections; }
    void setAcceptPodcastCollections(bool acceptPodcastCollections)
    {
        m_acceptPodcastCollections = acceptPodcastCollections;
    }
    bool acceptPodcastStations() const { return m_acceptPodcastStations; }
    void setAcceptPodcastStations(bool acceptPodcastStations) { m_acceptPodcastStations = acceptPodcastStations; }

private:
    String m_query;
    // Starts at 0, so a search whose maxResults is never set has no limit.
    int64_t m_maxResults { 0 };
    // Both accept flags start false, so a kind of result counts as wanted only after its flag has
    // been set.
    bool m_acceptPodcastCollections { false };
    bool m_acceptPodcastStations { false };
};

} // namespace pf
