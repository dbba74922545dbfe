#pragma once

#include "framework/Kestrun/KRCore/GVAttachmentResolving.h"
#include "platform/foundation/Object.h"

// Forwards to another resolver, not retained. Without one it supports nothing, resolves nothing and completes with
// null.
class GVDataSourceAttachmentResolver : public pf::Object, public GVAttachmentResolving {
public:
    pf::String className() const override { return "GVDataSourceAttachmentResolver"; }

    // The shared pointer keeps the source alive for as long as the caller holds it.
    std::shared_ptr<GVAttachmentResolving> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<GVAttachmentResolving>& dataSource) { m_dataSource = dataSource; }

    bool supportsAttachmentResolvingOption(int32_t option) override;
    bool canResolveAttachmentInfo(const GVAttachmentInfo&) override;
    void resolveAttachmentInfo(
        const std::shared_ptr<GVAttachmentInfo>&, const GVAttachmentResolvingContextRef&, Completion) override;

private:
    // Weak, so this object never extends the source's life; after the last owner lets go, lock()
    // gives null.
    std::weak_ptr<GVAttachmentResolving> m_dataSource;
};
