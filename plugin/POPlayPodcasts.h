#pragma once

#include "platform/assistant/AssistantPlayPodcasts.h"

#include <memory>

// Plays the user's podcasts in the requested episode order, here or on the named devices.
class POPlayPodcasts : public pf::AssistantPlayPodcasts {
public:
    using pf::AssistantPlayPodcasts::performWithCompletion;
    void performWithCompletion(Completion) override;

    // A failed result, or null when the request may go ahead.
    std::shared_ptr<pf::AssistantObject> _validate() const;
    pf::String _playbackRequestIdentifier() const;
};
