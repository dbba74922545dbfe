#pragma once

#include "platform/assistant/AssistantDomainObject.h"

#include <memory>

namespace pf {

// One change of a vocabulary sync, as the handler fills it in: the anchor that follows it (null: no further
// change), whether the object was deleted, and the object (none for a change that has none).
class AssistantSyncChangeInfo : public AssistantObject {
public:
    const String& postAnchor() const { return m_postAnchor; }
    void setPostAnchor(const String& postAnchor) { m_postAnchor = postAnchor; }
    bool isDelete() const { return m_isDelete; }
    void setIsDelete(bool isDelete) { m_isDelete = isDelete; }
    const std::shared_ptr<AssistantDomainObject>& object() const { return m_object; }
    void setObject(const std::shared_ptr<AssistantDomainObject>& object) { m_object = object; }

private:
    String m_postAnchor;
    bool m_isDelete { false };
    std::shared_ptr<AssistantDomainObject> m_object;
};

using AssistantSyncChangeInfoRef = std::shared_ptr<AssistantSyncChangeInfo>;

} // namespace pf
