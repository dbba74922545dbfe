/*
 * Stores the error and controller before resolveError() runs, because an override can reach them
 * only through the accessors.
 */
#include "framework/CloudSync/GVCloudSyncErrorHandle.h"

#include "framework/CloudSync/GVCloudSyncController.h"

void GVCloudSyncErrorHandle::handleError(
    const GVCloudSyncErrorRef& error, const std::shared_ptr<GVCloudSyncController>& withController)
{
    m_error = error;
    m_controller = withController;
    resolveError();
}

void GVCloudSyncErrorHandle::cleanup()
{
    // The userInfo entries stay, so the handle can serve another error.
    m_controller.reset();
    m_error.reset();
    m_completionBlock = nullptr;
}
