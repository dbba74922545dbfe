#pragma once

#include "framework/CloudSync/GVCloudSyncError.h"
#include "framework/CloudSync/GVCloudSyncTransaction.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

inline constexpr const char* GVCloudSyncLastDSID = "GVCloudSync.LastDsid";
inline constexpr const char* GVCloudSyncLastDSIDText = "GVCloudSync.LastDsidText";

// Compares the store account signed in now with the one the user last accepted (kept in the process's user
// defaults) and says whether the next request must authenticate. Used only on the controller's queue.
class GVCloudSyncStoreAuthenticationController : public pf::Object {
public:
    bool isAuthenticationValidForTransaction(const GVCloudSyncTransactionRef&, GVCloudSyncErrorRef* error = nullptr);
    bool shouldForceAuthenticationForTransaction(const GVCloudSyncTransactionRef&);
    GVCloudSyncErrorRef authenticationErrorsForTransaction(const GVCloudSyncTransactionRef&);
    // Accepts the account signed in now and writes the defaults out.
    void resetAcceptedCredentials();

    const pf::String& acceptedDSIDUserDefaultsKey() const { return m_acceptedDSIDUserDefaultsKey; }
    void setAcceptedDSIDUserDefaultsKey(const pf::String& key) { m_acceptedDSIDUserDefaultsKey = key; }
    const pf::String& acceptedDSIDTextUserDefaultsKey() const { return m_acceptedDSIDTextUserDefaultsKey; }
    void setAcceptedDSIDTextUserDefaultsKey(const pf::String& key) { m_acceptedDSIDTextUserDefaultsKey = key; }
    bool shouldAuthenticate() const { return m_shouldAuthenticate; }
    void setShouldAuthenticate(bool value) { m_shouldAuthenticate = value; }

    // The active account's identifier as decimal text; null when none is signed in.
    pf::String DSID() const;
    pf::String DSIDText() const;
    pf::String acceptedDSID() const;
    void setAcceptedDSID(const pf::String&);
    pf::String acceptedDSIDText() const;
    void setAcceptedDSIDText(const pf::String&);

    pf::String className() const override { return "GVCloudSyncStoreAuthenticationController"; }

private:
    pf::String m_acceptedDSIDUserDefaultsKey { GVCloudSyncLastDSID };
    pf::String m_acceptedDSIDTextUserDefaultsKey { GVCloudSyncLastDSIDText };
    bool m_shouldAuthenticate { false };
};
