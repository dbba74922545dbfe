#pragma once

#include "framework/Kestrun/KRCore/GVAttachmentResolving.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Object.h"

#include <vector>

// Runs its resolvers in passes on the default-priority global queue. Each pass asks, in order, every resolver that
// can resolve the description (after the first pass only those of option 1), one after the other, each from the
// completion of the one before. A pass that produced new content starts another; one that produced none ends the
// resolution with the last content produced. A resolver that never completes stops the chain.
class GVAttachmentResolver : public pf::Object, public GVAttachmentResolving {
public:
    explicit GVAttachmentResolver(std::vector<std::shared_ptr<GVAttachmentResolving>> resolvers)
        : m_resolvers(std::move(resolvers))
    {
    }
    pf::String className() const override { return "GVAttachmentResolver"; }

    const std::vector<std::shared_ptr<GVAttachmentResolving>>& resolvers() const { return m_resolvers; }
    // Not used by the chain.
    pf::dispatch::QueueRef queue() const { return m_queue.lock(); }
    void setQueue(const pf::dispatch::QueueRef& queue) { m_queue = queue; }

    // Odd options.
    bool supportsAttachmentResolvingOption(int32_t option) override { return option % 2 != 0; }
    bool canResolveAttachmentInfo(const GVAttachmentInfo&) override;
    // With no resolvers the completion runs at once, on the caller's thread. Otherwise the chain works on a copy of
    // the context (or a new one), and the completion runs where the last resolver completed.
    void resolveAttachmentInfo(
        const std::shared_ptr<GVAttachmentInfo>&, const GVAttachmentResolvingContextRef&, Completion) override;

private:
    struct Resolution;
    static void _resolveAttachmentInfo(const std::shared_ptr<Resolution>&, bool firstPass);
    static void walk(const std::shared_ptr<Resolution>&, bool firstPass, size_t index, bool producedNew);

    std::vector<std::shared_ptr<GVAttachmentResolving>> m_resolvers;
    std::weak_ptr<pf::dispatch::Queue> m_queue;
};
