/*
 * Carries five per-show choices as one object from the code that picks them to the code that
 * copies them onto a podcast. The setters store what they are given, with no range check and no
 * lock, so a bundle should be filled before it is shared between threads.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>

// A bundle of per-show settings that a show type stands for. Plain values, all zero until set.
class MTShowSettings : public pf::Object {
public:
    bool episodeOrderAscending() const { return m_episodeOrderAscending; }
    void setEpisodeOrderAscending(bool value) { m_episodeOrderAscending = value; }
    int32_t downloadEpisodes() const { return m_downloadEpisodes; }
    void setDownloadEpisodes(int32_t value) { m_downloadEpisodes = value; }
    int64_t deletePlayedEpisodes() const { return m_deletePlayedEpisodes; }
    void setDeletePlayedEpisodes(int64_t value) { m_deletePlayedEpisodes = value; }
    int64_t episodeLimit() const { return m_episodeLimit; }
    void setEpisodeLimit(int64_t value) { m_episodeLimit = value; }
    int64_t updateInterval() const { return m_updateInterval; }
    void setUpdateInterval(int64_t value) { m_updateInterval = value; }

    pf::String className() const override { return "MTShowSettings"; }

private:
    // False means descending; applying the bundle also derives the podcast's playback direction
    // from it.
    bool m_episodeOrderAscending { false };
    int32_t m_downloadEpisodes { 0 };
    int64_t m_deletePlayedEpisodes { 0 };
    int64_t m_episodeLimit { 0 };
    int64_t m_updateInterval { 0 };
};
