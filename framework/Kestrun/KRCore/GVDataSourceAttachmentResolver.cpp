/*
 * Forwards the three resolver operations to the data source, locking the weak reference into a
 * local so that the source lives until its call returns.
 */
#include "framework/Kestrun/KRCore/GVDataSourceAttachmentResolver.h"

bool GVDataSourceAttachmentResolver::supportsAttachmentResolvingOption(int32_t option)
{
    auto source = dataSource();
    return source && source->supportsAttachmentResolvingOption(option);
}

bool GVDataSourceAttachmentResolver::canResolveAttachmentInfo(const GVAttachmentInfo& info)
{
    auto source = dataSource();
    return source && source->canResolveAttachmentInfo(info);
}

void GVDataSourceAttachmentResolver::resolveAttachmentInfo(const std::shared_ptr<GVAttachmentInfo>& info,
    const GVAttachmentResolvingContextRef& context, Completion completion)
{
    if (auto source = dataSource()) {
        source->resolveAttachmentInfo(info, context, std::move(completion));
        return;
    }
    // The contract asks for exactly one completion, so a missing source still answers.
    completion(nullptr);
}
