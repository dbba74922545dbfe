#pragma once

#include "platform/assistant/AssistantCommand.h"

namespace pf {

// A request to play at a given speed (1 is the normal speed).
class AssistantSetPlaybackSpeed : public AssistantCommand {
public:
    double scalingFactor() const { return m_scalingFactor; }
    void setScalingFactor(double scalingFactor) { m_scalingFactor = scalingFactor; }

private:
    double m_scalingFactor { 0 };
};

} // namespace pf
