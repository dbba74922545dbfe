/*
 * Registers the request to play faster, which adds no properties to AssistantCommand.
 */
#include "platform/assistant/AssistantIncreasePlaybackSpeed.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantIncreasePlaybackSpeed, "AssistantCommand")
{
}

} // namespace pf
