/*
 * Declares the registry that connects sync errors with the handles that resolve them. Entries are
 * shared, long-lived objects: each error with the same domain and code goes to the same handle, so
 * one round should be cleaned up before the next begins. A new handler is empty unless it comes
 * from initWithGenericHandles().
 */
#pragma once

#include "framework/CloudSync/GVAlertCloudSyncErrorHandle.h"
#include "framework/CloudSync/GVCloudSyncErrorHandle.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <map>
#include <memory>
#include <vector>

// Maps an error's domain and code to the handle that resolves it. Main thread.
class GVCloudSyncErrorHandler : public pf::Object {
public:
    GVCloudSyncErrorHandler() = default;
    // Handles for -1001 (no account), -1002 and -1004 (sign in), -1003 (account mismatch).
    static std::shared_ptr<GVCloudSyncErrorHandler> initWithGenericHandles();

    // Static because the key depends on nothing but its arguments.
    static pf::String handleKeyForErrorDomain(const pf::String& domain, int64_t code);
    std::shared_ptr<GVCloudSyncErrorHandle> handleForErrorDomain(const pf::String& domain, int64_t code) const;
    // A null handle removes the entry.
    void setHandle(std::shared_ptr<GVCloudSyncErrorHandle>, const pf::String& forErrorDomain, int64_t code);
    // Returns a fresh vector, so the caller may add or remove entries while walking through it.
    std::vector<std::shared_ptr<GVCloudSyncErrorHandle>> allHandles() const;
    bool canHandleError(const pf::Error&) const;
    void handleError(const GVCloudSyncErrorRef&, const std::shared_ptr<GVCloudSyncController>& withController,
        GVCloudSyncErrorHandle::CompletionBlock);

    // Each call builds a new handle that is not registered anywhere; pass it to setHandle() to put
    // it to use.
    static std::shared_ptr<GVAlertCloudSyncErrorHandle> noStoreAccountHandle();
    static std::shared_ptr<GVAlertCloudSyncErrorHandle> storeAccountNeedSignInHandle();
    static std::shared_ptr<GVAlertCloudSyncErrorHandle> storeAccountMismatchHandle();

    pf::String className() const override { return "GVCloudSyncErrorHandler"; }

private:
    std::map<pf::String, std::shared_ptr<GVCloudSyncErrorHandle>> m_handles;
};
