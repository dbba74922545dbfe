/*
 * Runs the resolution block, if one is set, then passes true to any completion block.
 */
#include "framework/CloudSync/GVBlockCloudSyncErrorHandle.h"

void GVBlockCloudSyncErrorHandle::resolveError()
{
    if (m_errorResolutionBlock)
        m_errorResolutionBlock();
    if (auto completion = completionBlock())
        completion(*this, true);
}
