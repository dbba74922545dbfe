#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>

// What a local playback-queue identifier asks for, as MTPlaybackIdentifierUtil reads it back. A new value has both
// numbers 0 and every string null.
class LocalSetPlaybackQueueUrlComponents : public pf::Object {
public:
    // 0 play the user's podcasts, 1 play one podcast, 2 play one station.
    uint64_t commandType() const { return m_commandType; }
    void setCommandType(uint64_t commandType) { m_commandType = commandType; }

    const pf::String& podcastUuid() const { return m_podcastUuid; }
    void setPodcastUuid(const pf::String& podcastUuid) { m_podcastUuid = podcastUuid; }

    const pf::String& podcastOrrinId() const { return m_podcastOrrinId; }
    void setPodcastOrrinId(const pf::String& podcastOrrinId) { m_podcastOrrinId = podcastOrrinId; }

    const pf::String& episodeOrrinId() const { return m_episodeOrrinId; }
    void setEpisodeOrrinId(const pf::String& episodeOrrinId) { m_episodeOrrinId = episodeOrrinId; }

    const pf::String& stationUuid() const { return m_stationUuid; }
    void setStationUuid(const pf::String& stationUuid) { m_stationUuid = stationUuid; }

    // 0 no explicit order, 1 newest first, 2 oldest first.
    int64_t playbackOrder() const { return m_playbackOrder; }
    void setPlaybackOrder(int64_t playbackOrder) { m_playbackOrder = playbackOrder; }

    pf::String className() const override;

private:
    uint64_t m_commandType { 0 };
    pf::String m_podcastUuid;
    pf::String m_podcastOrrinId;
    pf::String m_episodeOrrinId;
    pf::String m_stationUuid;
    int64_t m_playbackOrder { 0 };
};
