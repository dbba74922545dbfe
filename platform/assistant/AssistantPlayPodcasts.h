/*
 * Carries an episode order, route identifiers and a start flag, but no show, episode or station,
 * so a handler has to choose what to play itself.
 */
#pragma once

#include "platform/assistant/AssistantCommand.h"

#include <vector>

namespace pf {

// A request to play the user's podcasts in an episode playback order.
class AssistantPlayPodcasts : public AssistantCommand {
public:
    const String& episodePlaybackOrder() const { return m_episodePlaybackOrder; }
    // Any text is stored as given, so a handler must cope with values other than "NewestFirst" and
    // "OldestFirst".
    void setEpisodePlaybackOrder(const String& episodePlaybackOrder) { m_episodePlaybackOrder = episodePlaybackOrder; }
    const std::vector<String>& hashedRouteUIDs() const { return m_hashedRouteUIDs; }
    void setHashedRouteUIDs(const std::vector<String>& hashedRouteUIDs) { m_hashedRouteUIDs = hashedRouteUIDs; }
    bool startPlaying() const { return m_startPlaying; }
    void setStartPlaying(bool startPlaying) { m_startPlaying = startPlaying; }

private:
    String m_episodePlaybackOrder;
    // An empty list is the initial state and cannot be told apart from one set empty.
    std::vector<String> m_hashedRouteUIDs;
    bool m_startPlaying { false };
};

} // namespace pf
