/*
 * Holds the process-wide account store and the active account in it. The shared store is made on
 * demand and dropped by a test reset; callers that kept a pointer still have the old store.
 */
#include "platform/net/AccountStore.h"

#include "platform/dispatch/Testing.h"

namespace pf::net {

std::shared_ptr<AccountStore> AccountStore::defaultStore()
{
    static std::mutex mutex;
    static std::shared_ptr<AccountStore> store;
    static bool registered = false;
    std::lock_guard lock(mutex);
    // Kept apart from the store check, since the store may be made many times but its reset is
    // registered once.
    if (!registered) {
        registered = true;
        pf::testing::registerSharedInstanceReset("pf::net::AccountStore", [] {
            std::lock_guard lock(mutex);
            store.reset();
        });
    }
    if (!store)
        store = std::make_shared<AccountStore>();
    return store;
}

std::shared_ptr<const StoreAccount> AccountStore::activeAccount() const
{
    std::lock_guard lock(m_mutex);
    return m_activeAccount;
}

void AccountStore::setActiveAccount(std::shared_ptr<const StoreAccount> account)
{
    std::lock_guard lock(m_mutex);
    m_activeAccount = std::move(account);
}

} // namespace pf::net
