#pragma once

#include "platform/assistant/AssistantSyncHandler.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"

// Feeds the assistant's vocabulary of show and station names from the snapshot's change list. Anchors are revision
// numbers in decimal; the validity names the snapshot they refer to.
//
// Each sync starts from an empty map, so that one handler object can serve any number of syncs and a sync never
// offers what an earlier one left behind.
class POPodcastSyncHandler : public pf::Object, public pf::AssistantSyncHandler {
public:
    static constexpr const char* syncKey = "com.vornel.media.podcasts";

    pf::String validity() override;
    void beginSyncWithAnchor(const pf::String& anchor, const pf::String& validity, int64_t count, const pf::String& key,
        const pf::AssistantSyncBeginInfoRef& beginInfo) override;
    void getChangeAfterAnchor(const pf::String& anchor, const pf::AssistantSyncChangeInfoRef& changeInfo) override;
    void syncDidEnd() override;

    // Anchor ("%lu" of the revision number) to its POPodcastRevision.
    const pf::Dictionary& anchorToRevision() const { return m_anchorToRevision; }
    void setAnchorToRevision(const pf::Dictionary& anchorToRevision) { m_anchorToRevision = anchorToRevision; }

    pf::String className() const override { return "POPodcastSyncHandler"; }

private:
    pf::Dictionary m_anchorToRevision;
};
