/*
 * Supplies the fallback answer for commands that do not override performWithCompletion; the form
 * taking a helper forwards here by default.
 */
#include "platform/assistant/AssistantServiceCommand.h"

#include "platform/assistant/AssistantCommandFailed.h"

namespace pf {

void AssistantServiceCommand::performWithCompletion(Completion completion)
{
    // Calling an empty std::function throws, so a caller that passes no completion gets no answer.
    if (completion)
        completion(AssistantCommandFailed::commandFailedWithReason("The command is not handled")->dictionary());
}

} // namespace pf
