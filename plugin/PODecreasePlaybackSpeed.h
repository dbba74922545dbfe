#pragma once

#include "platform/assistant/AssistantDecreasePlaybackSpeed.h"

#include <memory>

// Asks the podcast app to play one step slower while it is this device's now-playing application.
class PODecreasePlaybackSpeed : public pf::AssistantDecreasePlaybackSpeed {
public:
    using pf::AssistantDecreasePlaybackSpeed::performWithCompletion;
    void performWithCompletion(Completion) override;

    std::shared_ptr<pf::AssistantObject> _validate() const;
};
