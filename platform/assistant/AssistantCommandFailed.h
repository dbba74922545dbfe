#pragma once

#include "platform/assistant/AssistantObject.h"

#include <memory>
#include <optional>

namespace pf {

// The result of a request that failed: plainly, with one of the assistant's error codes, or with a reason. Its
// dictionary holds "errorCode" and "reason" only when they are set.
class AssistantCommandFailed : public AssistantObject {
public:
    static std::shared_ptr<AssistantCommandFailed> commandFailed();
    static std::shared_ptr<AssistantCommandFailed> commandFailedWithErrorCode(int64_t errorCode);
    static std::shared_ptr<AssistantCommandFailed> commandFailedWithReason(const String& reason);

    std::optional<int64_t> errorCode() const { return m_errorCode; }
    void setErrorCode(std::optional<int64_t> errorCode) { m_errorCode = errorCode; }
    const String& reason() const { return m_reason; }
    void setReason(const String& reason) { m_reason = reason; }

private:
    std::optional<int64_t> m_errorCode;
    String m_reason;
};

} // namespace pf
