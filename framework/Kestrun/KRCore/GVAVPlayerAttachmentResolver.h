#pragma once

#include "framework/Kestrun/KRCore/GVAttachmentResolving.h"
#include "platform/foundation/Object.h"

class GVAVPlayer;

// Makes a still frame of the player's current item at the description's start time, once per resolution: when
// another resolver produced content first, it produces none. The frame is made synchronously on the resolving queue.
class GVAVPlayerAttachmentResolver : public pf::Object, public GVAttachmentResolving {
public:
    pf::String className() const override { return "GVAVPlayerAttachmentResolver"; }

    const std::shared_ptr<GVAVPlayer>& player() const { return m_player; }
    void setPlayer(const std::shared_ptr<GVAVPlayer>& player) { m_player = player; }

    bool supportsAttachmentResolvingOption(int32_t) override { return false; }
    // Descriptions of attachment type 1 (a video still frame).
    bool canResolveAttachmentInfo(const GVAttachmentInfo&) override;
    // A frame of at most the context's size (zero without one) at scale 2.
    void resolveAttachmentInfo(
        const std::shared_ptr<GVAttachmentInfo>&, const GVAttachmentResolvingContextRef&, Completion) override;

private:
    std::shared_ptr<GVAVPlayer> m_player;
};
