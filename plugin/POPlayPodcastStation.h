#pragma once

#include "platform/assistant/AssistantPlayPodcastStation.h"

#include <cstdint>
#include <memory>
#include <vector>

// Plays a station, here or on the named devices.
class POPlayPodcastStation : public pf::AssistantPlayPodcastStation {
public:
    using pf::AssistantPlayPodcastStation::performWithCompletion;
    void performWithCompletion(Completion, const pf::AssistantServiceHelperRef&) override;

    // A plain failure unless at least one identifier is non-empty.
    std::shared_ptr<pf::AssistantObject> _validate(const std::vector<pf::String>& identifiers) const;
    std::vector<pf::String> _playbackRequestIdentifiersWithqueueStatus(uint64_t* queueStatus) const;
};
