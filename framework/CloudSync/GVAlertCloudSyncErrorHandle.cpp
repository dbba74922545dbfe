/*
 * Shows a cloud sync error as an alert and reports the user's choice to the sync controller. The
 * texts live in userInfo: create stores the titles, and the accessors read them when asked.
 * resolveError builds and shows the alert, with this handle as its delegate. The button callback
 * then passes the decision on, runs the completion block and cleans up.
 */
#include "framework/CloudSync/GVAlertCloudSyncErrorHandle.h"

#include "framework/CloudSync/GVCloudSyncController.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"

namespace {

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

} // namespace

std::shared_ptr<GVAlertCloudSyncErrorHandle> GVAlertCloudSyncErrorHandle::create()
{
    // Only the titles are filled in here; message() depends on text that is put into userInfo
    // separately.
    auto handle = std::make_shared<GVAlertCloudSyncErrorHandle>();
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Title, localized("Bookmark_Sync_Title"));
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Cancel, localized("Bookmark_Sync_Button_DontSync"));
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Accept, localized("Bookmark_Sync_Button_Sync"));
    return handle;
}

pf::String GVAlertCloudSyncErrorHandle::title() const
{
    return userInfo()[kGVCloudSyncErrorHandleUserInfoKey_Title].stringValue();
}

pf::String GVAlertCloudSyncErrorHandle::cancelButtonTitle() const
{
    return userInfo()[kGVCloudSyncErrorHandleUserInfoKey_Cancel].stringValue();
}

pf::String GVAlertCloudSyncErrorHandle::acceptButtonTitle() const
{
    return userInfo()[kGVCloudSyncErrorHandleUserInfoKey_Accept].stringValue();
}

pf::String GVAlertCloudSyncErrorHandle::message() const
{
    pf::String text = userInfo()[kGVCloudSyncErrorHandleUserInfoKey_Message].stringValue();
    auto failure = error();
    // Naming both accounts needs both keys and a text to fill. If one is null, the alternative
    // message is used, and failing that the unfilled text.
    if (failure && failure->code() == GVCloudSyncError::StoreAccountMismatch) {
        pf::String previous = failure->previousStoreAccountKey();
        pf::String current = failure->currentStoreAccountKey();
        // The message comes from a string table: only pf::format fills it, checking each argument.
        if (!previous.isNull() && !current.isNull() && !text.isNull())
            return pf::format(text, previous, current);
        pf::String alternative = userInfo()[kGVCloudSyncErrorHandlerUserInfoKey_AltMessage].stringValue();
        if (!alternative.isNull())
            return alternative;
    }
    return text;
}

void GVAlertCloudSyncErrorHandle::resolveError()
{
    // shared_from_this requires the handle to be owned by a shared_ptr, as one from create is.
    auto self = std::dynamic_pointer_cast<GVAlertCloudSyncErrorHandle>(shared_from_this());
    std::vector<pf::String> others;
    // Without an accept title the alert offers only its cancel button.
    if (!acceptButtonTitle().isNull())
        others.push_back(acceptButtonTitle());
    m_alertView = std::make_shared<pf::AlertView>(
        title(), message(), std::static_pointer_cast<pf::AlertViewDelegate>(self), cancelButtonTitle(), others);
    m_alertView->show();
}

void GVAlertCloudSyncErrorHandle::alertViewClickedButtonAtIndex(pf::AlertView& alertView, int64_t buttonIndex)
{
    // There is at most one other button, so any index but cancel means accept.
    bool accepted = buttonIndex != alertView.cancelButtonIndex();
    // With no controller or no error this step is skipped, yet the completion block still runs.
    if (auto target = controller(); target && error())
        target->resolveError(
            error(), accepted ? GVCloudSyncController::ResolutionRetry : GVCloudSyncController::ResolutionCancel);
    // Dropped before the completion block, so an alert shown from there is not released by this
    // line. The alertView reference is not used from here on, as this may destroy it.
    m_alertView.reset();
    if (auto completion = completionBlock())
        completion(*this, accepted);
    // Comes last, after the controller, error and completion block have been read.
    cleanup();
}
