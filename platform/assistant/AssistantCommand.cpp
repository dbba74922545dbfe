/*
 * Registers the base of the requests, declaring its conformance to the command protocol and its
 * refId key once for the request classes registered beneath it.
 */
#include "platform/assistant/AssistantCommand.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantCommand, "AssistantObject")
{
    builder.conformsTo(AssistantServiceCommand::protocolName)
        .property("refId", &AssistantCommand::refId, &AssistantCommand::setRefId);
}

} // namespace pf
