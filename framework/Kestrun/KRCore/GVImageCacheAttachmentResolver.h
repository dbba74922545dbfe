#pragma once

#include "framework/Cache/GVImageCache.h"
#include "framework/Kestrun/KRCore/GVAttachmentResolving.h"
#include "platform/foundation/Object.h"

// Serves images stored under the attachment key, and in later passes stores content another resolver produced.
// It serves or stores a key once per resolution, so a chain with it ends.
class GVImageCacheAttachmentResolver : public pf::Object, public GVAttachmentResolving {
public:
    pf::String className() const override { return "GVImageCacheAttachmentResolver"; }

    const std::shared_ptr<GVImageCache>& imageCache() const { return m_imageCache; }
    void setImageCache(const std::shared_ptr<GVImageCache>& cache) { m_imageCache = cache; }

    bool supportsAttachmentResolvingOption(int32_t option) override { return option == laterPassesOption; }
    // Descriptions of the type "public.image".
    bool canResolveAttachmentInfo(const GVAttachmentInfo&) override;
    // Completes at once on the calling thread.
    void resolveAttachmentInfo(
        const std::shared_ptr<GVAttachmentInfo>&, const GVAttachmentResolvingContextRef&, Completion) override;

private:
    std::shared_ptr<GVImageCache> m_imageCache;
};
