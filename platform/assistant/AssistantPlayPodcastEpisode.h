/*
 * Carries the episode to play and the options for playing it, from the host that sets them by key
 * to the handler that reads them. No field is checked against another.
 */
#pragma once

#include "platform/assistant/AssistantCommand.h"
#include "platform/assistant/AssistantDomainObject.h"

#include <memory>
#include <vector>

namespace pf {

// A request to play one episode.
class AssistantPlayPodcastEpisode : public AssistantCommand {
public:
    const std::shared_ptr<AssistantDomainObject>& podcastEpisode() const { return m_podcastEpisode; }
    // Shares ownership of the episode object with the caller; passing null clears it.
    void setPodcastEpisode(const std::shared_ptr<AssistantDomainObject>& podcastEpisode)
    {
        m_podcastEpisode = podcastEpisode;
    }
    const String& assetInfo() const { return m_assetInfo; }
    void setAssetInfo(const String& assetInfo) { m_assetInfo = assetInfo; }
    const std::vector<String>& hashedRouteUIDs() const { return m_hashedRouteUIDs; }
    void setHashedRouteUIDs(const std::vector<String>& hashedRouteUIDs) { m_hashedRouteUIDs = hashedRouteUIDs; }
    bool startPlaying() const { return m_startPlaying; }
    void setStartPlaying(bool startPlaying) { m_startPlaying = startPlaying; }

private:
    // Null until set. The general domain object type is used, so the type does not prove that the
    // item is an episode.
    std::shared_ptr<AssistantDomainObject> m_podcastEpisode;
    String m_assetInfo;
    std::vector<String> m_hashedRouteUIDs;
    bool m_startPlaying { false };
};

} // namespace pf
