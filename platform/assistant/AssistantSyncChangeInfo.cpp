/*
 * Registers one sync change as a kind of AssistantObject, so its anchor, delete flag and object
 * can be reached by key.
 */
#include "platform/assistant/AssistantSyncChangeInfo.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantSyncChangeInfo, "AssistantObject")
{
    // The key is "isDelete", matching the getter's name, while the setter is setIsDelete.
    builder.property("postAnchor", &AssistantSyncChangeInfo::postAnchor, &AssistantSyncChangeInfo::setPostAnchor)
        .property("isDelete", &AssistantSyncChangeInfo::isDelete, &AssistantSyncChangeInfo::setIsDelete)
        .property("object", &AssistantSyncChangeInfo::object, &AssistantSyncChangeInfo::setObject);
}

} // namespace pf
