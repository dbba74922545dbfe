/*
 * Carries the show to subscribe to, one route identifier and the asset information from the host
 * to a handler. It has no start flag, since nothing is to be played.
 */
#pragma once

#include "platform/assistant/AssistantCommand.h"
#include "platform/assistant/AssistantPodcastCollection.h"

#include <memory>

namespace pf {

// A request to subscribe to a show.
class AssistantSubscribeToPodcastCollection : public AssistantCommand {
public:
    const std::shared_ptr<AssistantPodcastCollection>& podcastCollection() const { return m_podcastCollection; }
    // Takes a share in the show object instead of copying it; null is accepted and leaves the
    // request without a show.
    void setPodcastCollection(const std::shared_ptr<AssistantPodcastCollection>& podcastCollection)
    {
        m_podcastCollection = podcastCollection;
    }
    const String& hashedRouteUID() const { return m_hashedRouteUID; }
    void setHashedRouteUID(const String& hashedRouteUID) { m_hashedRouteUID = hashedRouteUID; }
    const String& assetInfo() const { return m_assetInfo; }
    void setAssetInfo(const String& assetInfo) { m_assetInfo = assetInfo; }

private:
    // Null until set, so a handler must test it before asking for the show's identifier.
    std::shared_ptr<AssistantPodcastCollection> m_podcastCollection;
    String m_hashedRouteUID;
    String m_assetInfo;
};

} // namespace pf
