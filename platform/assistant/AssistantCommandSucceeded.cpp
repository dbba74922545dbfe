/*
 * Registers the success result and creates it; it adds no properties, so the class name alone
 * carries the answer.
 */
#include "platform/assistant/AssistantCommandSucceeded.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantCommandSucceeded, "AssistantObject")
{
}

std::shared_ptr<AssistantCommandSucceeded> AssistantCommandSucceeded::commandSucceeded()
{
    return std::make_shared<AssistantCommandSucceeded>();
}

} // namespace pf
