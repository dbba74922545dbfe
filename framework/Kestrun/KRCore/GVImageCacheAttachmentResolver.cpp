/*
 * Reads images from the cache, and writes back what other resolvers produced; a key noted in the
 * shared context stops it from acting twice.
 */
#include "framework/Kestrun/KRCore/GVImageCacheAttachmentResolver.h"

bool GVImageCacheAttachmentResolver::canResolveAttachmentInfo(const GVAttachmentInfo& info)
{
    return info.UTI() == pf::String(kGVUTITypeImage);
}

void GVImageCacheAttachmentResolver::resolveAttachmentInfo(const std::shared_ptr<GVAttachmentInfo>& info,
    const GVAttachmentResolvingContextRef& context, Completion completion)
{
    const pf::String& key = info->key();
    pf::Dictionary& values = context->values;
    const pf::Value* saved = values.get(kGVImageCacheAttachmentResolverSavedAttachmentKey);
    if (saved && saved->isString() && saved->stringValue() == key) {
        completion(nullptr);
        return;
    }
    if (context->previousResolution) {
        // An image already cached under the key is kept, not overwritten.
        if (m_imageCache && !m_imageCache->hasImageForKey(key))
            m_imageCache->setImage(context->previousResolution, key, kJPGType);
        // Noted even when nothing was written, so the next pass stops at the check above.
        values.set(kGVImageCacheAttachmentResolverSavedAttachmentKey, key);
        completion(nullptr);
        return;
    }
    GVAttachmentContent image = m_imageCache ? m_imageCache->imageForKey(key) : nullptr;
    // A miss leaves the key unnoted, so a later pass can still store another resolver's result.
    if (image)
        values.set(kGVImageCacheAttachmentResolverSavedAttachmentKey, key);
    completion(image);
}
