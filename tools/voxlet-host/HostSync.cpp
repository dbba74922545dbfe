/*
 * Finds the bundle's sync handler in the class registry and plays the host's part in one sync with
 * it. The handler is called in a fixed order: begin, then one request per change until there are
 * no more, then end. The anchor links these steps, since each change supplies the one for the next
 * request.
 */
#include "tools/voxlet-host/HostSync.h"

#include "platform/assistant/AssistantSyncHandler.h"
#include "platform/runtime/ClassRegistry.h"

std::shared_ptr<HostSync> HostSync::create(std::string& error)
{
    for (auto& entry :
        pf::ClassRegistry::shared().classesConformingToProtocol(pf::AssistantSyncHandler::protocolName)) {
        // A class can only be tested through an instance, so one is made for each candidate until
        // the cast succeeds; the rest are never created.
        pf::ObjectRef object = entry->createInstance();
        // The object is passed along as owner because the handler is held as a plain reference
        // into it.
        if (auto* handler = dynamic_cast<pf::AssistantSyncHandler*>(object.get()))
            return std::shared_ptr<HostSync>(new HostSync(object, *handler));
    }
    error = "the bundle has no vocabulary sync handler";
    return nullptr;
}

pf::Dictionary HostSync::run(const std::string* anchor, const std::string* validity)
{
    auto& registry = pf::ClassRegistry::shared();
    pf::Dictionary result { { "validity", m_handler.validity() } };

    auto beginInfo = std::make_shared<pf::AssistantSyncBeginInfo>();
    pf::String current = anchor ? pf::String(*anchor) : pf::String();
    m_handler.beginSyncWithAnchor(current, validity ? pf::String(*validity) : pf::String(), 0, key, beginInfo);
    if (beginInfo->wasReset()) {
        // The host drops what it holds for the key and starts over from the first anchor.
        result.set(
            "reset", beginInfo->resetValidity().isNull() ? pf::Value::null() : pf::Value(beginInfo->resetValidity()));
        current = "0";
    }

    pf::Array changes;
    // Each change is stored with the anchor it was requested with, not the one it leads to.
    // Starting at "0", a change with post-anchor "1" is listed under "0" and "1" is asked for
    // next; if that brings no post-anchor, the loop ends and "1" becomes the final anchor.
    while (true) {
        auto changeInfo = std::make_shared<pf::AssistantSyncChangeInfo>();
        m_handler.getChangeAfterAnchor(current, changeInfo);
        if (changeInfo->postAnchor().isNull())
            break;
        pf::Dictionary change { { "anchor", current.isNull() ? pf::Value::null() : pf::Value(current) } };
        for (auto& [entryKey, value] : registry.dictionaryFromObject(*changeInfo)) {
            // The registry's class entry describes the change object rather than the change, so it
            // stays out of the answer.
            if (entryKey != pf::ClassRegistry::classKey)
                change.set(entryKey, value);
        }
        changes.push_back(std::move(change));
        current = changeInfo->postAnchor();
    }
    m_handler.syncDidEnd();

    result.set("changes", std::move(changes));
    result.set("anchor", current.isNull() ? pf::Value::null() : pf::Value(current));
    return result;
}
