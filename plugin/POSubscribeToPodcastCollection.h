#pragma once

#include "platform/assistant/AssistantSubscribeToPodcastCollection.h"

#include <cstdint>
#include <memory>

// Subscribes the podcast app, here or on the named device, to a show from the store.
class POSubscribeToPodcastCollection : public pf::AssistantSubscribeToPodcastCollection {
public:
    using pf::AssistantSubscribeToPodcastCollection::performWithCompletion;
    void performWithCompletion(Completion, const pf::AssistantServiceHelperRef&) override;

    std::shared_ptr<pf::AssistantObject> _validate() const;
    pf::String _subscribeRequestIdentifier() const;
    static std::shared_ptr<pf::AssistantObject> _commandStatusForRemoteStatus(uint32_t status, uint32_t remoteError);
};
