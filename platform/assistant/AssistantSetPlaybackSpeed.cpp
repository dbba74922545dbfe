/*
 * Registers the request for a given speed, whose single key "scalingFactor" carries the speed as a
 * double.
 */
#include "platform/assistant/AssistantSetPlaybackSpeed.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantSetPlaybackSpeed, "AssistantCommand")
{
    builder.property(
        "scalingFactor", &AssistantSetPlaybackSpeed::scalingFactor, &AssistantSetPlaybackSpeed::setScalingFactor);
}

} // namespace pf
