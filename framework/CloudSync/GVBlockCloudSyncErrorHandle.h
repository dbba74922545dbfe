#pragma once

#include "framework/CloudSync/GVCloudSyncErrorHandle.h"

#include <functional>

// Resolves by running a block, which is expected to call the controller's resolveError() itself.
class GVBlockCloudSyncErrorHandle : public GVCloudSyncErrorHandle {
public:
    void resolveError() override;

    const std::function<void()>& errorResolutionBlock() const { return m_errorResolutionBlock; }
    void setErrorResolutionBlock(std::function<void()> block) { m_errorResolutionBlock = std::move(block); }

    pf::String className() const override { return "GVBlockCloudSyncErrorHandle"; }

private:
    std::function<void()> m_errorResolutionBlock;
};
