/*
 * Records holds in a process-wide registry: construction adds a name to both the open map and the
 * history, and destruction takes it out of the open map alone. One mutex guards both, and the
 * static queries return copies.
 */
#include "platform/dispatch/KeepAliveTransaction.h"

#include <map>
#include <mutex>

namespace pf {

namespace {

    struct Registry {
        std::mutex lock;
        // Gives each hold its own key, so two open holds may share a name and dropping one leaves
        // the other listed.
        uint64_t nextSerial { 0 };
        std::map<uint64_t, std::string> open; // by serial, so the order of opening is kept
        std::vector<std::string> opened;
    };

    Registry& registry()
    {
        static Registry* instance = new Registry; // outlives holds dropped by late static destructors
        return *instance;
    }

} // namespace

KeepAliveTransaction::KeepAliveTransaction(std::string name)
    : m_name(std::move(name))
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    m_serial = r.nextSerial++;
    r.open.emplace(m_serial, m_name);
    r.opened.push_back(m_name);
}

std::shared_ptr<KeepAliveTransaction> KeepAliveTransaction::create(std::string name)
{
    return std::shared_ptr<KeepAliveTransaction>(new KeepAliveTransaction(std::move(name)));
}

KeepAliveTransaction::~KeepAliveTransaction()
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.open.erase(m_serial);
}

std::vector<std::string> KeepAliveTransaction::openNames()
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    std::vector<std::string> names;
    for (auto& [serial, name] : r.open)
        names.push_back(name);
    return names;
}

std::vector<std::string> KeepAliveTransaction::openedNames()
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return r.opened;
}

void KeepAliveTransaction::clearRecord()
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // Empties the history only. A hold still open stays in openNames() but no longer shows in
    // openedNames().
    r.opened.clear();
}

} // namespace pf
