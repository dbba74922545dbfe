/*
 * Carries the station to play, the route identifiers and the start flag from the host to a
 * handler. Unlike the request for a show, it has no episode playback order or asset information.
 */
#pragma once

#include "platform/assistant/AssistantCommand.h"
#include "platform/assistant/AssistantPodcastStation.h"

#include <memory>
#include <vector>

namespace pf {

// A request to play a station.
class AssistantPlayPodcastStation : public AssistantCommand {
public:
    const std::shared_ptr<AssistantPodcastStation>& station() const { return m_station; }
    void setStation(const std::shared_ptr<AssistantPodcastStation>& station) { m_station = station; }
    const std::vector<String>& hashedRouteUIDs() const { return m_hashedRouteUIDs; }
    void setHashedRouteUIDs(const std::vector<String>& hashedRouteUIDs) { m_hashedRouteUIDs = hashedRouteUIDs; }
    bool startPlaying() const { return m_startPlaying; }
    void setStartPlaying(bool startPlaying) { m_startPlaying = startPlaying; }

private:
    // Shared with whoever set it, and null until then, so test it before use.
    std::shared_ptr<AssistantPodcastStation> m_station;
    std::vector<String> m_hashedRouteUIDs;
    // False unless the request sets it, so leaving the key out and sending false look the same to
    // a handler.
    bool m_startPlaying { false };
};

} // namespace pf
