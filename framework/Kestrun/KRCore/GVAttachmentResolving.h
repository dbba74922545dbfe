#pragma once

#include "framework/Kestrun/KRCore/GVAttachmentInfo.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <functional>
#include <memory>

// Context keys; each value is the constant's own name.
extern const char* const kGVAttachmentResolvingPreviousResolution; // held as previousResolution
extern const char* const kGVAVAttachmentInfoContextSize; // [width, height]: the largest frame the caller wants
extern const char* const kGVImageCacheAttachmentResolverSavedAttachmentKey; // key served or stored this resolution
extern const char* const kGVAVAttachmentInfoContextFileType; // for callers
extern const char* const kGVAttachmentInfoContextAnnotationObjectID; // for callers

// What a resolution produces: the attachment's content.
using GVAttachmentContent = std::shared_ptr<pf::Image>;

// The values the resolvers of one resolution share. It belongs to that resolution alone and is used by one resolver
// at a time, so it has no lock.
struct GVAttachmentResolvingContext {
    pf::Dictionary values;
    // The last content any resolver of this resolution produced.
    GVAttachmentContent previousResolution;
};
using GVAttachmentResolvingContextRef = std::shared_ptr<GVAttachmentResolvingContext>;

// Turns an attachment description into its content. A chain sends all three operations to every resolver it holds.
class GVAttachmentResolving {
public:
    using Completion = std::function<void(const GVAttachmentContent&)>;
    // Option 1: the resolver also takes part in the passes after the first, where it sees earlier results.
    static constexpr int32_t laterPassesOption = 1;

    virtual ~GVAttachmentResolving() = default;
    virtual bool supportsAttachmentResolvingOption(int32_t option) = 0;
    virtual bool canResolveAttachmentInfo(const GVAttachmentInfo&) = 0;
    // Calls the completion exactly once, on any thread, with the content or null.
    virtual void resolveAttachmentInfo(
        const std::shared_ptr<GVAttachmentInfo>&, const GVAttachmentResolvingContextRef&, Completion)
        = 0;
};
