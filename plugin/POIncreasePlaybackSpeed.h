#pragma once

#include "platform/assistant/AssistantIncreasePlaybackSpeed.h"

#include <memory>

// Asks the podcast app to play one step faster while it is this device's now-playing application.
class POIncreasePlaybackSpeed : public pf::AssistantIncreasePlaybackSpeed {
public:
    using pf::AssistantIncreasePlaybackSpeed::performWithCompletion;
    void performWithCompletion(Completion) override;

    std::shared_ptr<pf::AssistantObject> _validate() const;
};
