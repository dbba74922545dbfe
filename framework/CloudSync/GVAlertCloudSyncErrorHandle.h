#pragma once

#include "framework/CloudSync/GVCloudSyncErrorHandle.h"
#include "platform/ui/AlertView.h"

#include <memory>

// Asks the user in an alert: the cancel button cancels, the other retries. Texts come from the handle's user info.
class GVAlertCloudSyncErrorHandle : public GVCloudSyncErrorHandle, public pf::AlertViewDelegate {
public:
    // Title "Bookmark_Sync_Title", buttons "Bookmark_Sync_Button_DontSync" and "Bookmark_Sync_Button_Sync".
    static std::shared_ptr<GVAlertCloudSyncErrorHandle> create();

    void resolveError() override;
    void alertViewClickedButtonAtIndex(pf::AlertView&, int64_t buttonIndex) override;

    const std::shared_ptr<pf::AlertView>& alertView() const { return m_alertView; }

    pf::String title() const;
    pf::String cancelButtonTitle() const;
    pf::String acceptButtonTitle() const;
    // For an account mismatch carrying both account texts, the message filled with them (previous first).
    pf::String message() const;

    pf::String className() const override { return "GVAlertCloudSyncErrorHandle"; }

private:
    std::shared_ptr<pf::AlertView> m_alertView;
};
