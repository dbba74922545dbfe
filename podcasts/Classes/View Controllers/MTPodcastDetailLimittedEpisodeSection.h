#pragma once

#include "podcasts/Classes/View Controllers/MTPodcastDetailEpisodeSection.h"

// The first section of the unplayed tab: its title follows the podcast's resolved episode limit.
class MTPodcastDetailLimittedEpisodeSection : public MTPodcastDetailEpisodeSection {
public:
    static std::shared_ptr<MTPodcastDetailLimittedEpisodeSection> create();

    int64_t episodeLimitResolvedValue() const { return m_episodeLimitResolvedValue; }
    void setEpisodeLimitResolvedValue(int64_t limit) { m_episodeLimitResolvedValue = limit; }
    pf::String title() const override;

    pf::String className() const override { return "MTPodcastDetailLimittedEpisodeSection"; }

private:
    MTPodcastDetailLimittedEpisodeSection() = default;
    int64_t m_episodeLimitResolvedValue { 0 };
};
