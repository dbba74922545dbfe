/*
 * Answers an attachment description with a still frame taken from the player, or with null.
 */
#include "framework/Kestrun/KRCore/GVAVPlayerAttachmentResolver.h"

#include "framework/AV/Engine/GVAVPlayer.h"

bool GVAVPlayerAttachmentResolver::canResolveAttachmentInfo(const GVAttachmentInfo& info)
{
    return info.GVAVAttachmentType() == 1;
}

void GVAVPlayerAttachmentResolver::resolveAttachmentInfo(const std::shared_ptr<GVAttachmentInfo>& info,
    const GVAttachmentResolvingContextRef& context, Completion completion)
{
    // The completion is called on this path too, since a chain waits for it before it goes on.
    if (context->previousResolution || !m_player) {
        completion(nullptr);
        return;
    }
    pf::Size size;
    // The size is an array of width and height; any other shape leaves the default size.
    const pf::Value* boxed = context->values.get(kGVAVAttachmentInfoContextSize);
    if (boxed && boxed->isArray() && boxed->arrayValue().size() == 2)
        size = { boxed->arrayValue()[0].doubleValue(), boxed->arrayValue()[1].doubleValue() };
    completion(m_player->stillFrameAt(info->GVAVStartTime(), size, 2.0));
}
