/*
 * Carries the show to play together with the options for playing it. The host fills the fields by
 * key and a handler reads them through the getters, which return references into the request for
 * everything but startPlaying, so a reference lasts no longer than the request.
 */
#pragma once

#include "platform/assistant/AssistantCommand.h"
#include "platform/assistant/AssistantPodcastCollection.h"

#include <memory>
#include <vector>

namespace pf {

// A request to play a show from the library or the store.
class AssistantPlayPodcastCollection : public AssistantCommand {
public:
    const std::shared_ptr<AssistantPodcastCollection>& podcastCollection() const { return m_podcastCollection; }
    // The request shares ownership of the show rather than copying it, so later changes to that
    // object are visible through the request.
    void setPodcastCollection(const std::shared_ptr<AssistantPodcastCollection>& podcastCollection)
    {
        m_podcastCollection = podcastCollection;
    }
    const String& episodePlaybackOrder() const { return m_episodePlaybackOrder; }
    void setEpisodePlaybackOrder(const String& episodePlaybackOrder) { m_episodePlaybackOrder = episodePlaybackOrder; }
    const String& assetInfo() const { return m_assetInfo; }
    void setAssetInfo(const String& assetInfo) { m_assetInfo = assetInfo; }
    const std::vector<String>& hashedRouteUIDs() const { return m_hashedRouteUIDs; }
    void setHashedRouteUIDs(const std::vector<String>& hashedRouteUIDs) { m_hashedRouteUIDs = hashedRouteUIDs; }
    bool startPlaying() const { return m_startPlaying; }
    void setStartPlaying(bool startPlaying) { m_startPlaying = startPlaying; }

private:
    // Null until set, so a handler must test it before reading the show's identifier.
    std::shared_ptr<AssistantPodcastCollection> m_podcastCollection;
    // Kept as free text; the setter does not check it against the playback order constants.
    String m_episodePlaybackOrder;
    String m_assetInfo;
    std::vector<String> m_hashedRouteUIDs;
    bool m_startPlaying { false };
};

} // namespace pf
