/*
 * Routes a sync error to the handle registered for its domain and code, and builds the ready-made
 * alert handles for store account problems. Registration and lookup share one string key, so both
 * must go through handleKeyForErrorDomain(). handleError() finds the handle, gives it the
 * completion block and starts it; the handle itself then reports the outcome.
 */
#include "framework/CloudSync/GVCloudSyncErrorHandler.h"

#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"

namespace {

// Looks up each text in the main bundle once, when the handle is built, and stores the result in
// userInfo. A handle therefore keeps its texts even if it is used much later.
std::shared_ptr<GVAlertCloudSyncErrorHandle> makeHandle(
    const char* title, const char* message, const char* cancel, const char* accept, const char* alternative)
{
    auto bundle = pf::Bundle::mainBundle();
    auto text = [&](const char* key) { return bundle->localizedString(key, "", pf::String()); };
    auto handle = GVAlertCloudSyncErrorHandle::create();
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Title, text(title));
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Message, text(message));
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Cancel, text(cancel));
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Accept, text(accept));
    // Without an alternative message the entry is left out altogether, so a reader of userInfo can
    // tell its absence from a text.
    if (alternative)
        handle->userInfo().set(kGVCloudSyncErrorHandlerUserInfoKey_AltMessage, text(alternative));
    return handle;
}

} // namespace

std::shared_ptr<GVCloudSyncErrorHandler> GVCloudSyncErrorHandler::initWithGenericHandles()
{
    auto handler = std::make_shared<GVCloudSyncErrorHandler>();
    handler->setHandle(noStoreAccountHandle(), GVCloudSyncErrorDomain, GVCloudSyncError::NoStoreAccount);
    // Logged out and session expired use the same texts but get two separate handle objects, so
    // the error, controller and completion block of one never overwrite those of the other.
    handler->setHandle(storeAccountNeedSignInHandle(), GVCloudSyncErrorDomain, GVCloudSyncError::StoreLoggedOut);
    handler->setHandle(storeAccountMismatchHandle(), GVCloudSyncErrorDomain, GVCloudSyncError::StoreAccountMismatch);
    handler->setHandle(
        storeAccountNeedSignInHandle(), GVCloudSyncErrorDomain, GVCloudSyncError::StoreAccountSessionExpired);
    return handler;
}

pf::String GVCloudSyncErrorHandler::handleKeyForErrorDomain(const pf::String& domain, int64_t code)
{
    // The separator keeps domain and code apart. For example, code -1002 in the sync domain gives
    // "GVCloudSyncErrorDomain|-1002". The cast makes the argument match %ld, since int64_t is not
    // a long on every platform.
    return pf::format("%@|%ld", domain, static_cast<long>(code));
}

std::shared_ptr<GVCloudSyncErrorHandle> GVCloudSyncErrorHandler::handleForErrorDomain(
    const pf::String& domain, int64_t code) const
{
    auto found = m_handles.find(handleKeyForErrorDomain(domain, code));
    return found == m_handles.end() ? nullptr : found->second;
}

// Registering a second handle for the same domain and code replaces the first; the map drops its
// reference to the old one.
void GVCloudSyncErrorHandler::setHandle(
    std::shared_ptr<GVCloudSyncErrorHandle> handle, const pf::String& forErrorDomain, int64_t code)
{
    pf::String key = handleKeyForErrorDomain(forErrorDomain, code);
    if (handle)
        m_handles[key] = std::move(handle);
    else
        m_handles.erase(key);
}

std::vector<std::shared_ptr<GVCloudSyncErrorHandle>> GVCloudSyncErrorHandler::allHandles() const
{
    std::vector<std::shared_ptr<GVCloudSyncErrorHandle>> handles;
    // Handles come out in the order of their string keys, not of registration, and one registered
    // under two codes appears twice.
    for (const auto& [key, handle] : m_handles)
        handles.push_back(handle);
    return handles;
}

bool GVCloudSyncErrorHandler::canHandleError(const pf::Error& error) const
{
    return handleForErrorDomain(error.domain(), error.code()) != nullptr;
}

// A null error or one without a handle returns without calling the completion, so a caller that
// needs an answer should ask canHandleError() first.
void GVCloudSyncErrorHandler::handleError(const GVCloudSyncErrorRef& error,
    const std::shared_ptr<GVCloudSyncController>& withController, GVCloudSyncErrorHandle::CompletionBlock completion)
{
    if (!error)
        return;
    auto handle = handleForErrorDomain(error->domain(), error->code());
    if (!handle)
        return;
    // Must come before handleError(), which runs resolveError() at once and may already need the
    // block. It also replaces the block of an earlier use of this handle.
    handle->setCompletionBlock(std::move(completion));
    handle->handleError(error, withController);
}

std::shared_ptr<GVAlertCloudSyncErrorHandle> GVCloudSyncErrorHandler::noStoreAccountHandle()
{
    return makeHandle("Bookmark_Sync_Title", "Bookmark_Sync_First_Launch", "Bookmark_Sync_Button_DontSync",
        "Bookmark_Sync_Button_Sync", nullptr);
}

std::shared_ptr<GVAlertCloudSyncErrorHandle> GVCloudSyncErrorHandler::storeAccountNeedSignInHandle()
{
    return makeHandle("Bookmark_Sync_Authorization_Title", "Bookmark_Sync_Authorization_Message",
        "Bookmark_Sync_Button_DontSync", "Bookmark_Sync_Authorization_Continue", nullptr);
}

std::shared_ptr<GVAlertCloudSyncErrorHandle> GVCloudSyncErrorHandler::storeAccountMismatchHandle()
{
    // The one generic handle with an alternative message.
    return makeHandle("Bookmark_Sync_Title", "Bookmark_Sync_Dsid_Mismatch", "Bookmark_Sync_Button_DontSync",
        "Bookmark_Sync_Button_Sync", "Dsid_Bookmark_Sync_Message");
}
