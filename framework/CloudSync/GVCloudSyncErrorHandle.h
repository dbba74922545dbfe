/*
 * Provides the base for objects that settle one sync error, usually by a decision that ends in
 * accepted or not. The owner fills userInfo() and sets the completion block, then calls
 * handleError(), which stores its arguments and runs the virtual resolveError(). The completion
 * block must be set first, since an override may finish before handleError() returns. cleanup()
 * ends the round.
 */
#pragma once

#include "framework/CloudSync/GVCloudSyncError.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"

#include <functional>
#include <memory>

class GVCloudSyncController;

inline constexpr const char* kGVCloudSyncErrorHandleUserInfoKey_Title = "kGVCloudSyncErrorHandleUserInfoKey_Title";
inline constexpr const char* kGVCloudSyncErrorHandleUserInfoKey_Message = "kGVCloudSyncErrorHandleUserInfoKey_Message";
inline constexpr const char* kGVCloudSyncErrorHandlerUserInfoKey_AltMessage
    = "kGVCloudSyncErrorHandlerUserInfoKey_AltMessage";
inline constexpr const char* kGVCloudSyncErrorHandleUserInfoKey_Cancel = "kGVCloudSyncErrorHandleUserInfoKey_Cancel";
inline constexpr const char* kGVCloudSyncErrorHandleUserInfoKey_Accept = "kGVCloudSyncErrorHandleUserInfoKey_Accept";

// Resolves one engine error at a time and tells the controller how to go on. Idle until handleError(), busy until
// cleanup(). Main thread.
class GVCloudSyncErrorHandle : public pf::Object {
public:
    using CompletionBlock = std::function<void(GVCloudSyncErrorHandle&, bool accepted)>;

    void handleError(const GVCloudSyncErrorRef&, const std::shared_ptr<GVCloudSyncController>& withController);
    // The hook for subclasses. This base version does nothing and calls no completion block, so a
    // plain handle stays busy until someone calls cleanup().
    virtual void resolveError() { }
    void cleanup();

    pf::Dictionary& userInfo() { return m_userInfo; }
    const pf::Dictionary& userInfo() const { return m_userInfo; }
    const std::shared_ptr<GVCloudSyncController>& controller() const { return m_controller; }
    const GVCloudSyncErrorRef& error() const { return m_error; }
    const CompletionBlock& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }

    pf::String className() const override { return "GVCloudSyncErrorHandle"; }

private:
    pf::Dictionary m_userInfo;
    // A strong reference: the controller is kept alive from handleError() until cleanup().
    std::shared_ptr<GVCloudSyncController> m_controller;
    GVCloudSyncErrorRef m_error;
    CompletionBlock m_completionBlock;
};
