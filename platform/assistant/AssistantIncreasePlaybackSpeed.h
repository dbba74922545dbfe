#pragma once

#include "platform/assistant/AssistantCommand.h"

namespace pf {

// A request to play faster.
class AssistantIncreasePlaybackSpeed : public AssistantCommand { };

} // namespace pf
