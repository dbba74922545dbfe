#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <optional>

// Return statuses of a send: unsigned 32-bit statuses of the service (0 handled), absent when no reply came.
using MTAssistantReturnStatuses = std::optional<pf::Array>;

// The outcome of one routed command: the statuses of the reply and the error, if any.
class MPAssistantSendCommandResult : public pf::Object {
public:
    MPAssistantSendCommandResult(MTAssistantReturnStatuses returnStatuses, pf::ErrorRef error);

    const MTAssistantReturnStatuses& returnStatuses() const { return m_returnStatuses; }
    const pf::ErrorRef& error() const { return m_error; }

    pf::String className() const override { return "MPAssistantSendCommandResult"; }

private:
    MTAssistantReturnStatuses m_returnStatuses;
    pf::ErrorRef m_error;
};

using MPAssistantSendCommandResultRef = std::shared_ptr<MPAssistantSendCommandResult>;
