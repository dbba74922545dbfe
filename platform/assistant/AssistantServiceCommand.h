#pragma once

#include "platform/assistant/AssistantServiceHelper.h"
#include "platform/foundation/Dictionary.h"

#include <functional>

namespace pf {

// The protocol of a command the host can perform: it answers once, through the completion, with the dictionary of
// one result object. A command implements one of the two operations; the host calls the one with the helper.
class AssistantServiceCommand {
public:
    static constexpr const char* protocolName = "AssistantServiceCommand";
    using Completion = std::function<void(Dictionary)>;

    virtual ~AssistantServiceCommand() = default;

    // Missing, the command is not handled: it answers a failure saying so.
    virtual void performWithCompletion(Completion);
    virtual void performWithCompletion(Completion completion, const AssistantServiceHelperRef&)
    {
        performWithCompletion(std::move(completion));
    }
};

} // namespace pf
