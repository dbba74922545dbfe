/*
 * Registers the request to play slower, which adds no properties to AssistantCommand.
 */
#include "platform/assistant/AssistantDecreasePlaybackSpeed.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantDecreasePlaybackSpeed, "AssistantCommand")
{
}

} // namespace pf
