/*
 * Registers the failure result and builds its three forms; the two specific ones start from the
 * plain one and set a single field.
 */
#include "platform/assistant/AssistantCommandFailed.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantCommandFailed, "AssistantObject")
{
    builder.property("errorCode", &AssistantCommandFailed::errorCode, &AssistantCommandFailed::setErrorCode)
        .property("reason", &AssistantCommandFailed::reason, &AssistantCommandFailed::setReason);
}

std::shared_ptr<AssistantCommandFailed> AssistantCommandFailed::commandFailed()
{
    return std::make_shared<AssistantCommandFailed>();
}

std::shared_ptr<AssistantCommandFailed> AssistantCommandFailed::commandFailedWithErrorCode(int64_t errorCode)
{
    // The reason is left unset, so code 1502 gives a dictionary with "errorCode" 1502 and no
    // "reason".
    auto result = commandFailed();
    result->setErrorCode(errorCode);
    return result;
}

std::shared_ptr<AssistantCommandFailed> AssistantCommandFailed::commandFailedWithReason(const String& reason)
{
    // The error code stays nullopt here, so readers must not expect a code beside a reason.
    auto result = commandFailed();
    result->setReason(reason);
    return result;
}

} // namespace pf
