#pragma once

#include "platform/assistant/AssistantSyncBeginInfo.h"
#include "platform/assistant/AssistantSyncChangeInfo.h"
#include "platform/foundation/String.h"

#include <cstdint>

namespace pf {

// The protocol of a vocabulary sync handler. For one sync the host asks for the handler's validity, begins with the
// anchor and validity it stored for the key (null when it has none), then asks for the change after each anchor,
// starting from its own and following each post anchor, until a change comes back without one, and ends the sync.
// A class adopting it registers with conformsTo(protocolName) so that the host can find it.
class AssistantSyncHandler {
public:
    static constexpr const char* protocolName = "AssistantSyncHandler";

    virtual ~AssistantSyncHandler() = default;

    virtual String validity() = 0;
    virtual void beginSyncWithAnchor(const String& anchor, const String& validity, int64_t count, const String& key,
        const AssistantSyncBeginInfoRef& beginInfo)
        = 0;
    virtual void getChangeAfterAnchor(const String& anchor, const AssistantSyncChangeInfoRef& changeInfo) = 0;
    virtual void syncDidEnd() = 0;
};

} // namespace pf
