/*
 * Stores the statuses and the error side by side, without checking one against the other.
 */
#include "podcasts/Classes/Utility/Routing/MPAssistantSendCommandResult.h"

MPAssistantSendCommandResult::MPAssistantSendCommandResult(MTAssistantReturnStatuses returnStatuses, pf::ErrorRef error)
    : m_returnStatuses(std::move(returnStatuses))
    , m_error(std::move(error))
{
}
