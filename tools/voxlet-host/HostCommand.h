#pragma once

#include "platform/assistant/AssistantServiceCommand.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A command object made by class name, with its request properties set by key.
class HostCommand {
public:
    using Arguments = std::vector<std::pair<std::string, std::string>>;

    // Null with a one-line reason when the class is unknown, is no command, or a property does not take its value.
    // The request dictionary's entries are set first, then the KEY=VALUE arguments in order.
    static std::shared_ptr<HostCommand> create(
        const std::string& className, const pf::Dictionary& request, const Arguments&, std::string& error);

    // Performs the command once; the completion receives its answer.
    void perform(pf::AssistantServiceCommand::Completion);

private:
    HostCommand(pf::ObjectRef object, pf::AssistantServiceCommand& command)
        : m_object(std::move(object))
        , m_command(command)
    {
    }
    static bool setProperty(pf::Object&, const std::string& key, const pf::Value&, const std::string* text,
        const std::string& className, std::string& error);

    pf::ObjectRef m_object;
    pf::AssistantServiceCommand& m_command;
};
