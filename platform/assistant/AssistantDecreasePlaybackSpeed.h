#pragma once

#include "platform/assistant/AssistantCommand.h"

namespace pf {

// A request to play slower.
class AssistantDecreasePlaybackSpeed : public AssistantCommand { };

} // namespace pf
