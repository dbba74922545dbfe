#pragma once

#include "platform/assistant/AssistantSetPlaybackSpeed.h"

#include <memory>

// Sets the podcast app's playback speed while it is this device's now-playing application.
class POSetPlaybackSpeed : public pf::AssistantSetPlaybackSpeed {
public:
    using pf::AssistantSetPlaybackSpeed::performWithCompletion;
    void performWithCompletion(Completion) override;

    std::shared_ptr<pf::AssistantObject> _validate() const;
};
