#pragma once

#include "platform/assistant/AssistantPlayPodcastCollection.h"

#include <cstdint>
#include <memory>
#include <vector>

// Plays a show from the user's library or from the store, here or on the named devices.
class POPlayPodcastCollection : public pf::AssistantPlayPodcastCollection {
public:
    using pf::AssistantPlayPodcastCollection::performWithCompletion;
    void performWithCompletion(Completion, const pf::AssistantServiceHelperRef&) override;

    // A plain failure unless at least one identifier is non-empty.
    std::shared_ptr<pf::AssistantObject> _validate(const std::vector<pf::String>& identifiers) const;
    // Sets the flag for a store show and the queue status when the library's builder reports one.
    std::vector<pf::String> _playbackQueueIdentifiers(bool* isRemoteStorePlayback, uint64_t* queueStatus) const;
};
