#pragma once

#include "platform/assistant/AssistantObject.h"
#include "platform/foundation/URL.h"

namespace pf {

// An item the assistant talks about, named by an identifier URL whose host says where the item lives ("device":
// the user's library, "store": the store catalogue) and whose last path component identifies it there.
class AssistantDomainObject : public AssistantObject {
public:
    const URL& identifier() const { return m_identifier; }
    void setIdentifier(const URL& identifier) { m_identifier = identifier; }
    const String& title() const { return m_title; }
    void setTitle(const String& title) { m_title = title; }

private:
    URL m_identifier;
    String m_title;
};

} // namespace pf
