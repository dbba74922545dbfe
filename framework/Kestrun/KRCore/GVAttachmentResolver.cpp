/*
 * Runs a list of resolvers over one attachment description, pass after pass, until a pass brings
 * nothing new. The state of a run lives in a shared Resolution that the queued block and each
 * completion hold, so the static walk needs no resolver object. Each step passes its result to the
 * next through previousResolution in the run's own context.
 */
#include "framework/Kestrun/KRCore/GVAttachmentResolver.h"

const char* const kGVAttachmentResolvingPreviousResolution = "kGVAttachmentResolvingPreviousResolution";
const char* const kGVAVAttachmentInfoContextSize = "kGVAVAttachmentInfoContextSize";
const char* const kGVImageCacheAttachmentResolverSavedAttachmentKey
    = "kGVImageCacheAttachmentResolverSavedAttachmentKey";
const char* const kGVAVAttachmentInfoContextFileType = "kGVAVAttachmentInfoContextFileType";
const char* const kGVAttachmentInfoContextAnnotationObjectID = "kGVAttachmentInfoContextAnnotationObjectID";

// One resolution: the resolvers as they were when it began, so that the chain may go while it runs.
struct GVAttachmentResolver::Resolution {
    std::vector<std::shared_ptr<GVAttachmentResolving>> resolvers;
    std::shared_ptr<GVAttachmentInfo> info;
    GVAttachmentResolvingContextRef context;
    Completion completion;
};

bool GVAttachmentResolver::canResolveAttachmentInfo(const GVAttachmentInfo& info)
{
    for (const auto& resolver : m_resolvers) {
        if (resolver->canResolveAttachmentInfo(info))
            return true;
    }
    return false;
}

void GVAttachmentResolver::resolveAttachmentInfo(const std::shared_ptr<GVAttachmentInfo>& info,
    const GVAttachmentResolvingContextRef& context, Completion completion)
{
    if (m_resolvers.empty()) {
        completion(nullptr);
        return;
    }
    auto resolution = std::make_shared<Resolution>();
    resolution->resolvers = m_resolvers;
    resolution->info = info;
    // The run writes previousResolution into its context, so it works on a copy to keep those
    // writes out of the caller's object.
    resolution->context = context ? std::make_shared<GVAttachmentResolvingContext>(*context)
                                  : std::make_shared<GVAttachmentResolvingContext>();
    resolution->completion = std::move(completion);
    pf::dispatch::Queue::global()->async([resolution] { _resolveAttachmentInfo(resolution, true); });
}

void GVAttachmentResolver::_resolveAttachmentInfo(const std::shared_ptr<Resolution>& resolution, bool firstPass)
{
    walk(resolution, firstPass, 0, false);
}

// Looks for the next resolver to ask from index on, and carries in producedNew whether this pass
// has brought new content so far.
void GVAttachmentResolver::walk(
    const std::shared_ptr<Resolution>& resolution, bool firstPass, size_t index, bool producedNew)
{
    const GVAttachmentInfo& info = *resolution->info;
    for (; index < resolution->resolvers.size(); ++index) {
        const auto& resolver = resolution->resolvers[index];
        if (!resolver->canResolveAttachmentInfo(info)
            || (!firstPass && !resolver->supportsAttachmentResolvingOption(laterPassesOption)))
            continue;
        // The completion resumes the walk at the next index, so resolvers run strictly one after
        // another.
        resolver->resolveAttachmentInfo(resolution->info, resolution->context,
            [resolution, firstPass, index, producedNew](const GVAttachmentContent& content) {
                // Content already held is no news: a nested chain answers the result it was handed, and counting
                // that as new would start pass after pass.
                bool isNew = content && content != resolution->context->previousResolution;
                // A null answer leaves the earlier content in place for the resolvers that follow.
                if (content)
                    resolution->context->previousResolution = content;
                walk(resolution, firstPass, index + 1, producedNew || isNew);
            });
        // The rest of the pass belongs to the completion; staying in the loop would ask the later
        // resolvers twice.
        return;
    }
    // If the first pass yields one image, a second pass runs; if that adds nothing, the run ends
    // with the same image.
    if (producedNew) {
        _resolveAttachmentInfo(resolution, false);
        return;
    }
    // Moved out first, so the shared Resolution no longer holds the callback or what it captured.
    auto completion = std::move(resolution->completion);
    completion(resolution->context->previousResolution);
}
