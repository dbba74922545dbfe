#pragma once

#include "platform/foundation/Dictionary.h"

#include <memory>
#include <string>

namespace pf {
class AssistantSyncHandler;
}

// Drives one vocabulary sync against the bundle's sync handler, as the assistant does, and answers
// { "validity", "reset" (when asked for), "changes": [...], "anchor" }.
class HostSync {
public:
    // The key the bundle's vocabulary is synced under.
    static constexpr const char* key = "com.vornel.media.podcasts";

    // Null with a one-line reason when no registered class adopts the sync handler protocol.
    static std::shared_ptr<HostSync> create(std::string& error);

    pf::Dictionary run(const std::string* anchor, const std::string* validity);

private:
    HostSync(std::shared_ptr<void> owner, pf::AssistantSyncHandler& handler)
        : m_owner(std::move(owner))
        , m_handler(handler)
    {
    }

    std::shared_ptr<void> m_owner;
    pf::AssistantSyncHandler& m_handler;
};
