/*
 * Hands the statuses and the error to the base result and keeps only the device list itself;
 * absent devices stay absent.
 */
#include "podcasts/Classes/Utility/Routing/MPAssistantExternalDestinationResult.h"

MPAssistantExternalDestinationResult::MPAssistantExternalDestinationResult(MTAssistantReturnStatuses returnStatuses,
    std::optional<pf::OutputDevices> resolvedOutputDevices, pf::ErrorRef error)
    : MPAssistantSendCommandResult(std::move(returnStatuses), std::move(error))
    , m_resolvedOutputDevices(std::move(resolvedOutputDevices))
{
}
