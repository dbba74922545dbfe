/*
 * Keeps one process-wide map from name to immutable protocol and searches declarations through it.
 * Incorporated protocols are held as names and looked up during each search, so they may be
 * registered later or replaced. Access to the map takes registryLock(); a search takes it once per
 * name, not for its whole length.
 */
#include "platform/runtime/Protocol.h"

#include <map>
#include <mutex>

namespace pf {

namespace {

    std::mutex& registryLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::map<String, ProtocolRef>& protocols()
    {
        static std::map<String, ProtocolRef> byName;
        return byName;
    }

} // namespace

Protocol::Protocol(String name, std::vector<MethodDescription> methods, std::vector<String> incorporated)
    : m_name(std::move(name))
    , m_methods(std::move(methods))
    , m_incorporated(std::move(incorporated))
{
}

std::optional<Protocol::MethodDescription> Protocol::methodDescription(
    const String& selector, bool required, bool instance) const
{
    // Incorporation may loop through badly declared protocols; each is visited once.
    std::vector<String> visited;
    // Used as a stack, so the search goes depth first from the last name listed: for A
    // incorporating B and C, the order is A, then C with what it incorporates, then B.
    std::vector<const Protocol*> pending { this };
    // Owns what pending points to, since another thread may register a name again and drop the
    // map's reference during the search.
    std::vector<ProtocolRef> held;
    while (!pending.empty()) {
        const Protocol* protocol = pending.back();
        pending.pop_back();
        bool seen = false;
        for (const auto& name : visited)
            seen = seen || name == protocol->m_name;
        if (seen)
            continue;
        visited.push_back(protocol->m_name);
        for (const auto& method : protocol->m_methods) {
            if (method.selector == selector && method.required == required && method.instance == instance)
                return method;
        }
        for (const auto& name : protocol->m_incorporated) {
            // A name that is not registered is skipped.
            if (auto other = ProtocolRegistry::protocolNamed(name)) {
                held.push_back(other);
                pending.push_back(other.get());
            }
        }
    }
    return std::nullopt;
}

ProtocolRef ProtocolRegistry::registerProtocol(
    const String& name, std::vector<Protocol::MethodDescription> methods, std::vector<String> incorporated)
{
    auto protocol = std::make_shared<const Protocol>(name, std::move(methods), std::move(incorporated));
    std::lock_guard<std::mutex> guard(registryLock());
    protocols()[name] = protocol;
    return protocol;
}

ProtocolRef ProtocolRegistry::protocolNamed(const String& name)
{
    std::lock_guard<std::mutex> guard(registryLock());
    auto found = protocols().find(name);
    // The reference is copied under the lock, so a replacement cannot free the protocol first.
    return found == protocols().end() ? nullptr : found->second;
}

} // namespace pf
