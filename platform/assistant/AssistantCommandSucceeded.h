#pragma once

#include "platform/assistant/AssistantObject.h"

#include <memory>

namespace pf {

// The result of a request carried out; its dictionary is { "class": "AssistantCommandSucceeded" }.
class AssistantCommandSucceeded : public AssistantObject {
public:
    static std::shared_ptr<AssistantCommandSucceeded> commandSucceeded();
};

} // namespace pf
