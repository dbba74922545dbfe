#pragma once

#include "platform/assistant/AssistantObject.h"
#include "platform/assistant/AssistantServiceCommand.h"

namespace pf {

// The base of the assistant's requests. The host creates one by class name, sets its properties by key and
// performs it; handler classes override performWithCompletion.
class AssistantCommand : public AssistantObject, public AssistantServiceCommand {
public:
    // The request's reference identifier.
    const String& refId() const { return m_refId; }
    void setRefId(const String& refId) { m_refId = refId; }

private:
    String m_refId;
};

} // namespace pf
