#pragma once

#include "platform/assistant/AssistantPlayPodcastEpisode.h"

#include <memory>

// Plays one episode from the store, here or on the named devices.
class POPlayPodcastEpisode : public pf::AssistantPlayPodcastEpisode {
public:
    using pf::AssistantPlayPodcastEpisode::performWithCompletion;
    void performWithCompletion(Completion, const pf::AssistantServiceHelperRef&) override;

    std::shared_ptr<pf::AssistantObject> _validate() const;
    pf::String _playbackRequestIdentifier() const;
};
