#pragma once

#include "platform/nowplaying/OutputDevice.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantSendCommandResult.h"

// The outcome of a send to an external destination, with the output devices its search found.
class MPAssistantExternalDestinationResult : public MPAssistantSendCommandResult {
public:
    MPAssistantExternalDestinationResult(MTAssistantReturnStatuses returnStatuses,
        std::optional<pf::OutputDevices> resolvedOutputDevices, pf::ErrorRef error);

    // Absent when no search ran.
    const std::optional<pf::OutputDevices>& resolvedOutputDevices() const { return m_resolvedOutputDevices; }

    pf::String className() const override { return "MPAssistantExternalDestinationResult"; }

private:
    std::optional<pf::OutputDevices> m_resolvedOutputDevices;
};

using MPAssistantExternalDestinationResultRef = std::shared_ptr<MPAssistantExternalDestinationResult>;
